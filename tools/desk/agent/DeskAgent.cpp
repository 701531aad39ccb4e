/*
 * Plays a scripted support operator that reacts to bus events with delayed service calls. A
 * registered pairing code gets bound, a bound terminal gets a greeting, and a posted message is
 * marked read and answered after a typing notice. These reactions go through later(), which scales
 * the pause and drops steps refused with ApiError. The timers are tied to the agent, so destroying
 * it cancels what is pending.
 */
#include "agent/DeskAgent.h"

#include "core/ApiError.h"
#include "service/ChatService.h"
#include "service/EventBus.h"
#include "service/TerminalService.h"
#include "store/DeskStore.h"

#include <QTimer>
#include <cstdio>

namespace {

// Pauses before scaling. The last three count from the same message, not from one another, so they
// must keep growing for read, typing and reply to come in that order.
constexpr int bindAfterMs = 3000;
constexpr int greetAfterMs = 4000;
constexpr int readAfterMs = 800;
constexpr int typeAfterMs = 1500;
constexpr int replyAfterMs = 3500;

} // namespace

DeskAgent::DeskAgent(DeskStore &store, EventBus &events, TerminalService &terminals,
                     ChatService &chat, double timeScale, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _terminals(terminals)
    , _chat(chat)
    , _timeScale(timeScale)
{
    connect(&events, &EventBus::pairingRegistered, this, [this](const QString &code) {
        later(bindAfterMs, [this, code] {
            const auto bound = _terminals.bind(code, nlohmann::ordered_json::object());
            std::fprintf(stderr, "kestrava_desk agent: bound code %s to %s\n", qPrintable(code),
                         bound["terminal"]["id"].get<std::string>().c_str());
        });
    });
    connect(&events, &EventBus::terminalBound, this, [this](const QString &terminalId) {
        later(greetAfterMs, [this, terminalId] {
            _chat.postFromSupport(terminalId,
                                  QStringLiteral("Здравствуйте! Это поддержка Kestrava, меня зовут "
                                                 "Анна. Напишите, что случилось, — поможем."),
                                  {}, std::nullopt);
        });
    });
    connect(&events, &EventBus::terminalMessagePosted, this, &DeskAgent::answer);
}

void DeskAgent::later(int ms, std::function<void()> step)
{
    // A scale of 0.01 turns 3000 ms into 30. Even a scale of 0 goes through the event loop, so a
    // step never runs inside the signal that caused it.
    QTimer::singleShot(int(ms * _timeScale), this, [step = std::move(step)] {
        try {
            step();
        } catch (const ApiError &) {
            // The cashier or an admin got there first (code rebound, ticket closed): skip.
        }
    });
}

void DeskAgent::answer(const QString &terminalId, const QString &messageId)
{
    const auto *message = _store.find("message", messageId);
    if (!message)
        return;
    // What the timers need is copied out now, so the pointer into the store is not kept across the
    // pauses.
    const qint64 seq = (*message)["server_seq"].get<qint64>();
    const QString body = (*message)["body"].is_string()
                             ? QString::fromStdString((*message)["body"].get<std::string>())
                             : QString();
    QStringList files;
    for (const auto &id : (*message)["attachment_ids"])
        files.append(QString::fromStdString(id.get<std::string>()));

    // This is one step: if the read is refused, the files are not marked ready either, while
    // typing and reply still run as steps of their own.
    later(readAfterMs, [this, terminalId, seq, files] {
        _chat.readBySupport(terminalId, seq);
        for (const QString &file : files)
            _chat.attachmentReady(file, nlohmann::ordered_json::object());
    });
    later(typeAfterMs,
          [this, terminalId] { _chat.typing(terminalId, std::nullopt, QStringLiteral("Анна")); });
    // Chosen now rather than in the timer, so the rotation in replyTo() follows the order of
    // arrival.
    const QString reply = replyTo(body, !files.isEmpty());
    later(replyAfterMs, [this, terminalId, reply] {
        _chat.postFromSupport(terminalId, reply, {}, std::nullopt);
    });
}

// The order of the checks is the priority: files, greeting, thanks. A body with both a greeting
// and thanks gets the greeting reply.
QString DeskAgent::replyTo(const QString &body, bool hasFiles)
{
    if (hasFiles)
        return QStringLiteral("Спасибо, файл получили. Смотрим и скоро вернёмся с ответом.");
    const QString lower = body.toLower();
    if (lower.contains(QStringLiteral("привет")) || lower.contains(QStringLiteral("здравств")))
        return QStringLiteral("Здравствуйте! Расскажите, что происходит на кассе?");
    if (lower.contains(QStringLiteral("спасибо")))
        return QStringLiteral("Рады помочь! Если что-то ещё — пишите.");
    static const QStringList replies{
        QStringLiteral("Принято, уже разбираемся."),
        QStringLiteral("Проверьте, пожалуйста, что касса подключена к интернету, и перезапустите "
                       "кассовую программу."),
        QStringLiteral("Готово — попробуйте ещё раз. Если не получится, пришлите снимок экрана: "
                       "Ctrl+V прямо в чат."),
    };
    // Only this fallback advances _turn: with three replies, turns 0, 1, 2, 3 pick 0, 1, 2, 0.
    return replies[_turn++ % replies.size()];
}

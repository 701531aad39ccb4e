#pragma once

#include "DeskFixture.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatController.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/ComposerDraft.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/chat/store/ChatDatabase.h"
#include "platform/TerminalConfig.h"
#include "support/Await.h"
#include "support/StoreJobs.h"

#include <QCoroFuture>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

/// A signed-in chat against the real desk: a terminal made on the desk, its key in a terminal
/// folder of the test, a fresh chat store file, the application's services, and the real
/// ChatScreen.qml in a window once `open` is called.
class ChatScreenRig
{
public:
    /// `organization`: the terminal's organisation on the desk, when not the desk's default.
    explicit ChatScreenRig(QStringList deskArgs = {}, const QString &organization = QString())
        : desk(std::move(deskArgs))
    {
        nlohmann::ordered_json terminal = {{"name", "Касса 1"}};
        if (!organization.isEmpty())
            terminal["organization"] = organization.toStdString();
        const auto made = desk.admin("POST", "/admin/terminals", terminal);
        terminalId = QString::fromStdString(made["terminal"]["id"].get<std::string>());
        const QString token = QString::fromStdString(made["token"].get<std::string>());

        Services::Settings settings;
        settings.apiBase = desk.apiUrl();
        settings.terminalDirectory = terminalFolder.path();
        Services::registerAll(container, settings);
        const QString storePath = freshStorePath();
        container.provide<ChatDatabase>(
            [storePath](AppContainer &) { return std::make_unique<ChatDatabase>(storePath); });
        AppContainer::setInstance(&container);

        TerminalFile file;
        file.token = token;
        file.terminalCode = QStringLiteral("K-0001");
        file.terminalName = QStringLiteral("Касса 1");
        await(container.get<TerminalConfig>().writeTerminal(file));
    }

    ~ChatScreenRig()
    {
        view.reset();
        engine.reset();
        container.dispose();
        AppContainer::setInstance(nullptr);
    }

    ChatDatabase &store() { return container.get<ChatDatabase>(); }

    /// Shows the chat screen and waits for the first sync to end.
    void open(QSize size = {1100, 720})
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view = std::make_unique<QQuickView>(engine.get(), nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/ChatScreen.qml")));
        QCOMPARE(view->status(), QQuickView::Ready);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        chat = root()->property("chat").value<ChatScreenController *>();
        QVERIFY(chat);
        controller = chat->sync();
        feed = chat->feed();
        QTRY_VERIFY_WITH_TIMEOUT(controller->state() != ChatController::State::Loading, 10000);
        QTRY_VERIFY(feed->state() == MessageFeedModel::State::Ready);
    }

    QQuickItem *root() const { return view->rootObject(); }
    ComposerDraft *draft() const { return chat->draft(); }
    /// The ticket whose channel the push connection follows ("" for none).
    QString followedTicket() { return container.get<ChatRealtimeSession>().followedTicket(); }

    /// Every channel some socket of the desk is subscribed to.
    QStringList deskChannels()
    {
        QStringList channels;
        for (const auto &socket : desk.admin("GET", "/admin/realtime/sockets")) {
            for (const auto &channel : socket["channels"])
                channels << QString::fromStdString(channel.get<std::string>());
        }
        return channels;
    }

    /// The first item named `name` in the visual tree (delegates of lists and repeaters are
    /// items of the tree but not QObject children of the screen).
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        const QList<QQuickItem *> found = all(name);
        return found.isEmpty() ? nullptr : qobject_cast<T *>(found.first());
    }

    /// Every item named `name`, in tree order.
    QList<QQuickItem *> all(const QString &name) const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name)
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root());
        return found;
    }

    /// The first item named `name` that is shown (it and every parent visible): a tile keeps
    /// the hidden faces of other kinds, whose items carry the same names.
    QQuickItem *findShown(const QString &name) const
    {
        for (QQuickItem *item : all(name)) {
            if (item->isVisible() && item->width() > 0)
                return item;
        }
        return nullptr;
    }

    /// Whether some item named `name` is shown.
    bool shown(const QString &name) const { return findShown(name) != nullptr; }

    /// Whether some visible item named `name` shows a text containing `text`.
    bool showsText(const QString &name, const QString &text) const
    {
        for (QQuickItem *item : all(name)) {
            if (item->isVisible() && item->property("text").toString().contains(text))
                return true;
        }
        return false;
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }

    QQuickItem *field() const { return find("composerField"); }

    /// Focuses the composer and sets its text.
    void type(const QString &text)
    {
        QQuickItem *input = field();
        input->forceActiveFocus();
        input->setProperty("text", text);
        input->setProperty("cursorPosition", text.size());
    }

    QString fieldText() const { return field()->property("text").toString(); }

    /// What the desk holds of this terminal's conversation.
    nlohmann::ordered_json deskMessages()
    {
        return desk.admin("GET", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId));
    }

    /// Requests the client made to `path` (query included in each entry).
    nlohmann::ordered_json requests(const QString &path)
    {
        return desk.admin("GET", QStringLiteral("/admin/requests?path=") + path);
    }

    /// The stored messages, in feed order.
    std::vector<LocalMessage> storedMessages()
    {
        return jobs(store()).messagesInFeedOrder().result();
    }

    /// Bodies of the stored messages, in feed order.
    QStringList storedBodies()
    {
        QStringList bodies;
        for (const LocalMessage &m : storedMessages())
            bodies << m.body.value_or(QString());
        return bodies;
    }

    /// Keys of the visible feed rows, newest first.
    QStringList feedKeys() const
    {
        QStringList keys;
        for (int row = 0; row < feed->rowCount(); ++row)
            keys << feed->index(row).data(MessageFeedModel::KeyRole).toString();
        return keys;
    }

    DeskFixture desk;
    QString terminalId;
    QTemporaryDir terminalFolder;
    AppContainer container;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickView> view;
    ChatScreenController *chat = nullptr;
    ChatController *controller = nullptr;
    MessageFeedModel *feed = nullptr;

private:
    static QString freshStorePath()
    {
        static int count = 0;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(dir);
        // The folder outlives the run: a store left by an earlier run must not leak into this one.
        const QString path = QDir(dir).filePath(QStringLiteral("chat-%1.sqlite").arg(++count));
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        return path;
    }
};

/// Rows for seeding the store.
namespace Seed {

inline MessagePatch message(const QString &id, std::optional<qint64> seq, const QString &authorKind,
                            const QString &body, const QDateTime &created,
                            std::optional<QString> ticketId = std::nullopt)
{
    MessagePatch m;
    m.id = id;
    m.ticketId = ticketId;
    m.authorKind = authorKind;
    m.body = body;
    m.serverSeq = seq;
    m.status = seq ? MessageStatus::delivered : MessageStatus::queued;
    m.createdAt = created;
    return m;
}

inline TicketPatch ticket(const QString &id, qint64 number, const QString &status,
                          const QDateTime &last, std::optional<QString> resolution = std::nullopt)
{
    TicketPatch t;
    t.id = id;
    t.number = number;
    t.status = status;
    t.subject = std::nullopt;
    t.resolution = resolution;
    t.openedAt = last.addDays(-1);
    t.lastMessageAt = last;
    return t;
}

} // namespace Seed

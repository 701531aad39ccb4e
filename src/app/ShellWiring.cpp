/*
 * Connects the desktop shell and the diagnostics screen to the container and the API client.
 * Start-up waits for the shell and then claims the capture keys; later the `Date` headers of
 * answers feed the clock check. The diagnostics screen receives two closures, one that sends its
 * files through the chat and one that gathers facts about the session. The second peeks at
 * services, so viewing the diagnostics creates neither a sign-in nor a push connection.
 */
#include "app/ShellWiring.h"

#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "features/auth/SessionFlow.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/diagnostics/Diagnostics.h"
#include "features/diagnostics/DiagnosticsController.h"
#include "platform/DesktopShell.h"
#include "platform/GlobalShortcut.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QNetworkReply>
#include <QPointer>

namespace ShellWiring {

namespace {

// There is no `default`, so a compiler can warn when a status is added without a name. A value
// outside the listed ones reads as offline.
QString statusName(RealtimeStatus status)
{
    switch (status) {
    case RealtimeStatus::connecting:
        return QStringLiteral("connecting");
    case RealtimeStatus::connected:
        return QStringLiteral("connected");
    case RealtimeStatus::offline:
        break;
    }
    return QStringLiteral("offline");
}

// Owns both strings in its frame, so they last as long as the notification call is awaited.
QCoro::Task<> notifyDesktop(QString body, QString title)
{
    co_await DesktopShell::instance().notify(std::move(body), std::move(title));
}

} // namespace

// Waiting runs a nested event loop: the application object must exist, and other events may be
// handled before this returns.
void initDesktopShell()
{
    // The tray and the notification service answer within milliseconds; the window comes after.
    QCoro::waitFor(DesktopShell::instance().init());
}

ChatRealtimeHooks::Notify desktopNotify()
{
    return notifyDesktop;
}

void grabCaptureShortcut()
{
    // Lives as long as the application: the keys are the program's while it runs.
    auto *shortcut = new GlobalShortcut(QCoreApplication::instance());
    const QString tag = QStringLiteral("shell");
    const QString wanted = GlobalShortcut::text(GlobalShortcut::defaultKeys);
    // Empty means the preferred keys were granted. Otherwise it keeps the reason of the first
    // refusal, copied before the second attempt because `failure()` is read again for the fallback
    // keys.
    QString refusal;
    if (!shortcut->grab(GlobalShortcut::defaultKeys)) {
        refusal = shortcut->failure();
        AppLog::warn(
            tag,
            QStringLiteral("клавиши %1 для снимка экрана не назначены: %2").arg(wanted, refusal));
        if (!shortcut->grab(GlobalShortcut::fallbackKeys)) {
            const QString other = GlobalShortcut::text(GlobalShortcut::fallbackKeys);
            AppLog::warn(tag, QStringLiteral("клавиши %1 для снимка экрана не назначены: %2")
                                  .arg(other, shortcut->failure()));
            // One `arg` call with several values fills the places in a single pass, so a percent
            // sign with a digit inside a system's reason is not taken for a placeholder.
            Diagnostics::noteCaptureShortcut(QStringLiteral("не работает: %1 %2, %3 %4")
                                                 .arg(wanted, refusal, other, shortcut->failure()));
            // With neither set granted, `activated` stays unconnected and start-up goes on without
            // the shortcut.
            return;
        }
    }
    const QString keys = GlobalShortcut::text(shortcut->keys());
    AppLog::info(tag, QStringLiteral("снимок экрана по клавишам %1").arg(keys));
    // The diagnostics show the keys alone when the first choice worked, or the fallback keys
    // followed by the refused ones and the reason in brackets.
    Diagnostics::noteCaptureShortcut(
        refusal.isEmpty() ? keys : QStringLiteral("%1 (%2 %3)").arg(keys, wanted, refusal));
    QObject::connect(shortcut, &GlobalShortcut::activated, &DesktopShell::instance(),
                     &DesktopShell::requestCapture);
}

void watchServerClock(ApiClient &client)
{
    // The manager emits `finished` for failed requests as well; one that got no answer has no
    // `Date` header and is passed over. The local time is read in the same handler, so the two
    // clocks are compared for one moment. The connection ends with `client`.
    QObject::connect(&client.network(), &QNetworkAccessManager::finished, &client,
                     [](QNetworkReply *reply) {
                         const QByteArray date = reply->rawHeader("Date");
                         if (!date.isEmpty())
                             Diagnostics::noteServerDate(date, QDateTime::currentDateTimeUtc());
                     });
}

namespace {

/// The diagnostics go as a message of files alone, like a pasted screenshot.
QCoro::Task<> sendToSupport(QPointer<AppContainer> owner, QStringList files)
{
    if (!owner)
        co_return;
    co_await owner->get<ChatRepository>().send(QString(), std::move(files));
}

} // namespace

void provideDiagnostics(AppContainer &container)
{
    QPointer<AppContainer> owner(&container);
    // The setters are static, so the closures can outlast the container; the guarded pointer turns
    // a late report into a task that does nothing.
    DiagnosticsController::setReportSender(
        [owner](QStringList files) { return sendToSupport(owner, std::move(files)); });
    DiagnosticsController::setSessionSource(
        [owner]() -> std::optional<DiagnosticFacts::SessionFacts> {
            if (!owner)
                return std::nullopt;
            const SessionFlow *flow = owner->peek<SessionFlow>();
            // A copy, so the facts below all come from one state of the session. No flow and a
            // flow without a session give the same answer: no facts.
            const std::optional<Session> signedIn = flow ? flow->session() : std::nullopt;
            if (!signedIn)
                return std::nullopt;
            const Session &session = *signedIn;
            DiagnosticFacts::SessionFacts facts;
            facts.terminalLabel = session.terminalLabel();
            facts.organizationName = session.organizationName;
            facts.updateVersion = session.updateVersion;
            // The status is filled in only when a bridge exists. Without one the field keeps its
            // initial value, so a connection that was not opened is not shown as "offline".
            if (const ChatRealtimeSession *realtime = owner->peek<ChatRealtimeSession>();
                realtime && realtime->bridge())
                facts.realtimeStatus = statusName(realtime->status());
            return facts;
        });
}

} // namespace ShellWiring

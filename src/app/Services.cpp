/*
 * Gives the container one factory per shared service and forwards the other start-up steps to the
 * platform code. A factory fetches what its service needs with `get`, so asking for one service
 * first builds those it depends on. Where a service is needed later, or may be replaced meanwhile,
 * the factory stores a `QPointer` to the container and looks the service up at the time of use.
 * Those late lookups also keep `ApiClient`, whose hooks reach the update controller and the
 * session flow, from needing them during its own construction.
 */
#include "app/Services.h"

#include "app/ChatTrayFeed.h"
#include "app/SessionWiring.h"
#include "app/ShellWiring.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/StorageClient.h"
#include "core/Tasks.h"
#include "features/auth/SessionFlow.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/data/PairingGenerator.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/attachments/AttachmentFiles.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/diagnostics/Diagnostics.h"
#include "features/update/ClientUpdateController.h"
#include "platform/DesktopShell.h"
#include "platform/TerminalConfig.h"
#include "platform/TrustedRoots.h"

#include <QPointer>

namespace Services {

namespace {

ApiClient::Hooks pipelineHooks(AppContainer &container)
{
    // Each hook looks its service up when a request passes, so the client can be created before
    // the services it reports to (and they can be re-created under it).
    QPointer<AppContainer> owner(&container);
    ApiClient::Hooks hooks;
    // The container is read before the task first suspends, so the lambda's capture is not needed
    // once the token is awaited. With the container gone the request sees no key.
    hooks.readKey = [owner]() -> QCoro::Task<std::optional<QString>> {
        if (!owner)
            co_return std::nullopt;
        co_return co_await owner->get<TerminalConfig>().token();
    };
    hooks.dropKeyCache = [owner] {
        if (owner)
            owner->get<TerminalConfig>().dropCache();
    };
    // Two listeners: an existing session flow is told at once, then the update controller works
    // detached, so this hook returns without waiting for it. The flow is peeked because a passing
    // request must not start a sign-in by creating one.
    hooks.clientOutdated = [owner](const QString &minVersion) {
        if (!owner)
            return;
        if (SessionFlow *flow = owner->peek<SessionFlow>())
            flow->markOutdated();
        startDetached(
            owner->get<ClientUpdateController>().markOutdated(owner->get<ApiClient>(), minVersion),
            QStringLiteral("версия клиента"));
    };
    hooks.terminalDisabled = [owner](const QString &message) {
        if (!owner)
            return;
        if (SessionFlow *flow = owner->peek<SessionFlow>())
            flow->markDisabled(message);
    };
    // `markUnpaired` is a task, unlike `markDisabled` above, so it is started detached and the
    // hook returns without its result.
    hooks.keyRejected = [owner](const std::optional<QString> &key) {
        if (!owner)
            return;
        if (SessionFlow *flow = owner->peek<SessionFlow>())
            startDetached(flow->markUnpaired(key), QStringLiteral("отвергнутый ключ"));
    };
    return hooks;
}

} // namespace

void registerAll(AppContainer &container, const Settings &settings)
{
    // Copied into the factories of `ApiClient`, `ChatRealtimeSession` and `SessionFlow`. They
    // capture values rather than `settings`, because a factory may run after this call has
    // returned and a defaulted `Settings` is gone by then.
    const double scale = settings.timeScale;
    container.provide<TerminalConfig>([directory = settings.terminalDirectory](AppContainer &) {
        return std::make_unique<TerminalConfig>(directory ? directory
                                                          : TerminalConfig::defaultDirectory());
    });
    container.provide<ApiClient>([base = settings.apiBase, scale](AppContainer &c) {
        ApiClient::Options options;
        options.baseUrl =
            base.isEmpty() ? QUrl(AppConfig::serverUrl() + QStringLiteral("/api/v1")) : base;
        options.clientVersion = AppConfig::versionWithBuild();
        options.timeScale = scale;
        auto client = std::make_unique<ApiClient>(options, pipelineHooks(c));
        // Attached before the client is handed out, so the first answer already counts for the
        // clock check.
        ShellWiring::watchServerClock(*client);
        return client;
    });
    container.provide<ChatDatabase>(
        [](AppContainer &) { return std::make_unique<ChatDatabase>(); });
    // The database and the push session are fetched here and so exist before the controller. The
    // repository is resolved at call time, and that resolver dereferences the container, so it may
    // be called only while the container lives.
    container.provide<ChatScreenController>([](AppContainer &c) {
        QPointer<AppContainer> owner(&c);
        // The screen watches the session's push connection; it does not hold it.
        auto screen = std::make_unique<ChatScreenController>(
            [owner]() -> ChatRepository & { return owner->get<ChatRepository>(); },
            c.get<ChatDatabase>(), c.get<ChatRealtimeSession>(), &Diagnostics::recordCurrent);
        // A plain pointer for the set-up below; ownership leaves with `screen`. As the receiver of
        // both connections it also ends them when it is destroyed, although the desktop shell
        // lives on.
        ChatScreenController *created = screen.get();
        // The session as it is now; the session wiring keeps it current.
        if (const SessionFlow *flow = c.peek<SessionFlow>())
            created->setSession(flow->session());
        // A tray click, a notification or a second start brings the chat up to date.
        QObject::connect(&DesktopShell::instance(), &DesktopShell::openChatRequests, created,
                         &ChatScreenController::showChat);
        // How the update button's request went is the screen's bottom notice.
        QObject::connect(&c.get<ClientUpdateController>(), &ClientUpdateController::updateAnswered,
                         created, &ChatScreenController::show);
        // Comes last, so the session and both connections are in place when the controller starts.
        created->start();
        return screen;
    });
    container.provide<AttachmentFiles>(
        [](AppContainer &) { return std::make_unique<AttachmentFiles>(); });
    container.provide<StorageClient>(
        [](AppContainer &) { return std::make_unique<StorageClient>(); });
    container.provide<ChatRepository>([](AppContainer &c) {
        return std::make_unique<ChatRepository>(c.get<ChatDatabase>(), c.get<ApiClient>(),
                                                c.get<StorageClient>());
    });
    container.provide<PairingGenerator>(
        [](AppContainer &) { return std::make_unique<PairingGenerator>(); });
    container.provide<AuthRepository>([](AppContainer &c) {
        return std::make_unique<AuthRepository>(c.get<TerminalConfig>(), c.get<ApiClient>(),
                                                c.get<PairingGenerator>());
    });
    // Creating this controller does not create the API client: the client is looked up on use.
    // `RootController` fetches the controller in its constructor, before it needs any request.
    container.provide<ClientUpdateController>([](AppContainer &c) {
        QPointer<AppContainer> owner(&c);
        return std::make_unique<ClientUpdateController>(
            [owner]() -> ApiClient & { return owner->get<ApiClient>(); });
    });
    container.provide<ChatRealtimeSession>([base = settings.apiBase, scale](AppContainer &c) {
        ChatRealtime::Options options;
        // Handed on as given, even when empty; the fallback address built for `ApiClient` is not
        // applied here.
        options.serverBase = base;
        options.timeScale = scale;
        // `realtimeHooks` fetches the API client and the chat repository, so both are built before
        // the session that calls them.
        auto session =
            std::make_unique<ChatRealtimeSession>(SessionWiring::realtimeHooks(c), options);
        // Fetching the feed here creates it if needed and connects it before the session can
        // report a status. The feed's factory must not ask for the session in return, or the two
        // would wait for each other.
        ChatTrayFeed *tray = &c.get<ChatTrayFeed>();
        QObject::connect(session.get(), &ChatRealtimeSession::statusChanged, tray,
                         &ChatTrayFeed::setRealtimeStatus);
        return session;
    });
    container.provide<ChatTrayFeed>([](AppContainer &c) {
        QPointer<AppContainer> owner(&c);
        auto tray =
            std::make_unique<ChatTrayFeed>(DesktopShell::instance(), [owner]() -> ChatRepository & {
                return owner->get<ChatRepository>();
            });
        return tray;
    });
    container.provide<SessionFlow>([scale](AppContainer &c) {
        // Scaled in floating point, cut to whole milliseconds and held at 1 or more. A default of
        // 400 with a scale of 0.001 gives 0.4, which is cut to 0 and raised to 1, so a test's tiny
        // scale cannot produce a zero period.
        const auto period = std::chrono::milliseconds(
            std::max<qint64>(1, qint64(double(SessionFlow::defaultPollPeriod.count()) * scale)));
        auto flow = std::make_unique<SessionFlow>(c.get<AuthRepository>(),
                                                  SessionWiring::chatStoreBinding(c), period);
        // Joined before the flow is returned, so its first `signedIn` already finds the listeners.
        SessionWiring::join(c, *flow);
        return flow;
    });
    // Bound to the flow that exists at this moment. `RootController::retry` therefore invalidates
    // both, the controller first, and the next `get` builds a new pair.
    container.provide<AuthController>(
        [](AppContainer &c) { return std::make_unique<AuthController>(c.get<SessionFlow>()); });
    ShellWiring::provideDiagnostics(container);
}

void addTrustedRoots()
{
    TrustedRoots::addBundledTrustedRoots();
}

// Reports the default folder, whatever `Settings::terminalDirectory` was given to `registerAll`.
std::optional<QString> terminalDirectory()
{
    return TerminalConfig::defaultDirectory();
}

// Returns once the shell's start-up has finished, since the call below waits for it.
void initDesktopShell()
{
    ShellWiring::initDesktopShell();
}

void grabCaptureShortcut()
{
    ShellWiring::grabCaptureShortcut();
}

} // namespace Services

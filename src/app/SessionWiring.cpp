/*
 * Drives the push connection, the tray feed and the chat screen from the session flow's signals,
 * and supplies the tasks through which sign-in and the push connection reach the chat store and
 * the API. Signing in and refreshing take the same path through `openSession`; signing out goes
 * through `closeSession`. The tasks take guarded pointers by value and test them before use, so a
 * call that arrives during teardown ends quietly, except for a channel signature, which has to
 * fail. `get` is used where a service should come into being, `peek` where only an existing one
 * matters.
 */
#include "app/SessionWiring.h"

#include "app/ChatTrayFeed.h"
#include "app/ShellWiring.h"
#include "app/StoreFailure.h"
#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "features/auth/domain/LocalStoreError.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/api/ChatApi.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/realtime/ChatRealtimeSession.h"

#include <QPointer>

namespace SessionWiring {

namespace {

QCoro::Task<> bindChatStore(QPointer<AppContainer> owner, QString terminalId)
{
    if (!owner)
        co_return;
    // Stays null on success. The lookup is inside the `try` too, so a repository that cannot be
    // built is reported like a store that cannot be bound: both leave as `LocalStoreError`.
    std::exception_ptr failure;
    try {
        co_await owner->get<ChatRepository>().bindTo(std::move(terminalId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw storeFailureOf(failure);
}

QCoro::Task<nlohmann::ordered_json> authorizeChannel(QPointer<ApiClient> api, QString socketId,
                                                     QString channel)
{
    // The caller needs a signature and there is no neutral value to return, so a missing client
    // becomes an exception carried by the task.
    if (!api)
        throw std::runtime_error("приложение завершается");
    // Lives in this coroutine's frame, so the request is awaited here rather than handed back
    // unfinished.
    ChatApi chat(*api);
    co_return co_await chat.authorizeChannel(std::move(socketId), std::move(channel));
}

QCoro::Task<> applyChatEvent(QPointer<ChatRepository> repository, Pushed::Event event)
{
    if (repository)
        co_await repository->applyEvent(std::move(event));
}

QCoro::Task<> catchUpChat(QPointer<ChatRepository> repository)
{
    if (!repository)
        co_return;
    // Missed events are fetched before queued messages go out, and a `sync` that throws skips the
    // flush. The repository can be destroyed while `sync` is suspended, hence the second test.
    co_await repository->sync();
    if (repository)
        co_await repository->flushQueue();
}

QCoro::Task<> flushChatQueue(QPointer<ChatRepository> repository)
{
    if (repository)
        co_await repository->flushQueue();
}

QCoro::Task<> refreshSession(QPointer<AppContainer> owner)
{
    // Looked up when asked: the sign-in is made anew when the root view starts over.
    if (!owner)
        co_return;
    if (SessionFlow *flow = owner->peek<SessionFlow>())
        co_await flow->refreshSession();
}

void openSession(const QPointer<AppContainer> &owner, const Session &session)
{
    if (!owner)
        return;
    // Runs again on each refresh, with the services already there. The first `get` also creates
    // the tray feed and connects it to `statusChanged`, so the feed hears the statuses that `open`
    // brings about.
    owner->get<ChatRealtimeSession>().open(session);
    owner->get<ChatTrayFeed>().start();
    // Peeked: the chat screen's controller comes with the screen, not with the session.
    if (ChatScreenController *screen = owner->peek<ChatScreenController>())
        screen->setSession(session);
}

void closeSession(const QPointer<AppContainer> &owner)
{
    // Peeked, not created: at the end of the program they may be gone already.
    if (!owner)
        return;
    if (ChatRealtimeSession *realtime = owner->peek<ChatRealtimeSession>())
        realtime->close();
    if (ChatTrayFeed *tray = owner->peek<ChatTrayFeed>())
        tray->stop();
    if (ChatScreenController *screen = owner->peek<ChatScreenController>())
        screen->setSession(std::nullopt);
}

} // namespace

// `flow` is both sender and context, so the connections end with it. A flow made anew has to be
// joined again, which its factory does.
void join(AppContainer &container, SessionFlow &flow)
{
    QPointer<AppContainer> owner(&container);
    QObject::connect(&flow, &SessionFlow::signedIn, &flow,
                     [owner](const Session &session) { openSession(owner, session); });
    // The same key and address keep the same bridge; the realtime session tells them apart.
    QObject::connect(&flow, &SessionFlow::sessionRefreshed, &flow,
                     [owner](const Session &session) { openSession(owner, session); });
    QObject::connect(&flow, &SessionFlow::signedOut, &flow,
                     [owner](SessionFlow::SignOut) { closeSession(owner); });
}

SessionFlow::BindChatStore chatStoreBinding(AppContainer &container)
{
    QPointer<AppContainer> owner(&container);
    // The task takes its own copy of the id, so it does not depend on the caller's reference after
    // suspending.
    return [owner](const QString &terminalId) { return bindChatStore(owner, terminalId); };
}

ChatRealtimeHooks realtimeHooks(AppContainer &container)
{
    QPointer<AppContainer> owner(&container);
    // The client and the repository are fixed here: if either is destroyed, its hooks do not look
    // for a successor. The session flow is different and is looked up on each refresh.
    QPointer<ApiClient> api(&container.get<ApiClient>());
    QPointer<ChatRepository> repository(&container.get<ChatRepository>());
    ChatRealtimeHooks hooks;
    // The hooks are plain lambdas that call coroutines, not coroutines themselves. Their captures
    // are copied into the task's frame as arguments, so a running task does not need the hook
    // object.
    hooks.authorize = [api](QString socketId, QString channel) {
        return authorizeChannel(api, std::move(socketId), std::move(channel));
    };
    hooks.applyEvent = [repository](Pushed::Event event) {
        return applyChatEvent(repository, std::move(event));
    };
    hooks.catchUp = [repository] { return catchUpChat(repository); };
    hooks.flushQueue = [repository] { return flushChatQueue(repository); };
    hooks.refreshSession = [owner] { return refreshSession(owner); };
    hooks.notify = ShellWiring::desktopNotify();
    return hooks;
}

} // namespace SessionWiring

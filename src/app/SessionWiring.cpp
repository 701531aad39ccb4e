#include "app/SessionWiring.h"

#include "app/ChatTrayFeed.h"
#include "app/StoreFailure.h"
#include "core/AppContainer.h"
#include "features/auth/domain/LocalStoreError.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/realtime/ChatRealtimeSession.h"

#include <QPointer>

namespace SessionWiring {

namespace {

QCoro::Task<> bindChatStore(QPointer<AppContainer> owner, QString terminalId)
{
    if (!owner)
        co_return;
    std::exception_ptr failure;
    try {
        co_await owner->get<ChatRepository>().bindTo(std::move(terminalId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw storeFailureOf(failure);
}

void openSession(const QPointer<AppContainer> &owner, const Session &session)
{
    if (!owner)
        return;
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

void join(AppContainer &container, SessionFlow &flow)
{
    QPointer<AppContainer> owner(&container);
    QObject::connect(&flow, &SessionFlow::signedIn, &flow,
                     [owner](const Session &session) { openSession(owner, session); });
    // The same key and address keep the same bridge; the registry tells them apart.
    QObject::connect(&flow, &SessionFlow::sessionRefreshed, &flow,
                     [owner](const Session &session) { openSession(owner, session); });
    QObject::connect(&flow, &SessionFlow::signedOut, &flow,
                     [owner](SessionFlow::SignOut) { closeSession(owner); });
}

SessionFlow::BindChatStore chatStoreBinding(AppContainer &container)
{
    QPointer<AppContainer> owner(&container);
    return [owner](const QString &terminalId) { return bindChatStore(owner, terminalId); };
}

} // namespace SessionWiring

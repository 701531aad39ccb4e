#include "features/chat/presentation/ChatRealtimeLink.h"

#include "core/AppContainer.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/presentation/ChatController.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/realtime/ChatRealtimeRegistry.h"

namespace {

std::optional<Session> signedInSession(const AuthController &auth)
{
    if (!auth.state())
        return std::nullopt;
    if (const auto *signedIn = std::get_if<SignedIn>(&*auth.state()); signedIn && signedIn->session)
        return *signedIn->session;
    return std::nullopt;
}

} // namespace

ChatRealtimeLink::ChatRealtimeLink(QObject *parent)
    : QObject(parent)
{}

ChatRealtimeLink::~ChatRealtimeLink()
{
    release();
}

void ChatRealtimeLink::attach(AppContainer *container, ChatController *controller)
{
    release();
    QObject::disconnect(_authWatch);
    _container = container;
    _controller = controller;
    if (!container || !controller)
        return;
    AuthController *auth = container->peek<AuthController>();
    if (!auth)
        return;
    _authWatch = connect(auth, &AuthController::stateChanged, this,
                         [this, auth] { follow(signedInSession(*auth)); });
    follow(signedInSession(*auth));
}

void ChatRealtimeLink::follow(const std::optional<Session> &session)
{
    if (!session || !_container || !_controller) {
        release();
        return;
    }
    std::shared_ptr<ChatRealtime> bridge =
        _container->get<ChatRealtimeRegistry>().connectionFor(*session);
    if (bridge == _bridge)
        return;
    release();
    _bridge = std::move(bridge);
    ChatRealtime *raw = _bridge.get();
    ChatController *controller = _controller;
    _wires << connect(raw, &ChatRealtime::statusChanged, controller,
                      &ChatController::setRealtimeStatus);
    _wires << connect(raw, &ChatRealtime::supportTypingChanged, controller,
                      &ChatController::setSupportTyping);
    _wires << connect(controller, &ChatController::ticketFollowRequested, raw,
                      &ChatRealtime::follow);
    _wires << connect(controller, &ChatController::typingWhisperRequested, raw,
                      &ChatRealtime::whisperTyping);
    controller->setRealtimeStatus(raw->status());
    controller->setSupportTyping(raw->supportTyping());
    // The screen may have chosen its ticket before the bridge existed.
    raw->follow(controller->followedTicketId());
}

void ChatRealtimeLink::release()
{
    for (const QMetaObject::Connection &wire : std::as_const(_wires))
        QObject::disconnect(wire);
    _wires.clear();
    if (!_bridge)
        return;
    _bridge.reset();
    if (_controller) {
        _controller->setRealtimeStatus(RealtimeStatus::offline);
        _controller->setSupportTyping(false);
    }
}

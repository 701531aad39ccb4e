/*
 * Wires one controller to whichever bridge the session holds, and rewires whenever the session
 * reports another. attach() stores the pair and starts the watch; join() runs for the present
 * bridge and on each report, and begins with release(), so at most one bridge is wired at a time.
 */
#include "features/chat/presentation/ChatRealtimeLink.h"

#include "features/chat/presentation/ChatController.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/realtime/ChatRealtimeSession.h"

ChatRealtimeLink::ChatRealtimeLink(QObject *parent)
    : QObject(parent)
{}

ChatRealtimeLink::~ChatRealtimeLink()
{
    QObject::disconnect(_sessionWatch);
    release();
}

void ChatRealtimeLink::attach(ChatRealtimeSession *session, ChatController *controller)
{
    QObject::disconnect(_sessionWatch);
    // Runs while `_controller` is still the previous one, so that controller is the one put
    // offline.
    release();
    _session = session;
    _controller = controller;
    if (!session || !controller)
        return;
    _sessionWatch =
        connect(session, &ChatRealtimeSession::bridgeChanged, this, &ChatRealtimeLink::join);
    join(session->bridge());
}

void ChatRealtimeLink::join(ChatRealtime *bridge)
{
    release();
    if (!bridge || !_controller)
        return;
    _bridge = bridge;
    ChatController *controller = _controller;
    _wires << connect(bridge, &ChatRealtime::statusChanged, controller,
                      &ChatController::setRealtimeStatus);
    _wires << connect(bridge, &ChatRealtime::supportTypingChanged, controller,
                      &ChatController::setSupportTyping);
    _wires << connect(controller, &ChatController::ticketFollowRequested, bridge,
                      &ChatRealtime::follow);
    _wires << connect(controller, &ChatController::typingWhisperRequested, bridge,
                      &ChatRealtime::whisperTyping);
    // Signals carry only later changes, so the bridge's present state is copied once here.
    controller->setRealtimeStatus(bridge->status());
    controller->setSupportTyping(bridge->supportTyping());
    // The controller may have chosen its ticket before this bridge existed.
    bridge->follow(controller->followedTicketId());
}

void ChatRealtimeLink::release()
{
    // The wires join the bridge directly to the controller, so destroying this link would not cut
    // them; they need their handles.
    for (const QMetaObject::Connection &wire : std::as_const(_wires))
        QObject::disconnect(wire);
    _wires.clear();
    if (!_bridge)
        return;
    _bridge.clear();
    if (_controller) {
        _controller->setRealtimeStatus(RealtimeStatus::offline);
        _controller->setSupportTyping(false);
    }
}

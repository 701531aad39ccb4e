#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/auth/domain/Session.h"
#include "features/chat/realtime/ChatRealtime.h"

#include <QObject>
#include <QPointer>

/// The push connection of the signed-in session, held from sign-in to sign-out whether or not the
/// chat is on screen, so replies are stored and shown while the window sits in the tray. It holds
/// one bridge at a time: opening the session it already holds (a refresh that keeps the terminal,
/// the key and the realtime address) keeps the same bridge and socket; another one replaces it, and
/// closing disposes it for good.
///
/// What a screen needs of the connection is offered here for whichever bridge is held, so that
/// nothing above has to follow bridges as they come and go: the status, whether support is
/// typing, the ticket to follow (kept for the next bridge) and the cashier's typing.
class ChatRealtimeSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RealtimeStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool supportTyping READ supportTyping NOTIFY supportTypingChanged)

public:
    /// Every bridge is made with these hooks and options.
    explicit ChatRealtimeSession(ChatRealtimeHooks hooks, ChatRealtime::Options options = {},
                                 QObject *parent = nullptr);
    ~ChatRealtimeSession() override;

    /// Holds the bridge of `session`, replacing one of another session.
    void open(const Session &session);
    /// Lets the bridge go: its connection closes for good.
    void close();

    /// The bridge held now, if any (diagnostics, tests).
    ChatRealtime *bridge() const { return _bridge; }
    /// The connection's status; offline while no session is held.
    RealtimeStatus status() const;
    bool supportTyping() const;
    /// The ticket followed, "" for none.
    const QString &followedTicket() const { return _followedTicket; }

public slots:
    /// Follows the open ticket's channel ("" for none), now and on every later bridge.
    void follow(const QString &ticketId);
    /// The cashier is typing (see `ChatRealtime::whisperTyping`).
    void whisperTyping();

signals:
    /// The held connection's status changed, or the bridge came or went.
    void statusChanged(RealtimeStatus status);
    void supportTypingChanged(bool typing);

private:
    /// Disposes the held bridge; it is deleted once control is back in the event loop, since
    /// closing may come from inside one of its own signals.
    void release();

    ChatRealtimeHooks _hooks;
    ChatRealtime::Options _options;
    QPointer<ChatRealtime> _bridge;
    QString _followedTicket;
};

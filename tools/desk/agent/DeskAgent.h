#pragma once

#include <QObject>
#include <functional>

class ChatService;
class DeskStore;
class EventBus;
class TerminalService;

/// The demo's support agent: binds each new pairing code after a few seconds, greets the
/// cashier, and answers every message — reading it, typing, then replying.
class DeskAgent : public QObject
{
    Q_OBJECT
public:
    /// `timeScale` multiplies every pause (1 for the demo, small in tests).
    DeskAgent(DeskStore &store, EventBus &events, TerminalService &terminals, ChatService &chat,
              double timeScale, QObject *parent = nullptr);

private:
    void later(int ms, std::function<void()> step);
    void answer(const QString &terminalId, const QString &messageId);
    QString replyTo(const QString &body, bool hasFiles);

    DeskStore &_store;
    TerminalService &_terminals;
    ChatService &_chat;
    double _timeScale;
    int _turn = 0;
};

#pragma once

#include "features/chat/presentation/TimedNotice.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ChatController;
class ChatRealtime;

/// What the chat screen holds while it is shown: the files waiting to go with the next message,
/// whether a send is in flight, whether files are dragged over the chat, and the brief message at
/// the bottom. Its operations are the screen's: send, quick send, attach, paste, drop, typing and
/// paging on scroll. The push connection is the signed-in session's, not the screen's: the screen
/// only looks at it.
class ChatScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(
        ChatController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QStringList pendingFiles READ pendingFiles NOTIFY pendingChanged)
    Q_PROPERTY(QStringList pendingNames READ pendingNames NOTIFY pendingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    /// Within this distance of the oldest end of the feed an older page is asked for.
    static constexpr double olderPageMargin = 200;
    using QObject::QObject;

    ChatController *controller() const { return _controller; }
    /// The push connection of the signed-in session (none while not signed in).
    ChatRealtime *realtime() const;
    void setController(ChatController *controller);
    QStringList pendingFiles() const { return _pending; }
    QStringList pendingNames() const;
    bool sending() const { return _sending; }
    bool dragging() const { return _dragging; }
    QString notice() const { return _notice.text(); }

    /// Sends the composer's text (trimmed) with the pending files. Answers whether a send started,
    /// in which case the composer clears its field; nothing starts with neither text nor files, or
    /// while a send is in flight.
    Q_INVOKABLE bool send(const QString &text);
    /// Sends the quick message at `row` of the controller's list, unless a send is in flight.
    Q_INVOKABLE void sendQuick(int row);
    /// Appends files chosen in the file dialog; entries without a local path are skipped.
    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void removePending(int index);
    /// Control+V / Meta+V in the composer: copied files, or else a copied image saved to a file.
    Q_INVOKABLE void paste();
    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void dropFiles(const QList<QUrl> &urls);
    /// The feed scrolled; `distanceToOldestEnd` is how far its view is from the oldest entry.
    Q_INVOKABLE void scrolled(double distanceToOldestEnd);
    /// The composer changed (text or selection).
    Q_INVOKABLE void typed(const QString &text);

    /// Shows `text` at the bottom of the screen for a few seconds (buttons on the screen that
    /// report an outcome, such as the update button, speak through it).
    Q_INVOKABLE void show(const QString &text) { showNotice(text); }
    /// The screen's first frame with the stored conversation (or its empty face) was drawn;
    /// `entries` rows of the feed were on it.
    Q_INVOKABLE void historyShown(int entries);

    /// The paste as a task (tests await it).
    QCoro::Task<> pasteFromClipboard();

signals:
    void controllerChanged();
    void pendingChanged();
    void sendingChanged();
    void draggingChanged();
    void noticeChanged();

private:
    QCoro::Task<> runSend(QString text, QStringList files);
    QCoro::Task<> runQuick(int row);
    void setSending(bool sending);
    void setDragging(bool dragging);
    void appendFiles(const QStringList &paths);
    void showNotice(const QString &text);

    QPointer<ChatController> _controller;
    QStringList _pending;
    bool _sending = false;
    bool _dragging = false;
    TimedNotice _notice{[this] { emit noticeChanged(); }};
};

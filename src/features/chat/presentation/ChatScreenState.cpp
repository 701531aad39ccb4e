/*
 * Turns the chat screen's gestures into calls on the chat controller and keeps the small state
 * around them. Text and waiting files leave together through a detached coroutine; the sending
 * flag goes up before it starts and down when it ends, so text sends and quick sends exclude each
 * other. Picked, dropped and pasted files all end in one waiting list. The coroutines hold guarded
 * pointers, because the screen or the controller may be destroyed while they are suspended.
 */
#include "features/chat/presentation/ChatScreenState.h"

#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/presentation/ChatController.h"
#include "features/chat/presentation/FeedTexts.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/diagnostics/Diagnostics.h"
#include "platform/ClipboardImages.h"

void ChatScreenState::setController(ChatController *controller)
{
    if (_controller == controller)
        return;
    _controller = controller;
    emit controllerChanged();
}

// Looked up anew on each call; the answer is null when there is no container or no session in it.
ChatRealtime *ChatScreenState::realtime() const
{
    const AppContainer *container = AppContainer::instance();
    const ChatRealtimeSession *session =
        container ? container->peek<ChatRealtimeSession>() : nullptr;
    return session ? session->bridge() : nullptr;
}

QStringList ChatScreenState::pendingNames() const
{
    QStringList names;
    names.reserve(_pending.size());
    for (const QString &path : _pending)
        names << FeedTexts::baseName(path);
    return names;
}

bool ChatScreenState::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Tested before anything is taken, so a refused send leaves the waiting files in place. Blank
    // text alone starts nothing, but blank text with one file goes out as an empty string and that
    // file.
    if (_sending || !_controller || (trimmed.isEmpty() && _pending.isEmpty()))
        return false;
    // Copied before the list is emptied: whatever is attached from here on belongs to the next
    // message.
    const QStringList files = _pending;
    _pending.clear();
    // A QCoro task runs at once up to its first suspension, so the flag goes up first; raised
    // afterwards, it could stay up for a send that had already ended.
    setSending(true);
    emit pendingChanged();
    startDetached(runSend(trimmed, files), QStringLiteral("отправка сообщения"));
    return true;
}

QCoro::Task<> ChatScreenState::runSend(QString text, QStringList files)
{
    QPointer<ChatScreenState> self(this);
    QPointer<ChatController> controller(_controller);
    try {
        if (controller)
            co_await controller->send(text, files);
    } catch (...) {
        if (self)
            self->setSending(false);
        // The flag is lowered before the failure travels on, so the screen can send again whatever
        // the task's runner does with the exception.
        throw;
    }
    if (self)
        self->setSending(false);
}

void ChatScreenState::sendQuick(int row)
{
    if (_sending || !_controller || !_controller->quickMessages()->at(row))
        return;
    setSending(true);
    startDetached(runQuick(row), QStringLiteral("быстрое сообщение"));
}

QCoro::Task<> ChatScreenState::runQuick(int row)
{
    QPointer<ChatScreenState> self(this);
    QPointer<ChatController> controller(_controller);
    try {
        if (controller) {
            // The coroutine carries only the row number, so the message is looked up again here;
            // if the row has none, nothing is sent and the flag simply goes down.
            if (const auto message = controller->quickMessages()->at(row))
                co_await controller->sendQuick(*message);
        }
    } catch (...) {
        if (self)
            self->setSending(false);
        throw;
    }
    if (self)
        self->setSending(false);
}

void ChatScreenState::addFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!path.isEmpty())
            paths << path;
    }
    appendFiles(paths);
}

void ChatScreenState::removePending(int index)
{
    // With two files waiting only 0 and 1 pass; `removeAt` needs a valid index, and -1 or 2 is
    // ignored without a signal.
    if (index < 0 || index >= _pending.size())
        return;
    _pending.removeAt(index);
    emit pendingChanged();
}

void ChatScreenState::paste()
{
    startDetached(pasteFromClipboard(), QStringLiteral("вставка из буфера"));
}

QCoro::Task<> ChatScreenState::pasteFromClipboard()
{
    QPointer<ChatScreenState> self(this);
    try {
        const ClipboardContent content = readClipboard();
        // Copied files win: when there are some, an image on the same clipboard is not looked at.
        // Nothing has been awaited yet, so `this` needs no check here, unlike after the save
        // below.
        if (!content.files.isEmpty()) {
            appendFiles(content.files);
            co_return;
        }
        if (content.image.isEmpty())
            co_return;
        const std::optional<QString> path = co_await saveClipboardImage(content.image);
        if (path && self)
            self->appendFiles({*path});
    } catch (...) {
        // Kept for the diagnostics screen: the cashier sees only the brief notice.
        Diagnostics::recordCurrent();
        if (self)
            self->showNotice(QStringLiteral("Не удалось вставить картинку из буфера"));
    }
}

void ChatScreenState::dragEntered()
{
    setDragging(true);
}

void ChatScreenState::dragLeft()
{
    setDragging(false);
}

void ChatScreenState::dropFiles(const QList<QUrl> &urls)
{
    // A drop ends the drag by itself, without counting on a separate `dragLeft`.
    setDragging(false);
    addFiles(urls);
}

void ChatScreenState::scrolled(double distanceToOldestEnd)
{
    // At a distance of 250 nothing happens; at 199 the call goes on, since the margin is 200.
    if (!_controller || distanceToOldestEnd >= olderPageMargin)
        return;
    // The feed shows more of what is stored first; the server is asked for what is older still.
    _controller->wantOlder();
    // Scrolling calls this many times in a row; the check for a load under way keeps those calls
    // from starting more loads.
    if (_controller->hasMore() && !_controller->loadingOlder())
        startDetached(_controller->loadOlder(), QStringLiteral("старые сообщения"));
}

void ChatScreenState::typed(const QString &text)
{
    // A field that has just become empty does not count as typing.
    if (_controller && !text.isEmpty())
        _controller->noteTyping();
}

void ChatScreenState::setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    emit sendingChanged();
}

void ChatScreenState::setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    emit draggingChanged();
}

void ChatScreenState::appendFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    _pending << paths;
    emit pendingChanged();
}

void ChatScreenState::historyShown(int entries)
{
    // How long the cashier waited for the history, for support and the start-up figures.
    AppLog::info(QStringLiteral("ui"),
                 QStringLiteral("чат: переписка на экране, записей %1").arg(entries));
}

void ChatScreenState::showNotice(const QString &text)
{
    _notice.show(text);
}

/*
 * Ties the chat screen's models, draft, search and synchronisation to the repository and the push
 * connection. Stored tickets and quick messages flow in through watches set up by start, and a
 * ticket change then points the feed at the open ticket. Outgoing text takes one path: send or
 * sendQuick raises the sending flag, and deliver passes the message to the repository and lowers
 * the flag. Work that waits runs detached, so coroutines hold a guarded pointer and check it
 * before touching the object afterwards.
 */
#include "features/chat/presentation/ChatScreenController.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatController.h"
#include "features/chat/presentation/ComposerDraft.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/presentation/panel/ChatSessionFacts.h"
#include "features/chat/presentation/panel/QuickMessageListModel.h"
#include "features/chat/presentation/panel/TicketListModel.h"
#include "features/chat/presentation/search/SearchController.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "platform/ClipboardImages.h"

// The search gets functions instead of values, so whether more history exists is asked at the
// moment it needs to know. They use _sync when called, not while the members are being set up.
ChatScreenController::ChatScreenController(RepositoryAccess repository, ChatDatabase &database,
                                           ChatRealtimeSession &realtime,
                                           FailureRecorder recordFailure, QObject *parent)
    : QObject(parent)
    , _repository(std::move(repository))
    , _recordFailure(std::move(recordFailure))
    , _database(&database)
    , _realtime(&realtime)
    , _sync(new ChatController(_repository, this))
    , _feed(new MessageFeedModel(this))
    , _tickets(new TicketListModel(this))
    , _quickMessages(new QuickMessageListModel(this))
    , _draft(new ComposerDraft(database, this))
    , _session(new ChatSessionFacts(this))
    , _search(new SearchController(
          database, [this] { return _sync->hasMore(); }, [this] { return _sync->loadOlder(); },
          this))
{
    connect(_search, &SearchController::opened, this, &ChatScreenController::openResult);
    // Messages without a ticket belong to this feed too, which is why openResult looks for a
    // result with an empty ticket id right here.
    _feed->setIncludeUnticketed(true);
    connect(_tickets, &TicketListModel::changed, this, &ChatScreenController::showOpenTicket);
    // The off-hours notice is judged again whenever the conversation changes.
    connect(_feed, &MessageFeedModel::countChanged, _session, &ChatSessionFacts::recheck);

    // The push connection follows the open ticket whether or not the chat is on screen.
    connect(_tickets, &TicketListModel::openTicketChanged, &realtime, &ChatRealtimeSession::follow);
    connect(&realtime, &ChatRealtimeSession::statusChanged, this,
            &ChatScreenController::setRealtimeStatus);
    connect(&realtime, &ChatRealtimeSession::supportTypingChanged, this,
            &ChatScreenController::setSupportTyping);
    // The connections above bring only later signals; what the session already knows is copied
    // once, or the screen would show its defaults until the next change.
    _realtimeStatus = realtime.status();
    _supportTyping = realtime.supportTyping();
}

void ChatScreenController::start()
{
    // The tickets are read first: the feed waits for them to know which conversation it shows.
    ChatRepository &repository = _repository();
    _ticketsWatch = repository.watchTickets().observe(
        this, [this](const std::vector<LocalTicket> &tickets) { _tickets->setTickets(tickets); },
        [this](const AppException &error) {
            _tickets->setFailed();
            AppLog::warn(QStringLiteral("ui"),
                         QStringLiteral("Список обращений не прочитан: ") + error.message());
        });
    _quickWatch = repository.watchQuickMessages().observe(
        this, [this](const std::vector<QuickMessage> &messages) {
            _quickMessages->setMessages(messages);
        });
    // Started after both watches are set up, so what the sync stores finds them already observing.
    _sync->start();
}

// The terminal id outlives the session. Signing out and back in on terminal A keeps the draft as
// it is, while A, sign-out, then B reloads it; the very first session has no earlier id and
// reloads nothing.
void ChatScreenController::setSession(std::optional<Session> session)
{
    // The draft lives in the store, which belongs to the terminal: what waits goes there before
    // the session ends, and another terminal's store has a draft of its own.
    if (!session)
        _draft->flush();
    else if (_terminalId && *_terminalId != session->id)
        _draft->reload();
    // The id is copied before the session is moved away in the next step.
    if (session)
        _terminalId = session->id;
    _session->setSession(std::move(session));
}

void ChatScreenController::send()
{
    // Text and files are copied out before the draft is cleared below. Text of spaces alone counts
    // as empty, but files without text are enough to send.
    const QString text = _draft->text().trimmed();
    const QStringList files = _draft->files();
    if (_sending || (text.isEmpty() && files.isEmpty()))
        return;
    // Raised before the task starts, so a second press is turned away by the check above until
    // deliver lowers the flag.
    setSending(true);
    _draft->clear();
    // What the cashier sends shows at the bottom: a feed opened further back returns there.
    if (!_feed->atNewest())
        _feed->showNewest();
    startDetached(deliver(text, files, std::nullopt), QStringLiteral("отправка сообщения"));
}

// The draft is left alone, so a half-written message survives a quick one. A row the list does not
// have gives no message and nothing is sent.
void ChatScreenController::sendQuick(int row)
{
    const std::optional<QuickMessage> message = _quickMessages->at(row);
    if (_sending || !message)
        return;
    setSending(true);
    if (!_feed->atNewest())
        _feed->showNewest();
    startDetached(deliver(message->body.trimmed(), {}, message->code),
                  QStringLiteral("быстрое сообщение"));
}

// The flag falls on success and on failure alike, since otherwise no further message could be
// sent. The exception is raised again for whoever started the task. The arguments are taken by
// value because the coroutine may outlive the caller's variables.
QCoro::Task<> ChatScreenController::deliver(QString text, QStringList files,
                                            std::optional<QString> quickCode)
{
    QPointer<ChatScreenController> self(this);
    try {
        co_await _repository().send(std::move(text), std::move(files), std::move(quickCode));
    } catch (...) {
        if (self)
            self->setSending(false);
        throw;
    }
    if (self)
        self->setSending(false);
}

void ChatScreenController::addFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // Addresses that are not local files, such as a picture dragged from a web page, give an
        // empty path and are skipped.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!path.isEmpty())
            paths << path;
    }
    _draft->addFiles(paths);
}

void ChatScreenController::removePending(int index)
{
    _draft->removeFile(index);
}

void ChatScreenController::paste()
{
    startDetached(pasteFromClipboard(), QStringLiteral("вставка из буфера"));
}

QCoro::Task<> ChatScreenController::pasteFromClipboard()
{
    QPointer<ChatScreenController> self(this);
    // Copied into the coroutine, so a failure is still recorded when the screen has gone during
    // the wait.
    const FailureRecorder recordFailure = _recordFailure;
    try {
        const ClipboardContent content = readClipboard();
        // Files win over an image when the clipboard offers both, and they need no saving, so this
        // branch ends without a wait.
        if (!content.files.isEmpty()) {
            _draft->addFiles(content.files);
            co_return;
        }
        if (content.image.isEmpty())
            co_return;
        const std::optional<QString> path = co_await saveClipboardImage(content.image);
        // No path adds nothing to the draft, and neither does a screen that closed while the image
        // was being saved.
        if (path && self)
            self->_draft->addFiles({*path});
    } catch (...) {
        // Kept for the diagnostics screen: the cashier sees only the brief notice.
        if (recordFailure)
            recordFailure();
        if (self)
            self->show(QStringLiteral("Не удалось вставить картинку из буфера"));
    }
}

void ChatScreenController::dragEntered()
{
    setDragging(true);
}

void ChatScreenController::dragLeft()
{
    setDragging(false);
}

void ChatScreenController::dropFiles(const QList<QUrl> &urls)
{
    // Reset here as well as in dragLeft, so the highlight ends with the drop itself.
    setDragging(false);
    addFiles(urls);
}

void ChatScreenController::scrolled(double distanceToOldestEnd)
{
    if (distanceToOldestEnd >= MessageFeedModel::olderPageMargin)
        return;
    // The feed shows more of what is stored first; the server is asked for what is older still.
    _feed->showOlder();
    // Scrolling can call this many times near the end; the check avoids starting a task that
    // loadOlder would end at once anyway.
    if (_sync->hasMore() && !_sync->loadingOlder())
        startDetached(_sync->loadOlder(), QStringLiteral("старые сообщения"));
}

void ChatScreenController::openResult(const QString &messageId, const QString &ticketId)
{
    // A result of the conversation on screen is shown in place; one of another ticket is passed on
    // with the ticket's details through ticketThreadAsked.
    if (ticketId.isEmpty() || ticketId == _feed->ticketId()) {
        _feed->showAround(messageId);
        return;
    }
    // The id goes in first, so a ticket missing from the list is still asked for, just without
    // number, subject and resolution. Absent subjects and resolutions become empty strings.
    QVariantMap ticket{{QStringLiteral("id"), ticketId}};
    for (const LocalTicket &row : _tickets->tickets()) {
        if (row.id == ticketId) {
            ticket.insert(QStringLiteral("number"), row.number);
            ticket.insert(QStringLiteral("subject"), row.subject.value_or(QString()));
            ticket.insert(QStringLiteral("resolution"), row.resolution.value_or(QString()));
        }
    }
    emit ticketThreadAsked(ticket, messageId);
}

void ChatScreenController::typed(const QString &text)
{
    // Emptying the field, as happens when a message is sent, does not count as typing.
    if (_realtime && !text.isEmpty())
        _realtime->whisperTyping();
}

void ChatScreenController::showChat()
{
    emit showChatRequested();
    _sync->startRefresh();
}

// Shares its signal with setSupportTyping, so a listener has to read both values. An unchanged
// status emits nothing.
void ChatScreenController::setRealtimeStatus(RealtimeStatus status)
{
    if (_realtimeStatus == status)
        return;
    _realtimeStatus = status;
    emit realtimeChanged();
}

void ChatScreenController::setSupportTyping(bool typing)
{
    if (_supportTyping == typing)
        return;
    _supportTyping = typing;
    emit realtimeChanged();
}

void ChatScreenController::setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    emit sendingChanged();
}

void ChatScreenController::setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    emit draggingChanged();
}

// Runs on each change the ticket list reports, not only the first. The ticket id is set before the
// source, so the feed's first read already concerns the right conversation.
void ChatScreenController::showOpenTicket()
{
    _feed->setTicketId(_tickets->openTicketId());
    // The feed reads once the tickets are known: before, it could only show the messages of no
    // ticket, and the open ticket's would follow a read later.
    _feed->setSource(_database);
}

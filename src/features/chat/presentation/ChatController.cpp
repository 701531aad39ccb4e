#include "features/chat/presentation/ChatController.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/FeedReads.h"

#include <QPointer>

ChatController::ChatController(RepositoryAccess repository, QObject *parent)
    : QObject(parent)
    , _repository(std::move(repository))
    , _tickets(new TicketListModel(this))
    , _quickMessages(new QuickMessageListModel(this))
{
    connect(_tickets, &TicketListModel::changed, this, &ChatController::followOpenTicket);
}

ChatController::~ChatController() = default;

void ChatController::start()
{
    rewatch();
    startRefresh();
}

void ChatController::rewatch()
{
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
    emit feedSourceChanged();
}

void ChatController::reopenMessages()
{
    setMessagesState(ListState::Loading);
    emit feedSourceChanged();
}

WatchSubscription ChatController::watchFeed(QObject *context, ChangeWatch::OnChanges onChanges,
                                            ChangeWatch::OnError onError)
{
    return _repository().database().watchChanges(ChatTable::messages | ChatTable::attachments,
                                                 context, std::move(onChanges), std::move(onError),
                                                 ChangeWatch::From::nextWrite);
}

QFuture<FeedRows> ChatController::readFeedWindow(FeedFilter filter, int count)
{
    return _repository().database().run([filter = std::move(filter), count](ChatStore &store) {
        FeedRows rows;
        rows.messages = FeedReads::window(store, filter, count);
        QSet<QString> ids;
        for (const LocalMessage &message : rows.messages)
            ids.insert(message.id);
        rows.attachments = FeedReads::attachmentsOf(store, ids);
        return rows;
    });
}

QFuture<FeedRows> ChatController::readFeedMessages(QSet<QString> ids)
{
    return _repository().database().run([ids = std::move(ids)](ChatStore &store) {
        return FeedRows{FeedReads::messagesWithIds(store, ids),
                        FeedReads::attachmentsOf(store, ids)};
    });
}

void ChatController::noteFeedRead(const QString &error)
{
    if (!error.isEmpty())
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Переписка не прочитана: ") + error);
    setMessagesState(error.isEmpty() ? ListState::Ready : ListState::Failed);
}

void ChatController::wantOlder()
{
    emit olderWanted();
}

void ChatController::setMessagesState(ListState state)
{
    if (_messagesState == state)
        return;
    _messagesState = state;
    emit messagesStateChanged();
}

void ChatController::setState(State state, QString error)
{
    if (_state == state && _errorMessage == error)
        return;
    _state = state;
    _errorMessage = std::move(error);
    emit stateChanged();
}

QCoro::Task<> ChatController::refresh()
{
    QPointer<ChatController> self(this);
    setState(State::Loading);
    std::optional<QString> failure;
    try {
        co_await _sync();
    } catch (const AppException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = AppException::requestFailedText;
    }
    if (!self)
        co_return;
    if (failure)
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Синхронизация чата: ") + *failure);
    // Two refreshes may overlap: the one that finishes last decides.
    if (failure)
        setState(State::Failed, *failure);
    else
        setState(State::Done);
}

QCoro::Task<> ChatController::_sync()
{
    // The screen (and this controller with it) can go while a step waits.
    QPointer<ChatController> self(this);
    co_await _repository().sync();
    if (!self)
        co_return;
    co_await _repository().syncQuickMessages();
    if (!self)
        co_return;
    co_await _repository().flushQueue();
    if (!self)
        co_return;
    co_await _repository().markRead();
}

QCoro::Task<> ChatController::send(QString text, QStringList files)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && files.isEmpty())
        co_return;
    co_await _repository().send(trimmed, files);
}

QCoro::Task<> ChatController::sendQuick(QuickMessage message)
{
    co_await _repository().send(message.body.trimmed(), {}, message.code);
}

QCoro::Task<> ChatController::retry()
{
    co_await _repository().flushQueue();
}

QCoro::Task<> ChatController::discard(QString messageId)
{
    co_await _repository().discard(messageId);
}

QCoro::Task<> ChatController::loadOlder()
{
    if (_loadingOlder || !_hasMore)
        co_return;
    _loadingOlder = true;
    QPointer<ChatController> self(this);
    try {
        const bool more = co_await _repository().loadOlder();
        if (self) {
            _hasMore = more;
            _loadingOlder = false;
        }
    } catch (...) {
        if (self)
            _loadingOlder = false;
        throw;
    }
}

void ChatController::startRefresh()
{
    startDetached(refresh(), QStringLiteral("обновление чата"));
}

void ChatController::startRetry()
{
    startDetached(retry(), QStringLiteral("повтор отправки"));
}

void ChatController::startDiscard(const QString &messageId)
{
    startDetached(discard(messageId), QStringLiteral("удаление из ленты"));
}

void ChatController::setRealtimeStatus(RealtimeStatus status)
{
    if (_realtimeStatus == status)
        return;
    _realtimeStatus = status;
    emit realtimeChanged();
}

void ChatController::setSupportTyping(bool typing)
{
    if (_supportTyping == typing)
        return;
    _supportTyping = typing;
    emit realtimeChanged();
}

void ChatController::followOpenTicket()
{
    // Before the first list is read, "no open ticket" is not known yet: the channel stays as it is.
    if (!_tickets->loaded())
        return;
    const QString ticketId = _tickets->openTicketId();
    if (_followedTicketId == ticketId)
        return;
    _followedTicketId = ticketId;
    emit followedTicketChanged();
    emit ticketFollowRequested(ticketId);
}

void ChatController::noteTyping()
{
    emit typingWhisperRequested();
}

void ChatController::requestShowChat()
{
    emit showChatRequested();
    startRefresh();
}

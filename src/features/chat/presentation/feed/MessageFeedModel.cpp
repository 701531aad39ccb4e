#include "features/chat/presentation/feed/MessageFeedModel.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/presentation/common/FeedTexts.h"
#include "features/chat/presentation/feed/FeedEntryRow.h"
#include "features/chat/presentation/feed/FeedSource.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/DatabaseError.h"

#include <QCoroFuture>

namespace {

/// Any message may differ: the window is read again.
const ChatChanges readWhole{ChatTable::messages, true, {}};

} // namespace

MessageFeedModel::MessageFeedModel(QObject *parent)
    : KeyedListModel(parent)
{
    _highlight.setSingleShot(true);
    _highlight.setInterval(highlightMs);
    connect(&_highlight, &QTimer::timeout, this, [this] { setHighlightedId({}); });
}

int MessageFeedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageFeedModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const Row &row = _rows[size_t(index.row())];
    const LocalMessage &message = row.entry.message;
    switch (role) {
    case KindRole:
        return row.kindName();
    case KeyRole:
        return row.key;
    case DayTextRole:
        return row.dayText();
    case MessageIdRole:
        return message.id;
    case BodyRole:
        return message.body.value_or(QString());
    case BodyHtmlRole:
        return FeedTexts::linkedHtml(message.body.value_or(QString()));
    case AuthorNameRole:
        return message.authorName.value_or(QString());
    case MineRole:
        return message.authorKind == QLatin1String("terminal");
    case TimeTextRole:
        return row.timeText();
    case DeletedRole:
        return message.deleted;
    case StatusRole:
        return messageStatusName(message.status);
    case AttachmentsRole:
        return row.attachmentValues();
    case SpokenTextRole:
        return row.spokenText();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageFeedModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "entryKey"},
            {DayTextRole, "dayText"},
            {MessageIdRole, "messageId"},
            {BodyRole, "body"},
            {BodyHtmlRole, "bodyHtml"},
            {AuthorNameRole, "authorName"},
            {MineRole, "mine"},
            {TimeTextRole, "timeText"},
            {DeletedRole, "deleted"},
            {StatusRole, "status"},
            {AttachmentsRole, "attachments"},
            {SpokenTextRole, "spokenText"}};
}

int MessageFeedModel::stepMessage(int row, int step) const
{
    return nextBubble(_rows, row, step);
}

bool MessageFeedModel::isWebLink(const QString &url) const
{
    return FeedTexts::isWebLink(url);
}

void MessageFeedModel::setSource(ChatDatabase *database)
{
    if (_database == database)
        return;
    _database = database;
    resubscribe();
}

void MessageFeedModel::reopen()
{
    setState(State::Loading);
    resubscribe();
}

void MessageFeedModel::setTicketId(const QString &ticketId)
{
    if (_ticketId == ticketId)
        return;
    _ticketId = ticketId;
    emit filterChanged();
    resubscribe();
}

void MessageFeedModel::setIncludeUnticketed(bool include)
{
    if (_includeUnticketed == include)
        return;
    _includeUnticketed = include;
    emit filterChanged();
    resubscribe();
}

void MessageFeedModel::resubscribe()
{
    _watch.cancel();
    ++_round;
    _pending = ChatChanges();
    _reading = false;
    _growing = false;
    _limit = windowSize;
    _anchorId.reset();
    _growingNewer = false;
    _positionAt.clear();
    setNewerEdge(std::nullopt);
    if (!_database) {
        _window.clear();
        _attachments.clear();
        _edge.reset();
        _complete = true;
        rebuild();
        return;
    }
    // Watched first, read next: the store runs both in that order, so a write lands either before
    // the read, which sees it, or after it, and its change follows.
    _watch = FeedSource::watch(
        *_database, this, [this](const ChatChanges &changes) { changed(changes); },
        [this](const AppException &error) { noteRead(error.message()); });
    changed(readWhole);
}

void MessageFeedModel::changed(const ChatChanges &changes)
{
    _pending |= changes;
    if (!_reading)
        startDetached(readPending(), QStringLiteral("чтение ленты"));
}

QCoro::Task<> MessageFeedModel::readPending()
{
    QPointer<MessageFeedModel> self(this);
    const quint64 round = _round;
    // Busy before the first read is asked for: a read may finish before its result is awaited,
    // and a change arriving meanwhile must wait for this loop, not be left for a reader that
    // never comes.
    _reading = true;
    QString error;
    while (_database && !_pending.empty() && error.isEmpty()) {
        const ChatChanges changes = std::exchange(_pending, ChatChanges());
        if (!changes.everyMessage && changes.messageIds.isEmpty())
            continue;
        try {
            if (changes.everyMessage && _anchorId) {
                // One more on each side: the neighbours decide the separators at the edges and
                // whether the window reaches either end.
                const QString anchor = *_anchorId;
                const int older = _older;
                const int newer = _newer;
                FeedAround around =
                    co_await FeedSource::around(*_database, filter(), anchor, older + 1, newer + 1);
                if (!self || round != _round)
                    co_return;
                // Asked for another window meanwhile: its read is pending.
                if (_anchorId == anchor)
                    applyAround(std::move(around), older, newer);
            } else if (changes.everyMessage) {
                // One more than the window: the message just older than it decides the first
                // separator.
                const int limit = _limit;
                FeedRows rows = co_await FeedSource::window(*_database, filter(), limit + 1);
                if (!self || round != _round)
                    co_return;
                if (!_anchorId)
                    applyWindow(std::move(rows), limit);
            } else {
                FeedRows rows = co_await FeedSource::messages(*_database, changes.messageIds);
                if (!self || round != _round)
                    co_return;
                applyChanged(changes.messageIds, std::move(rows));
            }
        } catch (const AppException &e) {
            error = e.message();
        } catch (...) {
            error = DatabaseError(QStringLiteral("Ошибка базы данных чата")).message();
        }
        // A read of a dropped watch is ignored: the new watch has its own.
        if (!self || round != _round)
            co_return;
        // After a failure the screen offers to try again, which watches anew.
        noteRead(error);
    }
    _reading = false;
}

void MessageFeedModel::applyWindow(FeedRows rows, int limit)
{
    std::vector<LocalMessage> &messages = rows.messages;
    _complete = int(messages.size()) <= limit;
    _edge.reset();
    if (!_complete) {
        _edge = std::move(messages.front());
        messages.erase(messages.begin());
    }
    _window = std::move(messages);
    _attachments = groupAttachments(rows.attachments);
    _growing = false;
    rebuild();
}

void MessageFeedModel::applyAround(FeedAround around, int older, int newer)
{
    if (around.anchorAt < 0) {
        // Not stored (or not in this feed): the newest, as usual.
        _anchorId.reset();
        _positionAt.clear();
        setNewerEdge(std::nullopt);
        _pending |= readWhole;
        return;
    }
    std::vector<LocalMessage> &messages = around.rows.messages;
    int anchorAt = around.anchorAt;
    _complete = anchorAt <= older;
    _edge.reset();
    if (!_complete) {
        _edge = std::move(messages.front());
        messages.erase(messages.begin());
        --anchorAt;
    }
    std::optional<LocalMessage> newerEdge;
    if (int(messages.size()) - anchorAt - 1 > newer) {
        newerEdge = std::move(messages.back());
        messages.pop_back();
    }
    _window = std::move(messages);
    _attachments = groupAttachments(around.rows.attachments);
    _growing = false;
    _growingNewer = false;
    if (!newerEdge) {
        // It reaches the newest: from here on it is the usual window, as long as it is now.
        _anchorId.reset();
        _limit = std::max(windowSize, int(_window.size()));
    }
    setNewerEdge(std::move(newerEdge));
    rebuild();
    if (!_positionAt.isEmpty()) {
        const QString at = std::exchange(_positionAt, QString());
        emit positioned(at);
        _highlight.start();
    }
}

void MessageFeedModel::setNewerEdge(std::optional<LocalMessage> edge)
{
    const bool was = atNewest();
    _newerEdge = std::move(edge);
    if (was != atNewest())
        emit atNewestChanged();
}

void MessageFeedModel::setHighlightedId(const QString &id)
{
    if (_highlightedId == id)
        return;
    _highlightedId = id;
    emit highlightedIdChanged();
}

void MessageFeedModel::applyChanged(const QSet<QString> &ids, FeedRows rows)
{
    if ((_edge && ids.contains(_edge->id)) || (_newerEdge && ids.contains(_newerEdge->id))) {
        // The window's neighbour changed or went: read the window again, bounded as it is.
        _pending |= readWhole;
        return;
    }
    std::erase_if(_window,
                  [&ids](const LocalMessage &message) { return ids.contains(message.id); });
    for (const QString &id : ids)
        _attachments.remove(id);
    for (LocalMessage &message : rows.messages) {
        // Beyond either end of the window: it shows once the window grows that far.
        if (!visible(message) || (_edge && feedBefore(message, *_edge)) ||
            (_newerEdge && feedBefore(*_newerEdge, message)))
            continue;
        const auto at = std::upper_bound(_window.begin(), _window.end(), message, feedBefore);
        _window.insert(at, std::move(message));
    }
    for (LocalAttachment &attachment : rows.attachments)
        _attachments[attachment.messageId].push_back(std::move(attachment));
    _limit = std::max(_limit, int(_window.size()));
    trimFollowed();
    rebuild();
}

void MessageFeedModel::setFollowing(bool following)
{
    if (_following == following)
        return;
    _following = following;
    emit followingChanged();
    if (trimFollowed())
        rebuild();
}

bool MessageFeedModel::trimFollowed()
{
    if (!_following || _anchorId || _growing || int(_window.size()) <= windowSize + pageSize)
        return false;
    const auto dropped = std::ptrdiff_t(_window.size()) - windowSize;
    for (auto message = _window.begin(); message != _window.begin() + dropped; ++message)
        _attachments.remove(message->id);
    // The newest of those that go is the window's neighbour now: it decides the first separator,
    // and scrolling up reads the history from there again.
    _edge = std::move(_window[size_t(dropped - 1)]);
    _window.erase(_window.begin(), _window.begin() + dropped);
    _complete = false;
    _limit = windowSize;
    return true;
}

void MessageFeedModel::showOlder()
{
    // Once per page: a burst of scroll events while the longer window is read asks for nothing
    // more. The page counts from what the window holds, which rows gone from it may have made
    // fewer than it was read with. While a window opened at a message replaces the rows, the view
    // passes either end before it is put at that message: that is not the cashier scrolling.
    if (!_database || _complete || _growing || !_positionAt.isEmpty())
        return;
    _growing = true;
    if (_anchorId)
        _older += pageSize;
    else
        _limit = int(_window.size()) + pageSize;
    changed(readWhole);
}

void MessageFeedModel::showNewer()
{
    if (!_database || !_anchorId || atNewest() || _growingNewer || !_positionAt.isEmpty())
        return;
    _growingNewer = true;
    _newer += pageSize;
    changed(readWhole);
}

void MessageFeedModel::showAround(const QString &messageId)
{
    if (!_database || messageId.isEmpty())
        return;
    _anchorId = messageId;
    _older = aroundSize;
    _newer = aroundSize;
    _growing = false;
    _growingNewer = false;
    _positionAt = messageId;
    _highlight.stop();
    setHighlightedId(messageId);
    changed(readWhole);
}

void MessageFeedModel::showNewest()
{
    _anchorId.reset();
    _positionAt.clear();
    _limit = windowSize;
    _growing = false;
    _growingNewer = false;
    setNewerEdge(std::nullopt);
    setHighlightedId({});
    emit returnedToNewest();
    if (_database)
        changed(readWhole);
}

int MessageFeedModel::rowOf(const QString &messageId) const
{
    return rowOfKey(_rows, messageId);
}

void MessageFeedModel::noteRead(const QString &error)
{
    if (!error.isEmpty())
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Переписка не прочитана: ") + error);
    setState(error.isEmpty() ? State::Ready : State::Failed);
}

void MessageFeedModel::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged();
}

void MessageFeedModel::rebuild()
{
    show(_window, _attachments, _edge ? &*_edge : nullptr);
}

bool MessageFeedModel::visible(const LocalMessage &message) const
{
    return filter().passes(message);
}

void MessageFeedModel::show(const std::vector<LocalMessage> &messages,
                            const AttachmentGroups &attachments, const LocalMessage *edge)
{
    std::vector<const LocalMessage *> shown;
    shown.reserve(messages.size() + 1);
    if (edge)
        shown.push_back(edge);
    for (const LocalMessage &message : messages) {
        if (visible(message))
            shown.push_back(&message);
    }
    std::vector<Row> next = feedEntryRows(shown, edge != nullptr, attachments);

    const int before = count();
    applyRows(
        _rows, std::move(next), [](const Row &row) { return row.key; },
        [](const Row &a, const Row &b) { return a == b; });
    if (count() != before)
        emit countChanged();
}

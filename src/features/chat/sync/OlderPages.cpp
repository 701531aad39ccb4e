#include "features/chat/sync/OlderPages.h"

#include "features/chat/api/SequenceNumber.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroFuture>
#include <algorithm>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

/// Where paging back stands: the lowest stored sequence number and the store's revision.
struct Bounds
{
    std::optional<qint64> lowest;
    quint64 revision = 0;
};

/// A page as stored: the failure that ended it and the store's revision afterwards; or stale,
/// when the store had changed since the page was asked for and nothing was written.
struct Stored
{
    bool stale = false;
    std::exception_ptr failure;
    quint64 revision = 0;
};

} // namespace

OlderPages::OlderPages(ChatDatabase &database, ChatApi &api, QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _api(api)
{}

void OlderPages::stillHere(const QPointer<OlderPages> &self)
{
    if (!self || !self->_database)
        throw std::runtime_error("chat sync closed");
}

QCoro::Task<std::optional<bool>> OlderPages::loadNext()
{
    QPointer<OlderPages> self(this);
    const std::optional<bool> taken = co_await takeAhead();
    stillHere(self);
    if (taken)
        co_return taken;

    auto boundsJob = _database->run([](ChatStore &store) {
        return Bounds{MessageRows::firstServerSeq(store), store.revision()};
    });
    const Bounds bounds = co_await boundsJob;
    stillHere(self);
    if (!bounds.lowest) {
        _ahead.reset();
        co_return std::nullopt;
    }
    Page page = co_await ask(_api, *bounds.lowest);
    stillHere(self);
    co_return co_await store(std::move(page), *bounds.lowest, std::nullopt);
}

QCoro::Task<OlderPages::Page> OlderPages::ask(ChatApi &api, qint64 before)
{
    // `api` is used before the first wait only: a page ahead may outlive whoever asked for it.
    const nlohmann::ordered_json answer = co_await api.olderMessages(before);
    co_return keepAboveTheGap(answer, ServerObjects::messages(answer));
}

OlderPages::Page OlderPages::keepAboveTheGap(const nlohmann::ordered_json &list, Page page)
{
    if (!page.failure || !list.is_array())
        return page;
    // The lowest stored number is where paging back goes on, so storing a message below one that
    // could not be read would skip that one and any after it for good (a page in ascending order
    // with a bad object in its middle). Only the messages above every unread one are kept; the
    // rest come with the page asked for again once the server mends it.
    std::optional<qint64> gap;
    for (std::size_t index = page.messages.size(); index < list.size(); ++index) {
        std::optional<qint64> seq;
        try {
            seq = sequenceNumber(list[index], "server_seq", QStringLiteral("server_seq"));
        } catch (...) {
        }
        if (!seq) {
            // Where it stands is unknown: nothing of the page is safe to keep.
            page.messages.clear();
            return page;
        }
        gap = std::max(gap.value_or(*seq), *seq);
    }
    std::erase_if(page.messages, [&](const ServerMessage &message) {
        const std::optional<qint64> seq = message.row.serverSeq.value();
        return seq && gap && *seq < *gap;
    });
    return page;
}

QCoro::Task<std::optional<bool>> OlderPages::takeAhead()
{
    QPointer<OlderPages> self(this);
    // Taken out in any case: a page ahead is used once at most, and one that cannot be used is
    // left to run out unread.
    std::optional<Ahead> ahead = std::exchange(_ahead, std::nullopt);
    if (!ahead || !ahead->revision || Clock::now() - ahead->askedAt > _lifetime)
        co_return std::nullopt;
    std::optional<Page> page;
    try {
        page = co_await ahead->answer;
    } catch (...) {
        // The API client logged the failure; whatever it was may have passed, so the page is
        // asked for again as if it had never been asked for.
    }
    stillHere(self);
    if (!page)
        co_return std::nullopt;
    const Unchanged unchanged{ahead->before, *ahead->revision};
    co_return co_await store(std::move(*page), ahead->before, unchanged);
}

QCoro::Task<std::optional<bool>> OlderPages::store(Page page, qint64 before,
                                                   std::optional<Unchanged> unchanged)
{
    QPointer<OlderPages> self(this);
    const bool any = !page.messages.empty() || page.failure;
    const quint64 number = ++_asked;
    if (any && !page.failure) {
        // Once this page is stored, the lowest stored sequence number is the lower of the two.
        qint64 next = before;
        for (const ServerMessage &message : page.messages) {
            if (const std::optional<qint64> seq = message.row.serverSeq.value())
                next = std::min(next, *seq);
        }
        _ahead = Ahead{number, next, std::nullopt, Clock::now(), ask(_api, next)};
    }
    // The check and the write are one job, so nothing can come between them.
    auto saveJob = _database->run([list = std::move(page), unchanged](ChatStore &store) {
        Stored stored;
        if (unchanged && (MessageRows::firstServerSeq(store) != unchanged->lowest ||
                          store.revision() != unchanged->revision)) {
            stored.stale = true;
            return stored;
        }
        stored.failure = ServerSaver::storeDecoded(store, list);
        stored.revision = store.revision();
        return stored;
    });
    const Stored stored = co_await saveJob;
    stillHere(self);
    const bool mine = _ahead && _ahead->number == number;
    if (stored.stale || stored.failure) {
        if (mine)
            _ahead.reset();
        if (stored.failure)
            ServerSaver::raise(stored.failure);
        co_return std::nullopt;
    }
    if (mine)
        _ahead->revision = stored.revision;
    co_return any;
}

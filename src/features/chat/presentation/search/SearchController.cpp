/*
 * Runs a debounced text search over the stored history and publishes the hits with the state flags
 * around them. Each edit restarts the timer, whose timeout starts the search coroutine; loading
 * older history ends in the same coroutine. A round counter shared by edits and searches decides
 * whose answer counts, so a late answer to an earlier text is dropped.
 */
#include "features/chat/presentation/search/SearchController.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/domain/SearchTerms.h"
#include "features/chat/presentation/search/SearchResultsModel.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/SearchRows.h"

#include <QCoroFuture>

namespace {

struct Found
{
    SearchResult result;
    /// The lowest stored sequence number: 1 means the store begins where the conversation does.
    std::optional<qint64> firstSeq;
};

} // namespace

SearchController::SearchController(ChatDatabase &database, MoreOnServer moreOnServer,
                                   LoadOlder loadOlder, QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _moreOnServer(std::move(moreOnServer))
    , _loadOlder(std::move(loadOlder))
    , _results(new SearchResultsModel(this))
{
    _debounce.setSingleShot(true);
    _debounce.setInterval(debounceMs);
    connect(&_debounce, &QTimer::timeout, this,
            [this] { startDetached(search(), QStringLiteral("поиск")); });
}

void SearchController::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    emit queryChanged();
    // Outdates a search already running for the previous text, so its answer cannot appear during
    // the debounce wait.
    ++_round;
    _searching = true;
    _nothingFound = false;
    emit stateChanged();
    _debounce.start();
}

QCoro::Task<> SearchController::search()
{
    // A direct call already searches the current text, so a pending timeout would only repeat it.
    _debounce.stop();
    QPointer<SearchController> self(this);
    const quint64 round = ++_round;
    const std::vector<SearchTerms::Phrase> phrases = SearchTerms::parse(_query);
    const QString expression = SearchTerms::matchExpression(phrases);
    const QStringList words = SearchTerms::allWords(phrases);
    // Text that yields no expression clears the results at once and does not count as nothing
    // found. The round has already moved on, so an earlier search cannot refill the list.
    if (!_database || expression.isEmpty()) {
        _results->show({}, {}, QDateTime::currentDateTime());
        _searching = false;
        _nothingFound = false;
        _notAllStored = false;
        emit stateChanged();
        co_return;
    }
    _searching = true;
    emit stateChanged();
    // Named before it is awaited: g++ 12 destroys a capturing lambda written inside co_await twice.
    auto job = [expression](ChatStore &store) {
        return Found{SearchRows::find(store, expression, resultLimit),
                     MessageRows::firstServerSeq(store)};
    };
    Found found;
    try {
        found = co_await _database->run(std::move(job));
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Поиск не удался: ") + QString::fromUtf8(error.what()));
    }
    // An outdated search leaves the flags alone too: the edit or search that raised the round has
    // its own search to settle them.
    if (!self || round != _round)
        co_return;
    // Has to be read before the hits are moved into the results model below.
    _nothingFound = found.result.hits.empty();
    // An absent first number also differs from 1, so an empty store counts as possibly incomplete.
    // Without a callback to ask, the server is assumed to hold more.
    _notAllStored = found.firstSeq != 1 && (!_moreOnServer || _moreOnServer());
    _results->show(std::move(found.result.hits), words, QDateTime::currentDateTime());
    _searching = false;
    emit stateChanged();
}

void SearchController::loadOlderAndSearch()
{
    startDetached(loadOlderThenSearch(), QStringLiteral("поиск в старых сообщениях"));
}

QCoro::Task<> SearchController::loadOlderThenSearch()
{
    // Only one paging request runs at a time; a second call ends here without searching.
    if (_loadingOlder || !_loadOlder)
        co_return;
    QPointer<SearchController> self(this);
    _loadingOlder = true;
    emit stateChanged();
    try {
        co_await _loadOlder();
    } catch (...) {
        // The flag is reset before rethrowing, otherwise the guard above would block later
        // attempts. The search is skipped on failure.
        if (self) {
            _loadingOlder = false;
            emit stateChanged();
        }
        throw;
    }
    if (!self)
        co_return;
    // No signal is needed here, since search emits stateChanged on both paths before its first
    // suspension.
    _loadingOlder = false;
    co_await search();
}

void SearchController::open(int row)
{
    // A row without a hit is ignored; a message without a ticket is reported with an empty ticket
    // id.
    if (const SearchHit *hit = _results->hit(row))
        emit opened(hit->message.id, hit->message.ticketId.value_or(QString()));
}

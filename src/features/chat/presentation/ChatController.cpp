/*
 * Runs the chat's synchronisation as a fixed chain of repository calls and turns its outcome into
 * a state with an error text. refresh catches whatever _sync raises, while retry, discard and
 * loadOlder let failures through to their caller. The start methods hand these tasks to
 * startDetached with a label. The repository is asked for anew at each step, and a guarded pointer
 * is checked after waits before members are touched.
 */
#include "features/chat/presentation/ChatController.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"

#include <QPointer>

ChatController::ChatController(RepositoryAccess repository, QObject *parent)
    : QObject(parent)
    , _repository(std::move(repository))
{}

// State and text are compared together, so a second failure with another text still notifies.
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

// The steps run strictly in turn, and an exception in one skips the rest: when flushQueue raises,
// markRead is not called.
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
    // Set before the first wait, so an overlapping call returns at once. Both outcomes reset it,
    // or paging would stay blocked; a failure leaves _hasMore as it was, so the page can be asked
    // for again.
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

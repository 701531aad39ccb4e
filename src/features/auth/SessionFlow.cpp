/*
 * Decides whether the register is signed in, disabled or waiting to be paired, and announces it by
 * signals. `start()` runs `build()`, where `resolve()` reads the key file and asks /me; without a
 * usable key `waitForPairing()` registers a code, and timer ticks then poll the server and store
 * the key it hands out. Results meet in `publish()`, which keeps `_state`, `_status` and `_live`
 * in step: `_state` is the last state reached, `_live` the session listeners were told of. The
 * coroutines can outlive the flow, so they hold a `QPointer` to it and check it after waiting.
 */
#include "features/auth/SessionFlow.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/domain/FailureView.h"
#include "features/auth/domain/LocalStoreError.h"

#include <QPointer>
#include <exception>

namespace {

const QString authTag = QStringLiteral("auth");
const QString pairingTag = QStringLiteral("pairing");

/// Thrown when the flow was disposed during a wait: the work just stops.
struct FlowGone
{};

// Called after a `co_await`, before members are touched again: a coroutine resumed once the flow
// is deleted finds the pointer null and unwinds through `FlowGone` instead of reading freed
// memory.
void stillAlive(const QPointer<SessionFlow> &self)
{
    if (!self)
        throw FlowGone{};
}

} // namespace

SessionFlow::SessionFlow(AuthRepository &repository, BindChatStore bindChatStore,
                         std::chrono::milliseconds pollPeriod, QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _bindChatStore(std::move(bindChatStore))
    , _pollPeriod(pollPeriod)
{}

// Dropping the flow drops its timer with it; whatever lived with the session goes too.
SessionFlow::~SessionFlow()
{
    endSession(SignOut::ended);
}

// Looks only at `_state`, not at `_status` or `_live`, so it can still answer after a failure or
// for an outdated client. `current()` is the stricter question.
std::optional<Session> SessionFlow::session() const
{
    const auto *signedIn = _state ? std::get_if<SignedIn>(&*_state) : nullptr;
    if (!signedIn || !signedIn->session)
        return std::nullopt;
    return *signedIn->session;
}

void SessionFlow::publish(AuthState state)
{
    // State, status and the cleared leftovers of loading or failure are all in place before the
    // first signal, so a slot that asks the flow back sees the new picture.
    _state = std::move(state);
    _status = Status::Ready;
    _storeFailure.reset();
    _pendingPairing.reset();
    // Whatever lives with the session hears of it before the screens change.
    const std::optional<Session> now = session();
    if (now && !_outdated) {
        // An equal session is only refreshed. A different one first ends the old, so listeners get
        // `signedOut` before `signedIn` and never hold two sessions at once. An outdated client
        // takes neither this branch nor the sign-out below: its state is stored, but no session is
        // announced.
        if (_live && *_live == *now) {
            _live = now;
            emit sessionRefreshed(*now);
        } else {
            endSession(SignOut::ended);
            _live = now;
            emit signedIn(*now);
        }
    } else if (!now) {
        endSession(std::holds_alternative<Disabled>(*_state) ? SignOut::disabled
                                                             : SignOut::unpaired);
    }
    emit stateChanged();
}

// `_state` keeps its last value; the Failed status is what makes `current()` ignore it.
// `storeFailure` carries a reason only when the local store caused the failure.
void SessionFlow::publishFailure(std::optional<QString> storeFailure)
{
    _status = Status::Failed;
    _storeFailure = std::move(storeFailure);
    _pendingPairing.reset();
    endSession(SignOut::ended);
    emit stateChanged();
}

// Emits at most once per announced session. `markUnpaired()` ends it early, for instance, and the
// later `publish()` of the unpaired state finds nothing left to end.
void SessionFlow::endSession(SignOut reason)
{
    if (!_live)
        return;
    // Reset before the signal, so a slot that leads back here does not announce the end twice.
    _live.reset();
    emit signedOut(reason);
}

// None while loading and after a failure; `tick()` then runs the whole `resolve()` instead of
// continuing from an old state.
std::optional<AuthState> SessionFlow::current() const
{
    return _status == Status::Ready ? _state : std::nullopt;
}

void SessionFlow::start()
{
    startDetached(build(), QStringLiteral("проверка кассы"));
}

// The first resolution. Unlike `tick()`, it publishes any failure, since there is no earlier state
// to leave on the screen.
QCoro::Task<> SessionFlow::build()
{
    QPointer<SessionFlow> self(this);
    AppLog::info(authTag, QStringLiteral("проверка кассы при запуске"));
    try {
        AuthState state = co_await resolve();
        stillAlive(self);
        AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(state)));
        publish(std::move(state));
    } catch (const FlowGone &) {
    } catch (const LocalStoreError &e) {
        if (self)
            failOnStore(e);
    } catch (...) {
        if (self)
            publishFailure();
    }
}

void SessionFlow::failOnStore(const LocalStoreError &error)
{
    AppLog::error(
        authTag,
        QStringLiteral("история чата на этом компьютере не открылась: %1").arg(error.detail()));
    publishFailure(error.reason());
}

// Leads from the key file to a state: a key the server accepts gives SignedIn, a disabled terminal
// gives Disabled with the key kept, and a missing or refused key goes on to pairing. Any other
// failure is thrown to the caller and the key stays.
QCoro::Task<AuthState> SessionFlow::resolve()
{
    QPointer<SessionFlow> self(this);
    const std::optional<TerminalFile> file = co_await _repository.terminalFile();
    stillAlive(self);
    const std::optional<QString> key = file ? file->token : std::nullopt;
    if (!key)
        AppLog::info(authTag, QStringLiteral("ключа кассы нет"));
    else
        AppLog::info(authTag, QStringLiteral("ключ кассы есть, терминал %1")
                                  .arg(file->terminalCode.value_or(QStringLiteral("—"))));

    // A key already refused is not tried again even if it is still in the file, so the flow goes
    // to pairing rather than asking /me with it once more.
    if (key && key != _rejectedKey) {
        // `co_await` is not allowed inside a catch handler, so the exception is carried out and
        // dealt with below, where `forgetKey()` can be awaited.
        std::exception_ptr failure;
        try {
            co_return co_await signIn();
        } catch (const FlowGone &) {
            throw;
        } catch (const LocalStoreError &) {
            // The server accepted the key: this is no /me failure, and the key stays.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        stillAlive(self);
        const FailureView view = FailureView::of(failure);
        AppLog::warn(authTag,
                     QStringLiteral("/me не удался: %1").arg(view.code().value_or(view.text)));
        const QString code = view.code().value_or(QString());
        // An outdated client keeps its key whatever the status of the refusal: the version gate
        // takes over the screen, and after the update the register is still paired.
        if (code == QLatin1String("client_outdated"))
            std::rethrow_exception(failure);
        if (code == QLatin1String("terminal_disabled")) {
            startPolling();
            co_return Disabled::with(view.appException->message());
        }
        // Only a failure of kind `auth` costs the register its key. A lost network or a server
        // error must not, or a short outage would force a new pairing.
        if (!view.appException || view.appException->kind() != AppErrorKind::auth)
            std::rethrow_exception(failure);
        // Remembered before the wait, so the refusal is known even if forgetting the key fails.
        _rejectedKey = key;
        co_await _repository.forgetKey();
        stillAlive(self);
        co_return co_await waitForPairing(true);
    }
    co_return co_await waitForPairing(false);
}

// /me proves the key, then the chat store is bound to that session's id. SignedIn is returned only
// after both, so nobody hears of a session whose store is not bound yet.
QCoro::Task<AuthState> SessionFlow::signIn()
{
    QPointer<SessionFlow> self(this);
    Session session = co_await _repository.me();
    stillAlive(self);
    _rejectedKey.reset();
    stopPolling();
    if (_bindChatStore) {
        co_await _bindChatStore(session.id);
        stillAlive(self);
    }
    co_return SignedIn::with(std::move(session));
}

// Registers a pairing code and returns Unpaired whether or not that worked; the second field is
// true when it failed. A failure to get the request itself is thrown to the caller.
QCoro::Task<AuthState> SessionFlow::waitForPairing(bool keyRejected)
{
    QPointer<SessionFlow> self(this);
    // Until a registration succeeds, `pairingStep()` registers before it polls. Clearing the last
    // log text lets the new pairing log its first answer even if it repeats the old one.
    _registered = false;
    _lastPollLog.reset();
    startPolling();
    // Whatever the registration brings, the first state will be Unpaired: the pairing screen can
    // be up while the code is on its way.
    if (_status == Status::Loading && _pendingPairing != keyRejected) {
        // An empty `_pendingPairing` differs from both true and false, so the first call signals
        // and a repeat with the same flag does not.
        _pendingPairing = keyRejected;
        emit stateChanged();
    }
    const PairingFile request = co_await _repository.pairing();
    stillAlive(self);
    std::exception_ptr failure;
    try {
        const PairingFile registered = co_await _repository.registerPairing(request);
        stillAlive(self);
        _registered = true;
        co_return Unpaired{registered.code, false, keyRejected};
    } catch (const FlowGone &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    stillAlive(self);
    AppLog::warn(
        pairingTag,
        QStringLiteral("код не зарегистрирован: %1").arg(FailureView::of(failure).message()));
    // No registered answer exists here, so the code shown is the one from the request.
    co_return Unpaired{request.code, true, keyRejected};
}

// Harmless to call again: a running timer keeps its rhythm instead of starting its period anew.
void SessionFlow::startPolling()
{
    if (_timer)
        return;
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_pollPeriod);
    connect(_timer.get(), &QTimer::timeout, this,
            [this] { startDetached(tick(), QStringLiteral("опрос кассы")); });
    _timer->start();
}

void SessionFlow::stopPolling()
{
    _timer.reset();
}

// One polling step. `_busy` stays set across the waits, so a tick that fires during a slow request
// returns at once and steps never overlap.
QCoro::Task<> SessionFlow::tick()
{
    QPointer<SessionFlow> self(this);
    const std::optional<AuthState> now = current();
    if (now && std::holds_alternative<SignedIn>(*now)) {
        stopPolling();
        co_return;
    }
    // While the first resolution is still running it is in charge: a tick would start a second
    // one beside it (another registration, and a result that may overwrite the first, losing
    // the "key rejected" flag).
    if (_busy || _status == Status::Loading)
        co_return;
    if (now && std::holds_alternative<Disabled>(*now)) {
        // A disabled terminal is asked about only on ticks whose count is a multiple of
        // `disabledRecheckTicks`; the others send no request.
        ++_tickCount;
        if (_tickCount % disabledRecheckTicks != 0)
            co_return;
    }
    _busy = true;
    try {
        // Two statements, not a conditional expression: g++ 12 miscompiles co_await inside one.
        std::optional<AuthState> next;
        if (const auto *unpaired = now ? std::get_if<Unpaired>(&*now) : nullptr) {
            const Unpaired step = *unpaired;
            next = co_await pairingStep(step);
        } else {
            next = co_await resolve();
        }
        stillAlive(self);
        // An unchanged state is not published, which spares the screens a signal on every poll.
        // With no current state, as after a failure, any result is published so that the status
        // becomes Ready again.
        if (!now || !(*next == *now)) {
            AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(*next)));
            publish(std::move(*next));
        }
    } catch (const FlowGone &) {
        // Leaves before `_busy` is written below, as it belongs to the deleted flow.
        co_return;
    } catch (const LocalStoreError &e) {
        if (!self)
            co_return;
        // A store failure replaces the screen and ends the polling, while the other errors below
        // are logged and leave the published state as it is.
        stopPolling();
        failOnStore(e);
    } catch (...) {
        if (!self)
            co_return;
        AppLog::warn(authTag, QStringLiteral("проверка не удалась, повторим: %1")
                                  .arg(FailureView::of(std::current_exception()).text));
    }
    _busy = false;
}

// Logs a text only when it differs from the previous one: answers A, A, B, A give the lines A, B,
// A.
void SessionFlow::logPoll(const QString &text)
{
    if (_lastPollLog == text)
        return;
    AppLog::info(pairingTag, text);
    _lastPollLog = text;
}

// Works in a fixed order: write a key still waiting to be saved, register if needed, then poll
// once. Server failures become an Unpaired state with the second field true, so the pairing screen
// stays up and the rejected-key flag passes from step to step.
QCoro::Task<AuthState> SessionFlow::pairingStep(Unpaired current)
{
    QPointer<SessionFlow> self(this);
    if (_pendingKeyFile)
        co_return co_await storeKey(*_pendingKeyFile);

    PairingFile request = co_await _repository.pairing();
    stillAlive(self);
    bool failed = false;
    if (!_registered) {
        try {
            request = co_await _repository.registerPairing(request);
            stillAlive(self);
            _registered = true;
        } catch (const FlowGone &) {
            throw;
        } catch (...) {
            failed = true;
        }
        stillAlive(self);
        // No poll in this tick: the server has not accepted the registration to ask about.
        if (failed)
            co_return Unpaired{request.code, true, current.keyRejected};
    }

    PairingStatus status;
    try {
        status = co_await _repository.poll(request);
    } catch (const FlowGone &) {
        throw;
    } catch (...) {
        failed = true;
    }
    stillAlive(self);
    if (failed) {
        logPoll(QStringLiteral("сервер недоступен"));
        co_return Unpaired{request.code, true, current.keyRejected};
    }
    if (std::holds_alternative<PairingPending>(status)) {
        logPoll(QStringLiteral("ждём привязку"));
        co_return Unpaired{request.code, false, current.keyRejected};
    }
    if (std::holds_alternative<PairingNotFound>(status)) {
        logPoll(QStringLiteral("сервер не знает заявку — регистрируемся заново"));
        // The next tick registers again before it polls; until then the same code stays on the
        // screen.
        _registered = false;
        co_return Unpaired{request.code, false, current.keyRejected};
    }
    // The other answers have returned above. `std::get` throws if the variant ever holds yet
    // another alternative, so a new one needs its own branch before this line.
    const PairingPaired &bound = std::get<PairingPaired>(status);
    const TerminalFile paired{bound.terminalCode, bound.terminalName, bound.organization,
                              bound.token};
    logPoll(QStringLiteral("касса привязана к терминалу %1")
                .arg(paired.terminalCode.value_or(QStringLiteral("—"))));
    if (paired.token)
        co_return co_await storeKey(paired);
    AppLog::error(pairingTag, QStringLiteral("сервер сообщил о привязке, но ключа не прислал"));
    // Returning the state unchanged publishes nothing, and a later tick asks the server again.
    co_return current;
}

QCoro::Task<AuthState> SessionFlow::storeKey(TerminalFile file)
{
    QPointer<SessionFlow> self(this);
    // Kept until written: a failed write is tried again on the next tick before anything else.
    _pendingKeyFile = file;
    co_await _repository.saveKey(file);
    stillAlive(self);
    _pendingKeyFile.reset();
    // The saved key takes the same path as at start-up: read from the file, checked with /me, then
    // the store is bound.
    co_return co_await resolve();
}

// Ignored unless signed in, so a late refusal cannot replace a pairing screen. Polling then lets
// `tick()` notice when the terminal is accepted again.
void SessionFlow::markDisabled(const QString &message)
{
    const auto now = current();
    if (!now || !std::holds_alternative<SignedIn>(*now))
        return;
    publish(Disabled::with(message));
    AppLog::warn(authTag, QStringLiteral("касса отключена: %1").arg(message));
    startPolling();
}

QCoro::Task<> SessionFlow::markUnpaired(std::optional<QString> rejectedKey)
{
    const auto now = current();
    // Two requests refused at once (a pushed unpairing and a request of the chat) are one
    // rejection: the second finds the first already on its way back to pairing.
    if (!now || !std::holds_alternative<SignedIn>(*now) || _unpairing)
        co_return;
    QPointer<SessionFlow> self(this);
    AppLog::warn(authTag, QStringLiteral("сервер не принял ключ кассы"));
    // Set before the first wait, because `_state` still says SignedIn until the new state is
    // published and could not turn a second call away.
    _unpairing = true;
    // Nothing may go on with a refused key while the pairing code is being registered.
    endSession(SignOut::unpaired);
    // Lets `resolve()` skip this key if it is still in the file; passing none clears the mark.
    _rejectedKey = std::move(rejectedKey);
    try {
        co_await _repository.forgetKey();
        stillAlive(self);
        AuthState next = co_await waitForPairing(true);
        stillAlive(self);
        AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(next)));
        _unpairing = false;
        publish(std::move(next));
    } catch (const FlowGone &) {
    } catch (...) {
        if (self)
            _unpairing = false;
        // Goes to whoever awaits this call. The flag is down by now, so a later rejection can
        // start the work again.
        throw;
    }
}

// Ends the session without touching `_state` or emitting `stateChanged`. The flag also keeps a
// later `publish()` from announcing a session.
void SessionFlow::markOutdated()
{
    if (_outdated)
        return;
    _outdated = true;
    if (_live)
        AppLog::warn(authTag, QStringLiteral("версия клиента устарела: сеанс закрыт"));
    endSession(SignOut::outdated);
}

QCoro::Task<> SessionFlow::refreshSession()
{
    const auto now = current();
    if (!now || !std::holds_alternative<SignedIn>(*now))
        co_return;
    QPointer<SessionFlow> self(this);
    try {
        Session session = co_await _repository.me();
        if (!self)
            co_return;
        // The state may have changed during the request: an answer arriving after the terminal was
        // disabled must not sign it back in.
        const auto latest = current();
        if (latest && std::holds_alternative<SignedIn>(*latest))
            publish(SignedIn::with(std::move(session)));
    } catch (...) {
        // The pipeline has logged the failure and reacted to a rejected key or a disabled terminal.
    }
}

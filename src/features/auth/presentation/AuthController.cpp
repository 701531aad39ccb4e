#include "features/auth/presentation/AuthController.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "core/Tasks.h"
#include "features/auth/data/AuthRepository.h"

#include <QPointer>
#include <exception>

namespace {

const QString authTag = QStringLiteral("auth");
const QString pairingTag = QStringLiteral("pairing");

/// Thrown when the controller was disposed during a wait: the work just stops.
struct ControllerGone
{};

void stillAlive(const QPointer<AuthController> &self)
{
    if (!self)
        throw ControllerGone{};
}

/// A failure as the controller reads it: the `AppException` it carries, if any, and its text.
struct FailureView
{
    std::optional<AppException> appException;
    QString text;

    static FailureView of(const std::exception_ptr &failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const AppException &e) {
            return {e, e.toString()};
        } catch (const RequestError &e) {
            return {e.appException(), QString::fromUtf8(e.what())};
        } catch (const std::exception &e) {
            return {std::nullopt, QString::fromUtf8(e.what())};
        } catch (...) {
            return {std::nullopt, QStringLiteral("неизвестная ошибка")};
        }
    }

    std::optional<QString> code() const
    {
        return appException ? appException->code() : std::nullopt;
    }
    QString message() const { return appException ? appException->message() : text; }
};

} // namespace

AuthController::Variant variantOf(const AuthState &state)
{
    switch (state.index()) {
    case 0:
        return AuthController::Variant::Unpaired;
    case 1:
        return AuthController::Variant::SignedIn;
    default:
        return AuthController::Variant::Disabled;
    }
}

AuthController::AuthController(AuthRepository &repository, BindChatStore bindChatStore,
                               std::chrono::milliseconds pollPeriod, QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _bindChatStore(std::move(bindChatStore))
    , _pollPeriod(pollPeriod)
{}

// Dropping the controller drops its timer with it.
AuthController::~AuthController() = default;

AuthController::Variant AuthController::variant() const
{
    return _state ? variantOf(*_state) : Variant::None;
}

QString AuthController::code() const
{
    const auto *unpaired = _state ? std::get_if<Unpaired>(&*_state) : nullptr;
    return unpaired ? unpaired->code : QString();
}

bool AuthController::serverUnreachable() const
{
    const auto *unpaired = _state ? std::get_if<Unpaired>(&*_state) : nullptr;
    return unpaired && unpaired->serverUnreachable;
}

bool AuthController::keyRejected() const
{
    const auto *unpaired = _state ? std::get_if<Unpaired>(&*_state) : nullptr;
    return unpaired && unpaired->keyRejected;
}

QString AuthController::disabledMessage() const
{
    const auto *disabled = _state ? std::get_if<Disabled>(&*_state) : nullptr;
    return disabled ? *disabled->message : QString();
}

void AuthController::publish(AuthState state)
{
    _state = std::move(state);
    _status = Status::Ready;
    emit stateChanged();
}

void AuthController::publishFailure()
{
    _status = Status::Failed;
    emit stateChanged();
}

std::optional<AuthState> AuthController::current() const
{
    return _status == Status::Ready ? _state : std::nullopt;
}

void AuthController::start()
{
    startDetached(build(), QStringLiteral("проверка кассы"));
}

QCoro::Task<> AuthController::build()
{
    QPointer<AuthController> self(this);
    AppLog::info(authTag, QStringLiteral("проверка кассы при запуске"));
    try {
        AuthState state = co_await resolve();
        stillAlive(self);
        AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(state)));
        publish(std::move(state));
    } catch (const ControllerGone &) {
    } catch (...) {
        if (self)
            publishFailure();
    }
}

QCoro::Task<AuthState> AuthController::resolve()
{
    QPointer<AuthController> self(this);
    const std::optional<TerminalFile> file = co_await _repository.terminalFile();
    stillAlive(self);
    const std::optional<QString> key = file ? file->token : std::nullopt;
    if (!key)
        AppLog::info(authTag, QStringLiteral("ключа кассы нет"));
    else
        AppLog::info(authTag, QStringLiteral("ключ кассы есть, терминал %1")
                                  .arg(file->terminalCode.value_or(QStringLiteral("—"))));

    if (key && key != _rejectedKey) {
        std::exception_ptr failure;
        try {
            co_return co_await signIn();
        } catch (const ControllerGone &) {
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
        if (!view.appException || view.appException->kind() != AppErrorKind::auth)
            std::rethrow_exception(failure);
        _rejectedKey = key;
        co_await _repository.forgetKey();
        stillAlive(self);
        co_return co_await waitForPairing(true);
    }
    co_return co_await waitForPairing(false);
}

QCoro::Task<AuthState> AuthController::signIn()
{
    QPointer<AuthController> self(this);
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

QCoro::Task<AuthState> AuthController::waitForPairing(bool keyRejected)
{
    QPointer<AuthController> self(this);
    _registered = false;
    _lastPollLog.reset();
    startPolling();
    const PairingFile request = co_await _repository.pairing();
    stillAlive(self);
    std::exception_ptr failure;
    try {
        const PairingFile registered = co_await _repository.registerPairing(request);
        stillAlive(self);
        _registered = true;
        co_return Unpaired{registered.code, false, keyRejected};
    } catch (const ControllerGone &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    stillAlive(self);
    AppLog::warn(
        pairingTag,
        QStringLiteral("код не зарегистрирован: %1").arg(FailureView::of(failure).message()));
    co_return Unpaired{request.code, true, keyRejected};
}

void AuthController::startPolling()
{
    if (_timer)
        return;
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_pollPeriod);
    connect(_timer.get(), &QTimer::timeout, this,
            [this] { startDetached(tick(), QStringLiteral("опрос кассы")); });
    _timer->start();
}

void AuthController::stopPolling()
{
    _timer.reset();
}

QCoro::Task<> AuthController::tick()
{
    QPointer<AuthController> self(this);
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
        if (!now || !(*next == *now)) {
            AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(*next)));
            publish(std::move(*next));
        }
    } catch (const ControllerGone &) {
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        AppLog::warn(authTag, QStringLiteral("проверка не удалась, повторим: %1")
                                  .arg(FailureView::of(std::current_exception()).text));
    }
    _busy = false;
}

void AuthController::logPoll(const QString &text)
{
    if (_lastPollLog == text)
        return;
    AppLog::info(pairingTag, text);
    _lastPollLog = text;
}

QCoro::Task<AuthState> AuthController::pairingStep(Unpaired current)
{
    QPointer<AuthController> self(this);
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
        } catch (const ControllerGone &) {
            throw;
        } catch (...) {
            failed = true;
        }
        stillAlive(self);
        if (failed)
            co_return Unpaired{request.code, true, current.keyRejected};
    }

    PairingStatus status;
    try {
        status = co_await _repository.poll(request);
    } catch (const ControllerGone &) {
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
        _registered = false;
        co_return Unpaired{request.code, false, current.keyRejected};
    }
    const PairingPaired &bound = std::get<PairingPaired>(status);
    const TerminalFile paired{bound.terminalCode, bound.terminalName, bound.organization,
                              bound.token};
    logPoll(QStringLiteral("касса привязана к терминалу %1")
                .arg(paired.terminalCode.value_or(QStringLiteral("—"))));
    if (paired.token)
        co_return co_await storeKey(paired);
    AppLog::error(pairingTag, QStringLiteral("сервер сообщил о привязке, но ключа не прислал"));
    co_return current;
}

QCoro::Task<AuthState> AuthController::storeKey(TerminalFile file)
{
    QPointer<AuthController> self(this);
    // Kept until written: a failed write is tried again on the next tick before anything else.
    _pendingKeyFile = file;
    co_await _repository.saveKey(file);
    stillAlive(self);
    _pendingKeyFile.reset();
    co_return co_await resolve();
}

void AuthController::markDisabled(const QString &message)
{
    const auto now = current();
    if (!now || !std::holds_alternative<SignedIn>(*now))
        return;
    publish(Disabled::with(message));
    AppLog::warn(authTag, QStringLiteral("касса отключена: %1").arg(message));
    startPolling();
}

QCoro::Task<> AuthController::markUnpaired(std::optional<QString> rejectedKey)
{
    const auto now = current();
    if (!now || !std::holds_alternative<SignedIn>(*now))
        co_return;
    QPointer<AuthController> self(this);
    AppLog::warn(authTag, QStringLiteral("сервер не принял ключ кассы"));
    _rejectedKey = std::move(rejectedKey);
    try {
        co_await _repository.forgetKey();
        stillAlive(self);
        AuthState next = co_await waitForPairing(true);
        stillAlive(self);
        AppLog::info(authTag, QStringLiteral("состояние: %1").arg(describe(next)));
        publish(std::move(next));
    } catch (const ControllerGone &) {
    }
}

QCoro::Task<> AuthController::refreshSession()
{
    const auto now = current();
    if (!now || !std::holds_alternative<SignedIn>(*now))
        co_return;
    QPointer<AuthController> self(this);
    try {
        Session session = co_await _repository.me();
        if (!self)
            co_return;
        const auto latest = current();
        if (latest && std::holds_alternative<SignedIn>(*latest))
            publish(SignedIn::with(std::move(session)));
    } catch (...) {
        // The pipeline has logged the failure and reacted to a rejected key or a disabled terminal.
    }
}

void AuthController::pairingScreenBuilt()
{
    AppLog::info(QStringLiteral("ui"), QStringLiteral("экран кода: строим"));
}

void AuthController::pairingFrameDrawn()
{
    AppLog::info(QStringLiteral("ui"), QStringLiteral("экран кода: кадр нарисован"));
}

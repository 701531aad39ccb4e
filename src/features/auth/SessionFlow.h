#pragma once

#include "features/auth/domain/AuthState.h"
#include "platform/TerminalFile.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthRepository;
class LocalStoreError;

/// The register's session: decides whether it is signed in, waiting to be paired or disabled, and
/// keeps that current. It drives pairing to its end, notices when the server switches the terminal
/// off or on, falls back to pairing when the server stops accepting the key, and ends the session
/// when the client is too old. Its published state is loading until the first resolution ends,
/// then a value or a failure. Whatever lives with the signed-in session (the push connection, the
/// tray's chat state) follows `signedIn`, `sessionRefreshed` and `signedOut`.
class SessionFlow : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Loading,
        Failed,
        Ready
    };
    /// Why a signed-in session ended.
    enum class SignOut
    {
        /// The server no longer accepts the key: back to pairing.
        unpaired,
        /// Support switched the terminal off.
        disabled,
        /// The server refuses this client version.
        outdated,
        /// The flow itself was dropped (a fresh start, the end of the program).
        ended,
    };
    Q_ENUM(SignOut)

    /// Binds the local chat store to the signed-in terminal before the chat is shown. Throws
    /// `LocalStoreError` when the store cannot be opened.
    using BindChatStore = std::function<QCoro::Task<>(const QString &terminalId)>;

    static constexpr std::chrono::milliseconds defaultPollPeriod{4000};
    /// While disabled, the server is asked again on every eighth tick only.
    static constexpr int disabledRecheckTicks = 8;

    explicit SessionFlow(AuthRepository &repository, BindChatStore bindChatStore = {},
                         std::chrono::milliseconds pollPeriod = defaultPollPeriod,
                         QObject *parent = nullptr);
    ~SessionFlow() override;

    Status status() const { return _status; }
    /// The published value: set once the first resolution succeeded.
    const std::optional<AuthState> &state() const { return _state; }
    /// The session signed in now, if any.
    std::optional<Session> session() const;
    /// Set when the last failure was the local chat store's: the short reason for the cashier.
    const std::optional<QString> &storeFailure() const { return _storeFailure; }
    /// While the first resolution registers a pairing request, the state it will publish is
    /// known to be `Unpaired` but for its code, which the server may still change: this holds
    /// that state's `keyRejected`. Unset at any other time.
    const std::optional<bool> &pendingPairing() const { return _pendingPairing; }

    /// Computes the first state. Started by whoever creates the flow.
    void start();

    /// The server said the terminal is switched off. Acts only while signed in.
    void markDisabled(const QString &message);
    /// The server did not accept `rejectedKey` (none when the request carried no key). Acts only
    /// while signed in.
    QCoro::Task<> markUnpaired(std::optional<QString> rejectedKey);
    /// The server refuses this client version: the session ends, the key stays for the updated
    /// client. For the rest of the flow's life no session starts again.
    void markOutdated();
    /// Reads the session again; failures are left to the request pipeline.
    QCoro::Task<> refreshSession();

    bool isPolling() const { return _timer != nullptr; }
    std::chrono::milliseconds pollPeriod() const { return _pollPeriod; }

signals:
    void stateChanged();
    /// A session with a key began (or its key or realtime address changed).
    void signedIn(const Session &session);
    /// The session was read again and keeps its key and realtime address.
    void sessionRefreshed(const Session &session);
    /// The signed-in session ended.
    void signedOut(SessionFlow::SignOut reason);

private:
    void publish(AuthState state);
    void publishFailure(std::optional<QString> storeFailure = std::nullopt);
    void endSession(SignOut reason);
    void failOnStore(const LocalStoreError &error);
    QCoro::Task<> build();
    QCoro::Task<AuthState> resolve();
    QCoro::Task<AuthState> signIn();
    QCoro::Task<AuthState> waitForPairing(bool keyRejected);
    QCoro::Task<AuthState> pairingStep(Unpaired current);
    QCoro::Task<AuthState> storeKey(TerminalFile file);
    QCoro::Task<> tick();
    void startPolling();
    void stopPolling();
    void logPoll(const QString &text);
    std::optional<AuthState> current() const;

    AuthRepository &_repository;
    BindChatStore _bindChatStore;
    std::chrono::milliseconds _pollPeriod;

    Status _status = Status::Loading;
    std::optional<AuthState> _state;
    std::optional<QString> _storeFailure;
    std::optional<bool> _pendingPairing;
    bool _outdated = false;
    /// A rejected key is being handled: the way back to pairing is under way.
    bool _unpairing = false;
    /// The session announced through `signedIn` and not yet ended.
    std::optional<Session> _live;

    std::unique_ptr<QTimer> _timer;
    qint64 _tickCount = 0;
    bool _busy = false;
    bool _registered = false;
    std::optional<QString> _lastPollLog;
    std::optional<TerminalFile> _pendingKeyFile;
    std::optional<QString> _rejectedKey;
};

#pragma once

#include "features/auth/domain/AuthState.h"
#include "platform/TerminalFile.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthRepository;

/// Decides whether the register is signed in, waiting to be paired or disabled, and keeps that
/// current: drives pairing to its end, notices when the server switches the terminal off or on,
/// and falls back to pairing when the server stops accepting the key. Its published state is
/// loading until the first resolution ends, then a value or a failure.
class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(Variant variant READ variant NOTIFY stateChanged)
    Q_PROPERTY(QString code READ code NOTIFY stateChanged)
    Q_PROPERTY(bool serverUnreachable READ serverUnreachable NOTIFY stateChanged)
    Q_PROPERTY(bool keyRejected READ keyRejected NOTIFY stateChanged)
    Q_PROPERTY(QString disabledMessage READ disabledMessage NOTIFY stateChanged)

public:
    enum class Status
    {
        Loading,
        Failed,
        Ready
    };
    Q_ENUM(Status)
    /// The concrete type of the published value; `None` while loading or failed without one.
    enum class Variant
    {
        None,
        Unpaired,
        SignedIn,
        Disabled
    };
    Q_ENUM(Variant)

    /// Binds the local chat store to the signed-in terminal before the chat is shown.
    using BindChatStore = std::function<QCoro::Task<>(const QString &terminalId)>;

    static constexpr std::chrono::milliseconds defaultPollPeriod{4000};
    /// While disabled, the server is asked again on every eighth tick only.
    static constexpr int disabledRecheckTicks = 8;

    explicit AuthController(AuthRepository &repository, BindChatStore bindChatStore = {},
                            std::chrono::milliseconds pollPeriod = defaultPollPeriod,
                            QObject *parent = nullptr);
    ~AuthController() override;

    Status status() const { return _status; }
    Variant variant() const;
    /// The published value: set once the first resolution succeeded.
    const std::optional<AuthState> &state() const { return _state; }

    QString code() const;
    bool serverUnreachable() const;
    bool keyRejected() const;
    QString disabledMessage() const;

    /// Computes the first state. Started by whoever creates the controller.
    void start();

    /// The server said the terminal is switched off. Acts only while signed in.
    void markDisabled(const QString &message);
    /// The server did not accept `rejectedKey` (none when the request carried no key). Acts only
    /// while signed in.
    QCoro::Task<> markUnpaired(std::optional<QString> rejectedKey);
    /// Reads the session again; failures are left to the request pipeline.
    QCoro::Task<> refreshSession();

    bool isPolling() const { return _timer != nullptr; }
    std::chrono::milliseconds pollPeriod() const { return _pollPeriod; }

    /// The pairing screen reports when it is built and when its first frame is on screen.
    Q_INVOKABLE void pairingScreenBuilt();
    Q_INVOKABLE void pairingFrameDrawn();

signals:
    void stateChanged();

protected:
    void publish(AuthState state);
    void publishFailure();

private:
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

    std::unique_ptr<QTimer> _timer;
    qint64 _tickCount = 0;
    bool _busy = false;
    bool _registered = false;
    std::optional<QString> _lastPollLog;
    std::optional<TerminalFile> _pendingKeyFile;
    std::optional<QString> _rejectedKey;
};

AuthController::Variant variantOf(const AuthState &state);

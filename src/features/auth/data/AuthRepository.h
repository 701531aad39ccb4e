#pragma once

#include "features/auth/domain/PairingStatus.h"
#include "features/auth/domain/Session.h"
#include "platform/TerminalFile.h"

#include <QCoroTask>
#include <QObject>

class ApiClient;
class PairingGenerator;
class TerminalConfig;

/// Pairing and sign-in against the server, and the key on disk.
class AuthRepository : public QObject
{
    Q_OBJECT

public:
    /// `register` gives up after this many POSTs.
    static constexpr int maxRegisterAttempts = 5;

    AuthRepository(TerminalConfig &config, ApiClient &api, PairingGenerator &generator,
                   QObject *parent = nullptr);

    /// The pending pairing request: the one in pairing.json, else a fresh one that is saved.
    QCoro::Task<PairingFile> pairing();
    /// Registers the request, drawing a new code while the code is taken and a whole new request
    /// when the server knows the install id under another secret. Yields what was registered.
    QCoro::Task<PairingFile> registerPairing(PairingFile file);
    /// One poll of the request.
    QCoro::Task<PairingStatus> poll(PairingFile file);
    /// GET /me.
    QCoro::Task<Session> me();
    QCoro::Task<std::optional<TerminalFile>> terminalFile();
    QCoro::Task<> saveKey(TerminalFile file);
    QCoro::Task<> forgetKey();

    /// The body of POST /pairing.
    static nlohmann::ordered_json pairingBody(const PairingFile &file);

private:
    QCoro::Task<> save(const PairingFile &file, const QString &note);

    TerminalConfig &_config;
    ApiClient &_api;
    PairingGenerator &_generator;
    std::optional<QString> _lastStoredCode;
};

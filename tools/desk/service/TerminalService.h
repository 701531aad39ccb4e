#pragma once

#include <QString>
#include <nlohmann/json.hpp>

class DeskStore;
class EventBus;
class SettingsService;

/// Pairing requests, terminals and their keys: registration and polling by the client, binding
/// a code by support, signing a request in, switching a terminal off, revoking its key.
class TerminalService
{
public:
    using Json = nlohmann::ordered_json;

    TerminalService(DeskStore &store, EventBus &events, SettingsService &settings);

    /// POST /pairing. `created` tells a new request from a repeated one.
    Json registerPairing(const Json &body, bool &created);
    /// GET /pairing/{installId}.
    Json pollPairing(const QString &installId, const QByteArray &secret);
    Json pairingRequests();
    /// Binds a pending code to a new terminal (or re-keys `terminal_id`): terminal and its key.
    Json bind(const QString &code, const Json &body);
    /// A terminal without pairing, for tests: terminal and its key.
    Json createTerminal(const Json &body);

    /// The terminal of a bearer key; throws 401 for an unknown or revoked key and
    /// `terminal_disabled` for a disabled one.
    Json &authenticate(const QByteArray &authorization);
    /// The terminal a key belongs to, whatever its state; none for an unknown key.
    Json *terminalOfKey(const QByteArray &authorization);
    Json me(const Json &terminal) const;
    Json requestAppUpdate(Json &terminal);
    /// The answer of /broadcasting/auth.
    Json authorizeChannel(const Json &terminal, const QString &socketId, const QString &channel);

    Json &terminal(const QString &id);
    Json terminals();
    Json adminView(const Json &terminal) const;
    Json disable(const QString &id, const Json &body);
    Json enable(const QString &id);
    Json revoke(const QString &id);

private:
    Json issueKey(Json &terminal);
    bool isActive(const QString &terminalId);

    DeskStore &_store;
    EventBus &_events;
    SettingsService &_settings;
};

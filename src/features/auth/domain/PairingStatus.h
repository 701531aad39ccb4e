#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

/// The server knows the request; it is not bound yet.
struct PairingPending
{};
/// The server does not know the install id.
struct PairingNotFound
{};
/// Bound: the terminal's code, name, organization and key as the server sent them (what goes
/// into terminal.json).
struct PairingPaired
{
    std::optional<QString> terminalCode;
    std::optional<QString> terminalName;
    std::optional<QString> organization;
    std::optional<QString> token;
};

/// The result of one poll of a pairing request.
using PairingStatus = std::variant<PairingPending, PairingNotFound, PairingPaired>;

/// Reads the server's answer to a poll of a known request: bound once its "data.status" is
/// "paired", pending otherwise. Lenient: a member of another type reads as absent.
PairingStatus pairingStatusOf(const nlohmann::ordered_json &answer);

#pragma once

#include "platform/TerminalFile.h"

#include <variant>

/// The server knows the request; it is not bound yet.
struct PairingPending
{};
/// The server does not know the install id.
struct PairingNotFound
{};
/// Bound: the terminal's code, name, organization and key as the server sent them.
struct PairingPaired
{
    TerminalFile file;
};

/// The result of one poll of a pairing request.
using PairingStatus = std::variant<PairingPending, PairingNotFound, PairingPaired>;

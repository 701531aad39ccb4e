#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

/// Contents of terminal.json: who this register is on the server and its key.
struct TerminalFile
{
    std::optional<QString> terminalCode;
    std::optional<QString> terminalName;
    std::optional<QString> organization;
    std::optional<QString> token;

    /// Each known member counts when it is text that is not blank; unknown members are ignored.
    static TerminalFile fromJson(const nlohmann::ordered_json &object);

    friend bool operator==(const TerminalFile &, const TerminalFile &) = default;
};

/// Contents of pairing.json: the pending pairing request.
struct PairingFile
{
    QString installId;
    QString secret;
    QString code;

    /// None unless all three members are non-blank text and the code is four decimal digits.
    static std::optional<PairingFile> fromJson(const nlohmann::ordered_json &object);

    friend bool operator==(const PairingFile &, const PairingFile &) = default;
};

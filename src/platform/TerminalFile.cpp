/*
 * Turns parsed JSON into the two identity records. Terminal members are independent and may each
 * be absent, while a pairing request is accepted whole or not at all.
 */
#include "platform/TerminalFile.h"

#include "core/JsonRead.h"

namespace {

bool isFourDigits(const QString &code)
{
    if (code.size() != 4)
        return false;
    // Compares with the ASCII digits, so digits of other scripts are refused.
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

TerminalFile TerminalFile::fromJson(const nlohmann::ordered_json &object)
{
    return TerminalFile{JsonRead::trimmedTextAt(object, "terminal_code"),
                        JsonRead::trimmedTextAt(object, "terminal_name"),
                        JsonRead::trimmedTextAt(object, "organization"),
                        JsonRead::trimmedTextAt(object, "token")};
}

std::optional<PairingFile> PairingFile::fromJson(const nlohmann::ordered_json &object)
{
    auto installId = JsonRead::trimmedTextAt(object, "install_id");
    auto secret = JsonRead::trimmedTextAt(object, "secret");
    auto code = JsonRead::trimmedTextAt(object, "code");
    // A code of "0042" passes and "42" does not; it stays text, which keeps its leading zeros.
    if (!installId || !secret || !code || !isFourDigits(*code))
        return std::nullopt;
    return PairingFile{*installId, *secret, *code};
}

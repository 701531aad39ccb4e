#include "platform/TerminalFile.h"

namespace {

std::optional<QString> trimmedText(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isFourDigits(const QString &code)
{
    if (code.size() != 4)
        return false;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

TerminalFile TerminalFile::fromJson(const nlohmann::ordered_json &object)
{
    return TerminalFile{trimmedText(object, "terminal_code"), trimmedText(object, "terminal_name"),
                        trimmedText(object, "organization"), trimmedText(object, "token")};
}

std::optional<PairingFile> PairingFile::fromJson(const nlohmann::ordered_json &object)
{
    auto installId = trimmedText(object, "install_id");
    auto secret = trimmedText(object, "secret");
    auto code = trimmedText(object, "code");
    if (!installId || !secret || !code || !isFourDigits(*code))
        return std::nullopt;
    return PairingFile{*installId, *secret, *code};
}

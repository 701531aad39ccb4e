#include "features/auth/domain/Session.h"

#include <QHashFunctions>

namespace {

using Json = nlohmann::ordered_json;

const Json &objectAt(const Json &parent, const char *key)
{
    static const Json empty = Json::object();
    const auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? *it : empty;
}

std::optional<QString> textAt(const Json &parent, const char *key)
{
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

Session Session::fromMe(const Json &data)
{
    if (!data.is_object())
        throw DecodingError("ответ /me без объекта data");
    const Json &terminal = objectAt(data, "terminal");
    const Json &organization = objectAt(data, "organization");
    const Json &settings = objectAt(data, "settings");
    const Json &realtime = objectAt(data, "realtime");
    const Json &update = objectAt(data, "app_update");

    Session session;
    auto id = terminal.contains("id") ? textAt(terminal, "id") : textAt(data, "id");
    if (!id)
        throw DecodingError("ответ /me без id терминала");
    session.id = *id;
    session.terminalCode = textAt(terminal, "code").value_or(QString());
    session.terminalName = textAt(terminal, "name").value_or(QString());
    session.organizationName = textAt(organization, "name");
    session.offhoursNotice = textAt(settings, "offhours_notice").value_or(QString());
    if (const auto hours = settings.find("support_hours");
        hours != settings.end() && hours->is_object()) {
        const auto from = textAt(*hours, "from");
        const auto to = textAt(*hours, "to");
        if (!from || !to)
            throw DecodingError("support_hours без from и to");
        session.supportHours = SupportHours{*from, *to};
    }
    session.realtimeKey = textAt(realtime, "key").value_or(QString());
    session.realtimePath = textAt(realtime, "path").value_or(QStringLiteral("/ws"));
    session.updateVersion = textAt(update, "version");
    return session;
}

QString Session::terminalLabel() const
{
    return terminalCode + QStringLiteral(" · ") + terminalName;
}

size_t qHash(const Session &session, size_t seed)
{
    return qHashMulti(seed, session.id, session.realtimeKey, session.realtimePath);
}

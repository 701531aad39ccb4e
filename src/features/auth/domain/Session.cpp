/*
 * Builds a session from the data object of /me and supplies its label and hash. A missing terminal
 * id or a half-given support range throws DecodingError, while other absent members get a default
 * or stay empty.
 */
#include "features/auth/domain/Session.h"

#include "core/JsonRead.h"

#include <QHashFunctions>

namespace {

using Json = nlohmann::ordered_json;

} // namespace

Session Session::fromMe(const Json &data)
{
    if (!data.is_object())
        throw DecodingError("ответ /me без объекта data");
    const Json &terminal = JsonRead::objectAt(data, "terminal");
    const Json &organization = JsonRead::objectAt(data, "organization");
    const Json &settings = JsonRead::objectAt(data, "settings");
    const Json &realtime = JsonRead::objectAt(data, "realtime");
    const Json &update = JsonRead::objectAt(data, "app_update");

    Session session;
    // The id in data is consulted only when terminal has no "id" member at all; one that is
    // present but unreadable as text leads to the throw below.
    auto id =
        terminal.contains("id") ? JsonRead::textAt(terminal, "id") : JsonRead::textAt(data, "id");
    if (!id)
        throw DecodingError("ответ /me без id терминала");
    session.id = *id;
    session.terminalCode = JsonRead::textAt(terminal, "code").value_or(QString());
    session.terminalName = JsonRead::textAt(terminal, "name").value_or(QString());
    session.organizationName = JsonRead::textAt(organization, "name");
    session.offhoursNotice = JsonRead::textAt(settings, "offhours_notice").value_or(QString());
    // Without a support_hours object the range stays unset; once there is one, both ends are
    // required.
    if (const auto hours = settings.find("support_hours");
        hours != settings.end() && hours->is_object()) {
        const auto from = JsonRead::textAt(*hours, "from");
        const auto to = JsonRead::textAt(*hours, "to");
        if (!from || !to)
            throw DecodingError("support_hours без from и to");
        session.supportHours = SupportHours{*from, *to};
    }
    session.realtimeKey = JsonRead::textAt(realtime, "key").value_or(QString());
    // The default applies only when the path is absent; an empty string from the server is kept.
    session.realtimePath = JsonRead::textAt(realtime, "path").value_or(QStringLiteral("/ws"));
    session.updateVersion = JsonRead::textAt(update, "version");
    return session;
}

QString Session::terminalLabel() const
{
    return terminalCode + QStringLiteral(" · ") + terminalName;
}

size_t qHash(const Session &session, size_t seed)
{
    // Sessions that differ only in other fields, such as the terminal name, get the same hash for
    // the same seed.
    return qHashMulti(seed, session.id, session.realtimeKey, session.realtimePath);
}

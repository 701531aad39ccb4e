/*
 * Turns the `data` of GET /me into a session and gives it its label and hash. Decoding treats
 * values by their use: texts for display are cut to a limit, while an id, key or path over the
 * limit makes the whole answer fail. The session is filled as a local value and returned only at
 * the end, so a throw leaves no half-read session behind.
 */
#include "features/auth/domain/Session.h"

#include "core/JsonRead.h"
#include "core/ServerBounds.h"

#include <QHashFunctions>

namespace {

using Json = nlohmann::ordered_json;

/// A text for the cashier's eyes, cut to `longest`; empty when absent.
QString shown(const std::optional<QString> &text, qsizetype longest)
{
    return ServerBounds::cut(text.value_or(QString()), longest);
}

/// An identifier or key, which a cut would change: a longer one makes the answer wrong-shaped.
QString word(const QString &text, const char *member)
{
    // A text of exactly `longestWord` still passes. `size()` counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (text.size() > ServerBounds::longestWord)
        throw DecodingError(std::string("ответ /me: ") + member + " длиннее " +
                            std::to_string(ServerBounds::longestWord) + " знаков");
    return text;
}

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
    // `terminal.id` when it is given; absent or null, the top-level `id`.
    const Json &terminalId = JsonRead::member(terminal, "id");
    // The top-level `id` stands in only for an absent or null `terminal.id`. With a `terminal.id`
    // of 7 and a top-level `id` of "a", the number does not read as text and the answer is refused
    // below.
    auto id =
        terminalId.is_null() ? JsonRead::textAt(data, "id") : JsonRead::textAt(terminal, "id");
    if (!id)
        throw DecodingError("ответ /me без id терминала");
    session.id = word(*id, "id");
    session.terminalCode = shown(JsonRead::textAt(terminal, "code"), ServerBounds::longestName);
    session.terminalName = shown(JsonRead::textAt(terminal, "name"), ServerBounds::longestName);
    // Without a name the field stays unset, unlike the code and name above, which become empty
    // texts.
    if (const auto name = JsonRead::textAt(organization, "name"))
        session.organizationName = ServerBounds::cut(*name, ServerBounds::longestName);
    session.offhoursNotice =
        shown(JsonRead::textAt(settings, "offhours_notice"), ServerBounds::longestNote);
    // Hours that are absent or not an object leave the field unset, but an object with just one of
    // its two texts fails the whole answer.
    if (const auto hours = settings.find("support_hours");
        hours != settings.end() && hours->is_object()) {
        const auto from = JsonRead::textAt(*hours, "from");
        const auto to = JsonRead::textAt(*hours, "to");
        if (!from || !to)
            throw DecodingError("support_hours без from и to");
        session.supportHours = SupportHours{shown(from, ServerBounds::longestTime),
                                            shown(to, ServerBounds::longestTime)};
    }
    session.realtimeKey =
        word(JsonRead::textAt(realtime, "key").value_or(QString()), "realtime.key");
    // The default replaces an absent path only; an empty text from the server is kept.
    session.realtimePath =
        word(JsonRead::textAt(realtime, "path").value_or(QStringLiteral("/ws")), "realtime.path");
    if (const auto version = JsonRead::textAt(update, "version"))
        session.updateVersion = ServerBounds::cut(*version, ServerBounds::longestName);
    return session;
}

QString Session::terminalLabel() const
{
    return terminalCode + QStringLiteral(" · ") + terminalName;
}

size_t qHash(const Session &session, size_t seed)
{
    // These have to be the fields `operator==` compares. Two sessions that differ only in
    // `terminalName` are equal, so hashing the name too would make lookups in hash containers
    // miss.
    return qHashMulti(seed, session.id, session.realtimeKey, session.realtimePath);
}

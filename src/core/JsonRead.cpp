/*
 * Reads members out of decoded JSON without raising: the typed readers go through `member` and
 * then check the type of what it found.
 */
#include "core/JsonRead.h"

namespace JsonRead {

const Json &member(const Json &object, const char *name)
{
    // Handed out by reference, so the fallback must outlive the call; a local one would dangle.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

const Json &objectAt(const Json &object, const char *name)
{
    static const Json empty = Json::object();
    const Json &found = member(object, name);
    return found.is_object() ? found : empty;
}

std::optional<QString> textAt(const Json &object, const char *name)
{
    const Json &found = member(object, name);
    if (!found.is_string())
        return std::nullopt;
    return QString::fromStdString(found.get<std::string>());
}

std::optional<QString> trimmedTextAt(const Json &object, const char *name)
{
    const std::optional<QString> text = textAt(object, name);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // " a " reads as "a", and "   " was already turned away above.
    return text->trimmed();
}

} // namespace JsonRead

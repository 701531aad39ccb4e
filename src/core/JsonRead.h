#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

/// Lenient reading of decoded JSON: a member that is missing, or of another type, reads as
/// "nothing" instead of raising. For strict decoding with error texts see the chat's decoder.
namespace JsonRead {

using Json = nlohmann::ordered_json;

/// The member `name` of `object`; a JSON null when `object` is no object or has no such member.
const Json &member(const Json &object, const char *name);
/// The member `name` when it is an object; an empty object otherwise.
const Json &objectAt(const Json &object, const char *name);
/// The member `name` when it is text; none otherwise.
std::optional<QString> textAt(const Json &object, const char *name);
/// The member `name` trimmed, when it is text that is not blank; none otherwise.
std::optional<QString> trimmedTextAt(const Json &object, const char *name);

} // namespace JsonRead

#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

/// Decoding of JSON that comes from outside (server answers, pushed frames, shared files) with a
/// bound on its nesting. The parser itself is iterative, but copying, comparing or printing a
/// decoded value recurses once per level: a few hundred kilobytes of brackets would overflow the
/// stack wherever such a value is copied. So nesting is measured on the text, before anything is
/// built from it, and a deeper text is refused as a whole.
namespace BoundedJson {

using Json = nlohmann::ordered_json;

/// The deepest nesting of arrays and objects accepted; the client's own formats use four levels.
inline constexpr int deepestNesting = 64;

enum class Refusal
{
    none,
    /// Not JSON at all (or a number beyond what the parser holds).
    notJson,
    /// JSON nested deeper than `deepestNesting`.
    tooDeep,
};

struct Decoded
{
    /// The value; discarded (`is_discarded()`) when refused.
    Json value = Json(Json::value_t::discarded);
    Refusal refusal = Refusal::notJson;
};

/// Whether `text` opens more than `limit` arrays or objects inside each other. Brackets inside
/// strings do not count. Any text may be measured, JSON or not.
bool nestsDeeperThan(std::string_view text, int limit = deepestNesting);
/// Decodes `text`, refusing a text nested deeper than `deepestNesting` before parsing it.
Decoded decode(std::string_view text);
/// The decoded value, or a discarded one when the text is refused for any reason.
Json parse(std::string_view text);

} // namespace BoundedJson

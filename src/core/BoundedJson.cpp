#include "core/BoundedJson.h"

namespace BoundedJson {

bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // A stray closer is the parser's to refuse; it never makes a text shallower.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

Decoded decode(std::string_view text)
{
    Decoded decoded;
    if (nestsDeeperThan(text)) {
        decoded.refusal = Refusal::tooDeep;
        return decoded;
    }
    try {
        decoded.value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    } catch (const nlohmann::json::exception &) {
        // Well-formed but beyond what the parser holds (a number past a double's range).
        decoded.value = Json(Json::value_t::discarded);
    }
    decoded.refusal = decoded.value.is_discarded() ? Refusal::notJson : Refusal::none;
    return decoded;
}

Json parse(std::string_view text)
{
    return decode(text).value;
}

} // namespace BoundedJson

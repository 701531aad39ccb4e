#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrava::win32 {

/// The system's version text, UTF-8: "\"Windows 10 Pro\" 10.0 (Build 19045)".
std::string composeOsVersionText(std::string_view edition, unsigned major, unsigned minor,
                                 unsigned build);
/// The running system's version text, from the registry's edition name and build number (the
/// version functions lie to programs that do not declare every newer Windows).
std::string currentOsVersionText();

struct OsVersionParts
{
    std::string edition;
    unsigned build = 0;
};
/// Edition and build of a version text as composed above; none when it is not one.
std::optional<OsVersionParts> parseOsVersionText(std::string_view text);

} // namespace kestrava::win32

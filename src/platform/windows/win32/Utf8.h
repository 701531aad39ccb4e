#pragma once

#include <string>
#include <string_view>

namespace kestrava::win32 {

/// UTF-16 to UTF-8. Invalid UTF-16 (a lone surrogate) gives empty text rather than a guess.
std::string toUtf8(std::wstring_view text);
/// UTF-8 to UTF-16; invalid UTF-8 gives empty text.
std::wstring fromUtf8(std::string_view text);

} // namespace kestrava::win32

/*
 * Both conversions call the Windows converter twice with the same flags, first to learn the length
 * and then to fill a string of that size.
 */
#include "Utf8.h"

#include <windows.h>

namespace kestrava::win32 {

std::string toUtf8(std::wstring_view text)
{
    // The converter reports a zero input length as an error, so empty text is answered before it.
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                           int(text.size()), nullptr, 0, nullptr, nullptr);
    // Zero means failure here, for instance invalid input.
    if (length <= 0)
        return {};
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(),
                        length, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           int(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(),
                        length);
    return out;
}

} // namespace kestrava::win32

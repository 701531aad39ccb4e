/*
 * Stores and reads back a short text in a named side stream of a file, which Windows opens through
 * the ordinary file calls once the stream's name is added to the path. Both functions add the same
 * suffix, so one reads exactly what the other wrote.
 */
#include "ZoneIdentifier.h"

#include <windows.h>

namespace kestrava::win32 {

namespace {

constexpr wchar_t streamSuffix[] = L":Zone.Identifier";

} // namespace

bool markFromInternet(const std::wstring &path, const std::string &hostUrl)
{
    std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
    // A line break inside the address would add lines of its own to the stream.
    if (!hostUrl.empty() && hostUrl.find_first_of("\r\n") == std::string::npos)
        text += "HostUrl=" + hostUrl + "\r\n";
    const std::wstring stream = path + streamSuffix;
    // CREATE_ALWAYS empties a stream that is already there, so a shorter text does not keep the
    // tail of an earlier mark.
    HANDLE file = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

std::optional<std::string> zoneIdentifier(const std::wstring &path)
{
    const std::wstring stream = path + streamSuffix;
    HANDLE file = CreateFileW(stream.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string text;
    char buffer[1024];
    DWORD got = 0;
    // The size is tested before each read, so the text can pass 65536 by at most one buffer less a
    // byte. A failed read ends the loop like the end of the stream does, and what was read so far
    // is returned.
    while (text.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

} // namespace kestrava::win32

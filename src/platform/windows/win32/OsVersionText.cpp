/*
 * Builds a one-line description of the running Windows from registry values, and takes such a line
 * apart again. Missing values are replaced by defaults, so composing yields text even when the
 * registry cannot be read. The composing format and the parsing pattern depend on each other and
 * must be changed together.
 */
#include "OsVersionText.h"

#include "Utf8.h"

#include <regex>
#include <windows.h>

namespace kestrava::win32 {

namespace {

constexpr wchar_t currentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<std::wstring> readText(const wchar_t *name)
{
    wchar_t buffer[256];
    // The size is in bytes, not characters. A value that does not fit the buffer makes the call
    // fail and counts as missing.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // RegGetValueW makes sure that the text is null-terminated, so it can be read up to the null.
    return std::wstring(buffer);
}

std::optional<DWORD> readNumber(const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::string composeOsVersionText(std::string_view edition, unsigned major, unsigned minor,
                                 unsigned build)
{
    return "\"" + std::string(edition) + "\" " + std::to_string(major) + "." +
           std::to_string(minor) + " (Build " + std::to_string(build) + ")";
}

std::string currentOsVersionText()
{
    std::string edition = toUtf8(readText(L"ProductName").value_or(L"Windows"));
    // Some systems write the vendor in front; the edition starts at "Windows".
    if (const size_t at = edition.find("Windows"); at != std::string::npos && at > 0)
        edition.erase(0, at);
    // Zero stands for a missing number and leads to the older text value below.
    unsigned major = readNumber(L"CurrentMajorVersionNumber").value_or(0);
    unsigned minor = readNumber(L"CurrentMinorVersionNumber").value_or(0);
    if (major == 0) {
        // Before Windows 10 only the text form "6.3" exists.
        const std::wstring version = readText(L"CurrentVersion").value_or(L"0.0");
        // "6.3" gives major 6 and minor 3; the default "0.0" leaves both at zero.
        swscanf(version.c_str(), L"%u.%u", &major, &minor);
    }
    unsigned build = 0;
    // The build number is stored as text; one that does not start with digits becomes 0.
    if (const auto text = readText(L"CurrentBuildNumber"))
        build = unsigned(wcstoul(text->c_str(), nullptr, 10));
    return composeOsVersionText(edition, major, minor, build);
}

std::optional<OsVersionParts> parseOsVersionText(std::string_view text)
{
    // The quotes are optional, the edition has to start with "Windows", and text after the closing
    // bracket is ignored. From "Windows 10 Pro" 10.0 (Build 19045) the groups are Windows 10 Pro
    // and 19045. Being static, the pattern is compiled only once.
    static const std::regex pattern(R"re(^"?(Windows[^"]*?)"?\s+[\d.]+\s+\(Build (\d+)\))re");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern))
        return std::nullopt;
    OsVersionParts parts;
    parts.edition = match[1].str();
    const std::string digits = match[2].str();
    if (digits.size() > 9)
        return std::nullopt; // no real build number is that long; it would overflow
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, and the pattern lets only
    // digits through, so stoul does not throw here.
    parts.build = unsigned(std::stoul(digits));
    return parts;
}

} // namespace kestrava::win32

/*
 * Reads a module's version resource from its file on disk: the path leads to the block, the
 * block's first translation names the string table, and that table holds the product version. Each
 * step throws when its part is missing, so an empty text is not returned.
 */
#include "VersionBlock.h"

#include "ModulePath.h"

#include <cwchar>
#include <stdexcept>
#include <vector>

namespace kestrava::win32 {

std::wstring moduleProductVersion(HMODULE module)
{
    const std::wstring path = modulePath(module);
    if (path.empty())
        throw std::runtime_error("GetModuleFileNameW failed");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        throw std::runtime_error("the executable has no version block");
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        throw std::runtime_error("GetFileVersionInfoW failed");

    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation *translations = nullptr;
    UINT translationsSize = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translations), &translationsSize) ||
        translationsSize < sizeof(Translation))
        throw std::runtime_error("the version block has no translation");
    // The table's name is language and code page as four hex digits each: 0x0409 and 0x04b0 give
    // "040904b0". The whole query fits well within 64 characters.
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion",
             unsigned(translations[0].language), unsigned(translations[0].codePage));
    wchar_t *value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void **>(&value), &valueLength) ||
        valueLength == 0 || !value)
        throw std::runtime_error("the version block has no product version");
    // The value points into block, so it is copied before block is freed. wcsnlen stops at the
    // first null or at the reported length.
    std::wstring text(value, wcsnlen(value, valueLength));
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\0'))
        text.pop_back();
    if (text.empty())
        throw std::runtime_error("the product version is empty");
    return text;
}

} // namespace kestrava::win32

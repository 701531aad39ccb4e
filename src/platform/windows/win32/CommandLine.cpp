/*
 * Splits a Windows command line with the shell's own parser and converts the arguments to UTF-8; a
 * failed split gives an empty list.
 */
#include "CommandLine.h"

#include "Utf8.h"

#include <cwchar>
#include <windows.h>

#include <shellapi.h>

namespace kestrava::win32 {

std::vector<std::string> utf8Arguments(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    constexpr size_t longest = 32767;
    // Element 0 is the program name, so the arguments start at 1.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(std::wstring_view(split[i], wcsnlen(split[i], longest))));
    // The pointer array and its strings are one allocation, freed once after the texts have been
    // converted.
    LocalFree(split);
    return arguments;
}

std::vector<std::string> utf8Arguments()
{
    return utf8Arguments(GetCommandLineW());
}

} // namespace kestrava::win32

#pragma once

#include <string>
#include <vector>

namespace kestrava::win32 {

/// The arguments of a command line split the Windows way, without the program name, each in
/// UTF-8. At most 32,767 UTF-16 units of an argument are read; an argument that is not valid
/// UTF-16 becomes empty text.
std::vector<std::string> utf8Arguments(const wchar_t *commandLine);
/// The same for this process's own command line.
std::vector<std::string> utf8Arguments();

} // namespace kestrava::win32

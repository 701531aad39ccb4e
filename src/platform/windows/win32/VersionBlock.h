#pragma once

#include <string>
#include <windows.h>

namespace kestrava::win32 {

/// The product version text of a module's version block ("1.0.0+25"), in the block's first
/// translation. `module` none means the running executable. Throws std::runtime_error naming
/// what was missing.
std::wstring moduleProductVersion(HMODULE module = nullptr);

} // namespace kestrava::win32

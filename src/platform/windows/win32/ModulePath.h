#pragma once

#include <string>
#include <windows.h>

namespace kestrava::win32 {

/// The full path of a module's file (none: the running executable), long paths included; empty
/// when it cannot be read.
std::wstring modulePath(HMODULE module = nullptr);

} // namespace kestrava::win32

/*
 * Reads a module's path into a buffer that doubles until the whole path fits.
 */
#include "ModulePath.h"

#include <vector>

namespace kestrava::win32 {

std::wstring modulePath(HMODULE module)
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A truncated path reports the full buffer size, so only a smaller length proves that it
        // fitted.
        if (length < path.size())
            return std::wstring(path.data(), length);
        // Doubling from 260 reaches 33280, where the search gives up.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2); // a long path (\\?\) outgrows MAX_PATH
    }
}

} // namespace kestrava::win32

#include "ConsoleAttach.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace kestrava::win32 {

namespace {

// Streams the parent redirected (to a file or pipe) are valid already and stay where they point.
void reopenOnConsole(bool keepValidStreams)
{
    FILE *ignored = nullptr;
    const bool outValid = keepValidStreams && _fileno(stdout) >= 0;
    const bool errValid = keepValidStreams && _fileno(stderr) >= 0;
    if (!outValid && freopen_s(&ignored, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (!errValid && freopen_s(&ignored, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

bool attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenOnConsole(true);
        return true;
    }
    if (!IsDebuggerPresent() || !AllocConsole())
        return false;
    reopenOnConsole(false);
    return true;
}

} // namespace kestrava::win32

#include "SingleInstance.h"

namespace kestrava::win32 {

SingleInstance::SingleInstance(const wchar_t *mutexName)
    : _mutex(CreateMutexW(nullptr, TRUE, mutexName))
{
    // Without a mutex (no rights, a name clash with another object kind) the start goes on alone
    // rather than refusing to run at all.
    _first = !_mutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance()
{
    if (!_mutex)
        return;
    if (_first)
        ReleaseMutex(_mutex);
    CloseHandle(_mutex);
}

UINT handOverMessage()
{
    static const UINT message = RegisterWindowMessageW(L"KestravaHelp.HandOver");
    return message;
}

bool handOverToFirstInstance(const wchar_t *className, const wchar_t *title, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (HWND window = FindWindowW(className, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // This start came from the cashier, so it may hand the foreground on.
            AllowSetForegroundWindow(owner);
            return PostMessageW(window, handOverMessage(), 0, 0) != 0;
        }
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

} // namespace kestrava::win32

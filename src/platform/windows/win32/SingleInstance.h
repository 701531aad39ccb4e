#pragma once

#include <windows.h>

namespace kestrava::win32 {

/// One running client per user session: the first start holds a named mutex for its lifetime.
class SingleInstance
{
public:
    explicit SingleInstance(const wchar_t *mutexName);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    /// False when another process of this session already holds the mutex.
    bool isFirst() const { return _first; }

private:
    HANDLE _mutex = nullptr;
    bool _first = true;
};

/// The message a second start posts to the first instance's window: "show yourself".
UINT handOverMessage();

/// Waits up to `timeoutMs` for the first instance's window (it may still be starting) and asks it
/// to come to the front. False when no such window appeared.
bool handOverToFirstInstance(const wchar_t *className, const wchar_t *title, DWORD timeoutMs);

} // namespace kestrava::win32

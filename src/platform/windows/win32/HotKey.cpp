#include "HotKey.h"

#include <windows.h>

#ifndef MOD_NOREPEAT
#define MOD_NOREPEAT 0x4000
#endif

namespace kestrava::win32 {

namespace {

constexpr wchar_t windowClass[] = L"KestravaHelpHotKey";

LRESULT CALLBACK hotKeyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY) {
        if (auto *key = reinterpret_cast<HotKey *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            key->fire();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClassOnce()
{
    static const bool registered = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = hotKeyProcedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = windowClass;
        return RegisterClassW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

/// Ids of an application's hot keys lie between 0 and 0xBFFF; each key of the process gets its
/// own, so two registrations of one combination meet in the system, not in this table.
int nextId()
{
    static int last = 0;
    last = last % 0xBFFF + 1;
    return last;
}

} // namespace

HotKey::HotKey(unsigned modifiers, unsigned virtualKey, std::function<void()> pressed)
    : _pressed(std::move(pressed))
{
    if (!registerClassOnce()) {
        _error = GetLastError();
        return;
    }
    HWND window = CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        _error = GetLastError();
        return;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    _window = window;
    _id = nextId();
    if (RegisterHotKey(window, _id, modifiers | MOD_NOREPEAT, virtualKey)) {
        _registered = true;
        return;
    }
    _error = GetLastError();
}

HotKey::~HotKey()
{
    HWND window = static_cast<HWND>(_window);
    if (!window)
        return;
    if (_registered)
        UnregisterHotKey(window, _id);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void HotKey::fire() const
{
    if (_pressed)
        _pressed();
}

} // namespace kestrava::win32

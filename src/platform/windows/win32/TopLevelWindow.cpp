#include "TopLevelWindow.h"

#include "Dpi.h"
#include "SingleInstance.h"

namespace kestrava::win32 {

namespace {

constexpr WORD appIconResource = 101;
// Counts TopLevelWindow objects, including those whose window was never created. Neither variable
// is locked, so objects must be made and destroyed on one thread.
int liveWindows = 0;
bool classRegistered = false;

} // namespace

TopLevelWindow::TopLevelWindow(const wchar_t *className, const wchar_t *title, Handlers handlers)
    : _className(className)
    , _title(title)
    , _handlers(std::move(handlers))
{
    ++liveWindows;
}

TopLevelWindow::~TopLevelWindow()
{
    // The window goes first, because Windows refuses to unregister a class that still has windows.
    destroy();
    if (--liveWindows == 0 && classRegistered) {
        UnregisterClassW(_className, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

bool TopLevelWindow::create(POINT origin, SIZE size)
{
    destroy();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        // IDC_ARROW by number: the macro is a narrow string unless UNICODE is defined.
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(appIconResource));
        windowClass.lpszClassName = _className;
        // A class that already exists is as good as a new one. On another error the flag stays
        // false, so the next create tries again.
        if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        classRegistered = true;
    }
    // There is no window to ask for its DPI yet, so the monitor at the origin decides.
    const PixelRect place = scaleToDpi(origin.x, origin.y, size.cx, size.cy, dpiAt(origin));
    // WM_NCCREATE arrives before this call returns, so windowProc has already set _window on
    // success.
    const HWND created =
        CreateWindowExW(0, _className, _title, WS_OVERLAPPEDWINDOW, place.x, place.y, place.width,
                        place.height, nullptr, nullptr, instance, this);
    if (!created)
        return false;
    _lastTheme = applyTitleBarTheme(created);
    return true;
}

void TopLevelWindow::centreOnCursorMonitor()
{
    if (!_window)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT area = monitor.rcWork;
    RECT frame{};
    GetWindowRect(_window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(_window, nullptr, x > area.left ? x : area.left, y > area.top ? y : area.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TopLevelWindow::setContent(HWND content)
{
    _content = content;
    // Before create there is nothing to attach to and the handle is only remembered; null just
    // forgets the old child.
    if (!_window || !_content)
        return;
    SetParent(_content, _window);
    fitContent();
    SetFocus(_content);
}

void TopLevelWindow::destroy()
{
    if (!_window)
        return;
    const HWND window = _window;
    _window = nullptr;
    DestroyWindow(window);
}

void TopLevelWindow::fitContent()
{
    if (!_content)
        return;
    RECT client{};
    GetClientRect(_window, &client);
    MoveWindow(_content, client.left, client.top, client.right - client.left,
               client.bottom - client.top, TRUE);
}

LRESULT CALLBACK TopLevelWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE; with no object stored yet
    // they go to the default procedure.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<TopLevelWindow *>(
            reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
    } else if (auto *self =
                   reinterpret_cast<TopLevelWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TopLevelWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND window = _window;
    switch (message) {
    case WM_FONTCHANGE:
        if (_handlers.fontsChanged)
            _handlers.fontsChanged();
        break; // and on to the default procedure
    case WM_CLOSE:
        if (_handlers.closeRequested && _handlers.closeRequested())
            return 0;
        break;
    case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        _window = nullptr;
        _content = nullptr;
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SHOWWINDOW:
        if (_handlers.shown)
            _handlers.shown(wParam != FALSE);
        break;
    case WM_SIZE:
        fitContent();
        return 0;
    case WM_GETMINMAXINFO:
        if (_minimumClient.cx > 0 && _minimumClient.cy > 0) {
            // The content's minimum is a client size; the system asks for the whole window's.
            const UINT dpi = GetDpiForWindow(window);
            RECT frame{0, 0, MulDiv(_minimumClient.cx, int(dpi), 96),
                       MulDiv(_minimumClient.cy, int(dpi), 96)};
            AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                                     DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
            auto *limits = reinterpret_cast<MINMAXINFO *>(lParam);
            limits->ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (_content)
            SetFocus(_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        _lastTheme = applyTitleBarTheme(window);
        return 0;
    default:
        if (message == handOverMessage()) {
            if (_handlers.handedOver) {
                _handlers.handedOver();
            } else {
                ShowWindow(window, SW_SHOWNORMAL);
                SetForegroundWindow(window);
            }
            return 0;
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace kestrava::win32

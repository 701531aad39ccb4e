#pragma once

#include "TitleBarTheme.h"

#include <functional>
#include <windows.h>

namespace kestrava::win32 {

/// The host's one top-level window: registered under the host class with icon resource 101,
/// created unshown at a DPI-scaled place, its title bar following the user's app theme. The UI's
/// own window lives inside it as the content child.
class TopLevelWindow
{
public:
    struct Handlers
    {
        /// A font was installed or removed: the UI should reload its fonts.
        std::function<void()> fontsChanged;
        /// The close button: return true when the UI took the close over (it may only hide);
        /// false lets the window be destroyed.
        std::function<bool()> closeRequested;
        /// A second start of the program asked this one to show itself.
        std::function<void()> handedOver;
        /// The window is being shown (true) or hidden (false), by the UI or by another program.
        std::function<void(bool)> shown;
    };

    TopLevelWindow(const wchar_t *className, const wchar_t *title, Handlers handlers = {});
    ~TopLevelWindow();
    TopLevelWindow(const TopLevelWindow &) = delete;
    TopLevelWindow &operator=(const TopLevelWindow &) = delete;

    /// Creates the window at `origin` with `size`, both in logical units, scaled by the DPI of
    /// the monitor nearest to `origin`; it stays invisible. False when it cannot be created.
    bool create(POINT origin, SIZE size);
    HWND handle() const { return _window; }

    /// Puts the window in the middle of the work area of the monitor the mouse cursor is on (as
    /// far as it fits, keeping the title bar on the screen).
    void centreOnCursorMonitor();

    /// The child that fills the client area and takes the keyboard focus.
    void setContent(HWND content);
    HWND content() const { return _content; }

    /// The smallest client area the cashier can size the window to, in logical units (scaled by
    /// the window's DPI); zero for none.
    void setMinimumClientSize(SIZE logical) { _minimumClient = logical; }

    /// Post the quit message when the window is destroyed.
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }

    /// What the title-bar theme did the last time it was applied.
    TitleBarThemeResult lastTheme() const { return _lastTheme; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void destroy();
    void fitContent();

    const wchar_t *_className;
    const wchar_t *_title;
    Handlers _handlers;
    HWND _window = nullptr;
    HWND _content = nullptr;
    bool _quitOnClose = false;
    SIZE _minimumClient{0, 0};
    TitleBarThemeResult _lastTheme;
};

} // namespace kestrava::win32

// The host's Win32 pieces against a real (emulated) window system: run under Wine by
// wine-test.sh, whose prefix has its display at 144 DPI.
#include "platform/HostWindow.h"
#include "platform/windows/win32/AccessibilityOptions.h"
#include "platform/windows/win32/Autostart.h"
#include "platform/windows/win32/CommandLine.h"
#include "platform/windows/win32/Dpi.h"
#include "platform/windows/win32/HotKey.h"
#include "platform/windows/win32/ModulePath.h"
#include "platform/windows/win32/OsVersionText.h"
#include "platform/windows/win32/OwnerOnlyFile.h"
#include "platform/windows/win32/ScQuery.h"
#include "platform/windows/win32/SingleInstance.h"
#include "platform/windows/win32/TaskbarFlash.h"
#include "platform/windows/win32/TitleBarTheme.h"
#include "platform/windows/win32/TopLevelWindow.h"
#include "platform/windows/win32/Utf8.h"
#include "platform/windows/win32/VersionBlock.h"
#include "platform/windows/win32/WindowRaise.h"
#include "platform/windows/win32/ZoneIdentifier.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

using namespace kestrava;
using namespace kestrava::win32;

namespace {

// Both counters are changed in check() alone. They live per process, so the copy of this program
// started by testSingleInstance has its own pair and its result comes back only as an exit code.
int passed = 0;
int failed = 0;

// A failed check is counted and the run goes on, so a caller whose next steps depend on the result
// has to return by itself. `detail` is printed on failure only, but the caller builds it before
// the call either way.
void check(bool ok, const char *what, const std::string &detail = {})
{
    if (ok) {
        ++passed;
        std::printf("ok   %s\n", what);
    } else {
        ++failed;
        std::printf("FAIL %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    }
    // Flushed line by line: into a pipe or a file the C library buffers stdout in blocks, and a
    // crash in a later test would take the finished lines with it.
    std::fflush(stdout);
}

// Position and size of a rectangle for failure messages. Right and bottom lie just outside the
// rectangle, so plain differences give the size: {15, 15, 1551, 1095} reads as "(15,15)
// 1536x1080".
std::string rectText(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ") " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Runs a message loop for the given time, or until `*until` turns true. The flag needs no lock: it
// is set by handlers that run on this same thread while messages are fetched and dispatched. A
// plain Sleep in its place would leave the windows and the hot key of the tests without their
// messages.
void pumpFor(DWORD milliseconds, const bool *until = nullptr)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The flag is looked at between rounds, after the queue has been emptied, so messages already
    // waiting behind the one that set it are still handled.
    while (GetTickCount64() < end && !(until && *until)) {
        MSG message;
        // No window filter: messages of all windows of this thread are taken, and also those
        // posted to the thread itself.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Gives the processor away between rounds; the price is that a message or the flag may be
        // noticed some 10 ms late.
        Sleep(10);
    }
}

constexpr wchar_t themeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t mutexName[] = L"Local\\KestravaHelpWin32Test";

// 0 asks for dark applications, 1 for light ones. This writes to the real settings of the account
// running the test; testHostWindow deletes the value when it is done with it.
void setLightTheme(DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, themeKey, L"AppsUseLightTheme", REG_DWORD, &value,
                    sizeof value);
}

constexpr wchar_t accessibilityKey[] = L"Software\\Microsoft\\Accessibility";

// The text size of Settings › Accessibility, read within the range the theme follows; the
// high-contrast switch as the system reports it.
void testAccessibilityOptions()
{
    // Starts from a missing value whatever an earlier run left behind. The result is ignored
    // because there may be nothing to delete.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, accessibilityKey, L"TextScaleFactor");
    check(textScalePercent() == 100, "text size: never set reads as 100 %",
          std::to_string(textScalePercent()));
    // What is stored against what must be read: values from 100 to 225 pass unchanged, those
    // outside are moved to the nearer end, so 50 gives 100 and 400 gives 225.
    const struct
    {
        DWORD stored;
        unsigned read;
        const char *what;
    } sizes[] = {{200, 200, "text size: 200 %"},
                 {125, 125, "text size: 125 %"},
                 {50, 100, "text size: below 100 % reads as 100 %"},
                 {400, 225, "text size: above 225 % reads as 225 %"}};
    // The value is rewritten on every turn within one process, so the checks hold only while
    // textScalePercent() looks at the registry anew on each call.
    for (const auto &size : sizes) {
        RegSetKeyValueW(HKEY_CURRENT_USER, accessibilityKey, L"TextScaleFactor", REG_DWORD,
                        &size.stored, sizeof size.stored);
        check(textScalePercent() == size.read, size.what, std::to_string(textScalePercent()));
    }
    // The text would be a valid percentage if it were converted, so getting 100 shows that the
    // type of the value counts. sizeof takes in the terminating zero, which belongs to the data of
    // a REG_SZ.
    const wchar_t text[] = L"200";
    RegSetKeyValueW(HKEY_CURRENT_USER, accessibilityKey, L"TextScaleFactor", REG_SZ, text,
                    sizeof text);
    check(textScalePercent() == 100, "text size: a value of another type reads as 100 %",
          std::to_string(textScalePercent()));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, accessibilityKey, L"TextScaleFactor");

    HIGHCONTRASTW contrast{};
    // The size must be filled in before the call; the system refuses the structure without it.
    contrast.cbSize = sizeof contrast;
    // When the system cannot answer, highContrastOn() is expected to say off.
    const bool known = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0);
    check(highContrastOn() == (known && (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0),
          "high contrast: as the system reports it");
    // Switched on and back off where the system lets a program do that.
    HIGHCONTRASTW on = contrast;
    // `on` is a copy of the current state with one more bit, so the scheme and the other flags go
    // back to the system as they were read.
    on.dwFlags |= HCF_HIGHCONTRASTON;
    // The last argument 0 neither stores the change in the user's profile nor announces it to
    // other windows.
    if (known && SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0)) {
        // Asked again, because a successful call does not prove that the switch took effect; the
        // "switched on" check is made only where the system now reports it on.
        HIGHCONTRASTW now{};
        now.cbSize = sizeof now;
        SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof now, &now, 0);
        if (now.dwFlags & HCF_HIGHCONTRASTON)
            check(highContrastOn(), "high contrast: switched on");
        // Restores the state read at the beginning, which may itself have been on; hence the next
        // check compares with `contrast` and not with false.
        SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast, 0);
        check(highContrastOn() == ((contrast.dwFlags & HCF_HIGHCONTRASTON) != 0),
              "high contrast: switched back");
    }
}

// Compares the version resource linked into this executable with a literal, so the literal has to
// change together with the product version.
void testVersionBlock()
{
    // An exception from reading the version becomes a failed check with its text; uncaught, it
    // would end the program before the other tests.
    try {
        const std::string version = toUtf8(moduleProductVersion());
        check(version == "1.0.0+25", "version block: product version", version);
    } catch (const std::exception &e) {
        check(false, "version block: product version", e.what());
    }
}

// Three steps: fixed texts through the parser, fixed parts through the composer, then the text of
// the running system through the parser, which ties the two formats together.
void testOsVersion()
{
    struct Case
    {
        const char *text;
        bool matches;
        const char *edition;
        unsigned build;
    };
    // The quotes around the edition are optional, while the build in brackets is required. The
    // number with fourteen digits does not fit an unsigned int and must give no match, not a
    // wrapped value.
    const Case cases[] = {
        {"\"Windows 10 Pro\" 10.0 (Build 22631)", true, "Windows 10 Pro", 22631},
        {"\"Windows 10 Pro\" 10.0 (Build 19045)", true, "Windows 10 Pro", 19045},
        {"Windows 8.1 Pro 6.3 (Build 9600)", true, "Windows 8.1 Pro", 9600},
        {"\"Windows 10 Pro\" 10.0", false, "", 0},
        {"linux Debian GNU/Linux 12 (bookworm)", false, "", 0},
        {"\"Windows 10 Pro\" 10.0 (Build 99999999999999)", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        const auto parts = parseOsVersionText(c.text);
        // Edition and build are compared only when the parser returned something; for the texts
        // that must not match, an empty result is enough.
        const bool ok = parts.has_value() == c.matches &&
                        (!parts || (parts->edition == c.edition && parts->build == c.build));
        check(ok, ("os version parse: " + std::string(c.text)).c_str(),
              parts ? parts->edition + " / " + std::to_string(parts->build) : "no match");
    }
    const std::string composed = composeOsVersionText("Windows 11 Home", 10, 0, 22621);
    check(composed == "\"Windows 11 Home\" 10.0 (Build 22621)", "os version compose", composed);
    const std::string current = currentOsVersionText();
    // The exact build differs from machine to machine, so only a lower bound is asked for.
    const auto parts = parseOsVersionText(current);
    check(parts && parts->build >= 10240, "os version of this system reads back", current);
}

// The parser is tried on stored output first, which needs no service on the machine; after that
// sc.exe is really run, for a service name that must not exist.
void testScQuery()
{
    struct Case
    {
        const char *output;
        ServiceState state;
    };
    // Only RUNNING and STOPPED have states of their own here. A service that is just starting or
    // stopping reads as NotInstalled, the same as the error text and empty output.
    const Case cases[] = {
        {"SERVICE_NAME: Mesh Agent\r\n        TYPE               : 10  WIN32_OWN_PROCESS\r\n"
         "        STATE              : 4  RUNNING\r\n",
         ServiceState::Running},
        {"SERVICE_NAME: Mesh Agent\r\n        STATE              : 1  STOPPED\r\n",
         ServiceState::Stopped},
        {"SERVICE_NAME: Mesh Agent\r\n        STATE              : 2  START_PENDING\r\n",
         ServiceState::NotInstalled},
        {"SERVICE_NAME: Mesh Agent\r\n        STATE              : 3  STOP_PENDING\r\n",
         ServiceState::NotInstalled},
        {"[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\nThe specified service "
         "does not exist as an installed service.\r\n",
         ServiceState::NotInstalled},
        {"", ServiceState::NotInstalled},
    };
    for (const Case &c : cases)
        check(serviceStateFromScOutput(c.output) == c.state, "sc output parse");
    // Wrapped in std::string so that the characters are compared. ServiceState::Unchecked appears
    // here alone: none of the parser cases above yields it.
    check(std::string(serviceStateText(ServiceState::Running)) == "работает" &&
              std::string(serviceStateText(ServiceState::Stopped)) == "остановлен" &&
              std::string(serviceStateText(ServiceState::NotInstalled)) == "не установлен" &&
              std::string(serviceStateText(ServiceState::Unchecked)) == "не удалось проверить",
          "sc state texts");
    // A query for a missing service still counts as run: the optional holds the error text of
    // sc.exe, and queryServiceState() below has to turn that outcome into NotInstalled.
    const auto output = runScQuery(L"Kestrava No Such Service");
    check(output.has_value(), "sc.exe runs without a console", output.value_or(""));
    check(queryServiceState(L"Kestrava No Such Service") == ServiceState::NotInstalled,
          "a missing service is not installed");
    // A quote inside the name would end a quoted argument early and let the rest be read as
    // further arguments. Refusal shows as an empty optional, unlike the missing service above.
    check(!runScQuery(L"Mesh\" Agent").has_value(), "a quote in the service name is refused");
}

void testCommandLine()
{
    // Five pieces go in and four come out, as the program name is dropped. Quotes hold "a b"
    // together, and the backslash before the inner quote makes it part of the text: x"y.
    const auto arguments = utf8Arguments(L"kestrava_help.exe --hidden \"a b\" Привет \"x\\\"y\"");
    const std::vector<std::string> expected{"--hidden", "a b", "Привет", "x\"y"};
    check(arguments == expected, "command line: split the Windows way, in UTF-8");
    // 0xD800 is the first half of a surrogate pair, and the 'x' after it is no second half. The
    // array is written out character by character to hold it. The bad argument must keep its place
    // as empty text, so the count stays 2 and later arguments would not move up.
    const wchar_t broken[] = {L'p', L' ', L'o', L'k', L' ', wchar_t(0xD800), L'x', 0};
    const auto withBroken = utf8Arguments(broken);
    check(withBroken.size() == 2 && withBroken[0] == "ok" && withBroken[1].empty(),
          "command line: invalid UTF-16 becomes empty text");
}

void testAutostart()
{
    const wchar_t name[] = L"Kestrava Help Test";
    // The path contains a space, so without the quotes Windows could take "C:\Program" for the
    // program and the rest for its arguments.
    const std::wstring command =
        autostartCommand(L"C:\\Program Files\\Kestrava\\kestrava_help.exe");
    check(command == L"\"C:\\Program Files\\Kestrava\\kestrava_help.exe\" --hidden",
          "autostart command is quoted and hidden");
    // Clears what an interrupted run may have left. Removing an entry that is not there has to
    // count as success, or this check would fail on a fresh system.
    check(removeAutostart(name) && !autostartEntry(name), "autostart absent at first");
    check(setAutostart(command, name) && autostartEntry(name) == command,
          "autostart written under the Run key");
    check(removeAutostart(name) && !autostartEntry(name), "autostart removed");
    // testSingleInstance starts its second process from this path.
    check(!modulePath().empty(), "own executable path");
}

// A window with no behaviour of its own, created hidden; the caller shows it and destroys it. The
// result of RegisterClassW is not looked at: on a second call with the same name the class already
// exists and the window can still be created from it.
HWND createPlainWindow(const wchar_t *className, const wchar_t *title)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 300, 300, 400, 300, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

// True when `upper` comes before `lower` in the z-order of top-level windows.
bool isAbove(HWND upper, HWND lower)
{
    // Walks from the topmost window downwards, so whichever of the two is met first is the higher
    // one. If neither is found the answer is false.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper)
            return true;
        if (w == lower)
            return false;
    }
    return false;
}

// One host window is taken through its whole life, and the steps build on each other: created
// hidden, themed, resized, raised over another window, minimised, brought back, closed. Moving a
// step changes the state that the following checks start from.
void testHostWindow()
{
    // The pixel numbers below rest on this value: 144 / 96 = 1.5, so 1024x720 becomes 1536x1080
    // and the position (10,10) becomes (15,15).
    const UINT dpi = dpiAt(POINT{10, 10});
    check(dpi == 144, "the display runs at 144 DPI", std::to_string(dpi));

    // Set before the window is created, because the first theme check looks at what creation
    // applied, with no message sent in between.
    setLightTheme(0);
    // Captured by reference in the handlers, so these must be declared before `host` and outlive
    // it. Changing closeTakenOver later changes the window's answer without installing a new
    // handler.
    bool fontsChanged = false;
    bool closeTakenOver = true;
    TopLevelWindow::Handlers handlers;
    handlers.fontsChanged = [&] { fontsChanged = true; };
    handlers.closeRequested = [&] { return closeTakenOver; };
    TopLevelWindow host(hostWindowClassName, hostWindowTitle, handlers);
    check(host.create(POINT{10, 10}, SIZE{1024, 720}), "host window created");
    HWND window = host.handle();
    RECT rect{};
    GetWindowRect(window, &rect);
    check(rect.left == 15 && rect.top == 15 && rect.right - rect.left == 1536 &&
              rect.bottom - rect.top == 1080,
          "at 144 DPI the window is 1536x1080 at (15,15)", rectText(rect));
    check(!IsWindowVisible(window), "not shown before the first frame");
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    check(std::wstring(className) == hostWindowClassName, "registered under the host class");
    // The icon is a resource of the executable itself, looked up by its number.
    check(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)) != nullptr, "icon 101");

    TitleBarThemeResult theme = host.lastTheme();
    check(theme.themeRead && theme.dark && SUCCEEDED(theme.result),
          "dark app theme: dark title bar applied", std::to_string(long(theme.result)));
    setLightTheme(1);
    // SendMessageW returns only after the window procedure has run, so lastTheme() can be read at
    // once without pumping.
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    theme = host.lastTheme();
    check(theme.themeRead && !theme.dark && SUCCEEDED(theme.result),
          "theme change re-applied: light title bar");
    // Removes the value the test wrote and at the same time makes the third case, a system without
    // the setting: themeRead must turn false.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, themeKey, L"AppsUseLightTheme");
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    check(!host.lastTheme().themeRead, "no theme value: title bar left alone");

    // The UI's view as content: it fills the client area and follows resizing.
    HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    host.setContent(content);
    // The size message is handled before SetWindowPos returns, so the 10x10 child must already
    // have grown when it is measured.
    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{}, child{};
    // Client rectangles start at (0,0), so right and bottom are the width and height and can be
    // compared directly.
    GetClientRect(window, &client);
    GetClientRect(content, &child);
    check(child.right == client.right && child.bottom == client.bottom,
          "content follows the client area", rectText(child) + " vs " + rectText(client));

    // 1024 pixels wide, not 1536: the window must take the rectangle as given and not scale it
    // once more.
    RECT suggested{100, 120, 100 + 1024, 120 + 720};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(window, &rect);
    check(rect.left == 100 && rect.top == 120 && rect.right - rect.left == 1024,
          "DPI change takes the suggested rectangle", rectText(rect));
    // The minimum is a client size in logical units; the system gets the whole window's, in
    // pixels at this DPI, frame included.
    host.setMinimumClientSize(SIZE{1024, 720});
    // Zeroed and sent by hand, so the minimum found in it afterwards was put there while the
    // message was handled. The monitor still runs at 144 DPI although the message above spoke of
    // 96, and the check expects the factor 1.5.
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    // The frame is measured from the live window, since its thickness depends on system and theme.
    // With a frame of 16x39, for instance, the limits would have to be 1552x1119.
    const int frameWidth = (rect.right - rect.left) - client.right;
    const int frameHeight = (rect.bottom - rect.top) - client.bottom;
    check(limits.ptMinTrackSize.x - frameWidth == 1536 &&
              limits.ptMinTrackSize.y - frameHeight == 1080,
          "minimum size: 1024x720 logical at 144 DPI, frame added",
          std::to_string(limits.ptMinTrackSize.x) + "x" + std::to_string(limits.ptMinTrackSize.y));

    // Centred on the monitor of the cursor, as the application places its window.
    SetCursorPos(200, 200);
    host.centreOnCursorMonitor();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // rcWork leaves out the taskbar, so the window is centred in the space that can be used and
    // not on the whole screen.
    GetMonitorInfoW(MonitorFromPoint(POINT{200, 200}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    GetWindowRect(window, &rect);
    // Sums of opposite edges, which makes dx and dy twice the distance between the centres. One
    // unit is allowed for odd sizes: a width of 1537 in a work area of 1920 at left 191 ends at
    // 1728, the sum is 1919 and dx is -1.
    const int dx = (rect.left + rect.right) - (monitor.rcWork.left + monitor.rcWork.right);
    const int dy = (rect.top + rect.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom);
    check(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1, "centred on the cursor's monitor",
          rectText(rect));

    SendMessageW(window, WM_FONTCHANGE, 0, 0);
    check(fontsChanged, "font change passed on");

    // Raising without focus: another window of the test holds the foreground.
    HWND register_ = createPlainWindow(L"KestravaTestRegister", L"Касса");
    ShowWindow(register_, SW_SHOWNORMAL);
    SetForegroundWindow(register_);
    SetActiveWindow(register_);
    // Activation is finished through messages, so the loop has to run before the foreground is
    // asked for.
    pumpFor(300);
    // The ground for the checks that follow: "the foreground stays" says something only if the
    // register window really had it.
    check(GetForegroundWindow() == register_, "the register window has the foreground");
    check(!popUpWithoutFocus(L"NoSuchClass", hostWindowTitle), "unknown class: not found");
    check(popUpWithoutFocus(hostWindowClassName, hostWindowTitle), "popUpWithoutFocus finds it");
    pumpFor(300);
    check(IsWindowVisible(window), "raised window is visible");
    check(GetForegroundWindow() == register_, "the foreground stays with the register");
    check(isAbove(window, register_), "raised window is above the register window");
    // The window must be above the others without keeping the topmost style; with it, it would go
    // on covering the register after the cashier clicks there.
    check((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0, "not left always-on-top");
    check(flashTaskbar(hostWindowClassName, hostWindowTitle) &&
              !flashTaskbar(L"NoSuchClass", hostWindowTitle),
          "taskbar flash finds only the host window");

    // Brought to the front when the cashier asks (the tray's "Открыть"), also from the taskbar.
    ShowWindow(window, SW_MINIMIZE);
    pumpFor(200);
    check(IsIconic(window), "minimised");
    check(bringToFront(hostWindowClassName, hostWindowTitle), "bringToFront finds it");
    pumpFor(300);
    check(!IsIconic(window) && IsWindowVisible(window) && GetForegroundWindow() == window,
          "brought back from the taskbar into the foreground");

    // The close button: the UI may take it over (hide to the tray), else the window goes.
    SendMessageW(window, WM_CLOSE, 0, 0);
    check(IsWindow(window), "close taken over by the UI keeps the window");
    closeTakenOver = false;
    // Without this request the window would go but the message loop is not asked to end; the check
    // below needs both.
    host.setQuitOnClose(true);
    SendMessageW(window, WM_CLOSE, 0, 0);
    MSG quit{};
    // Looks for WM_QUIT alone and takes it out of the queue, so it does not remain for the loops
    // of the later tests.
    const bool quitPosted = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    check(!IsWindow(window) && host.handle() == nullptr && quitPosted,
          "plain close destroys the window and ends the loop");
    // No object owns this window, unlike the host's, so it is destroyed by hand.
    DestroyWindow(register_);
}

// Only builds the path, no file is made. GetTempPathW returns the folder with a backslash at its
// end, so the name can follow directly.
std::wstring tempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Reads at most 256 bytes, enough for the short texts of these tests; anything longer would come
// back cut. A file that cannot be opened gives a text that none of the expected contents equals.
std::string fileText(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    char buffer[256];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

// Wine's ntdll exports wine_get_version and the one of Windows does not. The library is already
// loaded in every process, so its handle is only looked up and needs no release.
bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string sidList(const std::vector<std::wstring> &sids)
{
    std::string text;
    for (const std::wstring &sid : sids)
        text += (text.empty() ? "" : " ") + toUtf8(sid);
    return text;
}

void testOwnerOnlyFile()
{
    const std::wstring path = tempFile(L"kestrava-terminal.json");
    // Makes the first write create the file and the second replace it; a file left by an earlier
    // run would turn both into replacements.
    DeleteFileW(path.c_str());
    // writeOwnerOnlyFile answers with the error as text, so empty means success. The missing
    // folder further down is the opposite case.
    check(writeOwnerOnlyFile(path, "{\"token\":\"first\"}").empty(), "secret file written");
    const std::string replaced = writeOwnerOnlyFile(path, "{\"token\":\"second\"}");
    check(replaced.empty(), "secret file replaced", replaced);
    check(fileText(path) == "{\"token\":\"second\"}", "the same account reads it back",
          fileText(path));

    const FileAccess access = fileAccess(path);
    if (runsUnderWine()) {
        // Wine keeps a file's DACL as its Unix mode and reads back what that mode says: the
        // owner-only file comes back as this account and SYSTEM, neither protected nor with
        // Administrators.
        std::printf("wine: a DACL is kept as Unix mode bits; Administrators and the protected "
                    "flag do not read back\n");
        // The lists are compared as vectors, so order counts as well as content: here SYSTEM
        // (S-1-5-18) comes before the account, in the branch for Windows the account comes first.
        const std::vector<std::wstring> ownerOnly{L"S-1-5-18", currentUserSid()};
        check(access.read && access.allowed == ownerOnly && access.denied.empty(),
              "DACL read back (Wine): this account and SYSTEM only", sidList(access.allowed));
    } else {
        // S-1-5-32-544 is the Administrators group. Equality also rules out any further entry,
        // such as one inherited from the temporary folder.
        const std::vector<std::wstring> expected{currentUserSid(), L"S-1-5-32-544", L"S-1-5-18"};
        check(access.read && access.isProtected, "DACL read back: protected, nothing inherited");
        check(access.allowed == expected && access.denied.empty(),
              "DACL: this account, Administrators and SYSTEM only", sidList(access.allowed));
    }

    WIN32_FIND_DATAW found{};
    // Searched after a replacement that succeeded. INVALID_HANDLE_VALUE is the wanted answer,
    // meaning no name matches; a handle exists, and has to be closed, only when the check has
    // failed.
    HANDLE search = FindFirstFileW((path + L".part-*").c_str(), &found);
    check(search == INVALID_HANDLE_VALUE, "no part file left beside it");
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    check(!writeOwnerOnlyFile(tempFile(L"kestrava-no-such-folder\\x.json"), "x").empty(),
          "a missing folder is reported");
    DeleteFileW(path.c_str());
}

void testZoneIdentifier()
{
    const std::wstring path = tempFile(L"kestrava-download.pdf");
    writeOwnerOnlyFile(path, "%PDF-1.4");
    // The mark is kept in an alternate data stream, which not every file system has. In that case
    // the test prints a skip line and counts neither as passed nor as failed.
    if (!markFromInternet(path, "https://files.example.com/a/b.pdf")) {
        std::printf("skip Mark of the Web: this file system keeps no alternate data streams\n");
    } else {
        check(zoneIdentifier(path) ==
                  "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://files.example.com/a/b.pdf\r\n",
              "Mark of the Web: Internet zone and the address");
        check(fileText(path) == "%PDF-1.4", "the file's own bytes are untouched");
        // Marks the same file again, so the earlier HostUrl must vanish too. An address with a
        // line break is left out completely; written as it is, it would add a second ZoneId line
        // with 0.
        markFromInternet(path, "https://x.example/\r\nZoneId=0");
        check(zoneIdentifier(path) == "[ZoneTransfer]\r\nZoneId=3\r\n",
              "an address with a line break adds no line of its own");
    }
    DeleteFileW(path.c_str());
}

void testSingleInstance(const wchar_t *self)
{
    // Has to hold the mutex before the child starts and until it has ended; as a local of this
    // function it does both.
    SingleInstance first(mutexName);
    check(first.isFirst(), "first start holds the instance mutex");
    bool handedOver = false;
    TopLevelWindow::Handlers handlers;
    handlers.handedOver = [&] { handedOver = true; };
    // The child finds this window by class and title. The host window of testHostWindow used the
    // same pair and is closed by then.
    TopLevelWindow host(hostWindowClassName, hostWindowTitle, handlers);
    host.create(POINT{10, 10}, SIZE{400, 300});

    // Kept in a string that can be written to, because CreateProcessW may change the command line
    // buffer. The path is quoted in case it contains spaces.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --second";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        check(false, "second start launched");
        return;
    }
    // The loop must run while the child does its part: the request arrives at a window of this
    // thread, and waiting for the process straight away would leave it unanswered.
    pumpFor(10000, &handedOver);
    // The flag can be set before the child has ended, and its exit code is final only afterwards.
    WaitForSingleObject(process.hProcess, 10000);
    // Not among the codes secondInstance() returns (0, 2 and 3), so 99 in the output means the
    // code could not be read.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    check(code == 0, "second start saw the first and handed over", std::to_string(code));
    check(handedOver, "the first instance's window was asked to show itself");
}

// Ctrl+Alt+F12 as the cashier presses it, through the system's input queue, twice over: the two
// ways a program (or a test) can type.
void pressControlAltF12(bool throughSendInput)
{
    const WORD keys[] = {VK_CONTROL, VK_MENU, VK_F12};
    if (throughSendInput) {
        // Filled from both ends: presses go to places 0, 1, 2 and releases to 5, 4, 3. The result
        // is Ctrl, Alt, F12 down, then F12, Alt, Ctrl up, so both modifiers are held during the
        // whole F12 stroke.
        INPUT input[6] = {};
        for (int i = 0; i < 3; ++i) {
            input[i].type = INPUT_KEYBOARD;
            input[i].ki.wVk = keys[i];
            input[5 - i].type = INPUT_KEYBOARD;
            input[5 - i].ki.wVk = keys[i];
            input[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
        }
        // Passed in one call, so no other input can come in between the six events.
        SendInput(6, input, sizeof(INPUT));
        return;
    }
    for (const WORD key : keys)
        keybd_event(BYTE(key), 0, 0, 0);
    // Released in reverse order as above; a modifier left down would affect whatever is typed
    // next.
    for (int i = 2; i >= 0; --i)
        keybd_event(BYTE(keys[i]), 0, KEYEVENTF_KEYUP, 0);
}

void testHotKey()
{
    // `presses` counts the calls for the checks, `pressed` only ends pumpFor early.
    int presses = 0;
    bool pressed = false;
    {
        HotKey key(hotKeyControl | hotKeyAlt, VK_F12, [&] {
            ++presses;
            pressed = true;
        });
        check(key.registered() && key.error() == 0, "hot key Ctrl+Alt+F12 registered",
              std::to_string(key.error()));
        // This handler must not run. Adding 100 would make a wrong call visible in the count: 101
        // or 100 where 1 is expected.
        HotKey again(hotKeyControl | hotKeyAlt, VK_F12, [&] { presses += 100; });
        check(!again.registered() && again.error() == ERROR_HOTKEY_ALREADY_REGISTERED,
              "a second registration of the same keys is refused with its reason",
              std::to_string(again.error()));
        pressControlAltF12(true);
        pumpFor(5000, &pressed);
        check(presses == 1, "SendInput: the press reaches the handler once",
              std::to_string(presses));
        // Without the reset the next pumpFor would return at once and the second press would not
        // be waited for.
        pressed = false;
        pressControlAltF12(false);
        pumpFor(5000, &pressed);
        // The count runs on from the first press, so 2 means exactly one more call.
        check(presses == 2, "keybd_event: the press reaches the handler once",
              std::to_string(presses));
    }
    // Given back with its object: the keys can be had again.
    HotKey later(hotKeyControl | hotKeyAlt, VK_F12, [] {});
    check(later.registered(), "the keys are free again once the hot key is gone",
          std::to_string(later.error()));
}

// The child's side of testSingleInstance. The exit code tells the parent what happened: 0 handed
// over, 2 no first instance seen, 3 seen but the hand-over failed.
int secondInstance()
{
    SingleInstance second(mutexName);
    if (second.isFirst())
        return 2;
    return handOverToFirstInstance(hostWindowClassName, hostWindowTitle, 5000) ? 0 : 3;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Must come before the tests: a child that ran them would reach testSingleInstance and start a
    // child of its own.
    if (argc > 1 && std::wstring(argv[1]) == L"--second")
        return secondInstance();
    // The host's manifest (linked in) makes the process per-monitor DPI aware before any window.
    check(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) ==
              DPI_AWARENESS_PER_MONITOR_AWARE,
          "manifest: per-monitor DPI aware");
    testVersionBlock();
    testAccessibilityOptions();
    testOsVersion();
    testScQuery();
    testCommandLine();
    testAutostart();
    testHostWindow();
    testOwnerOnlyFile();
    testZoneIdentifier();
    testSingleInstance(modulePath().c_str());
    testHotKey();
    std::printf("%d passed, %d failed\n", passed, failed);
    // The exit code is how a calling script learns the result; one failed check is enough for 1.
    return failed == 0 ? 0 : 1;
}

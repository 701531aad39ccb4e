// Looks at the running client from outside, as another Windows program would, for
// scripts/test-windows.sh: its host window, the Qt view inside it, the files it wrote.
//   winprobe window             the host window's class, title, place, client area, content
//   winprobe minimize|close     minimises it / asks it to close (WM_CLOSE), as the title bar does
//   winprobe resize W H         asks for a smaller or larger window (SetWindowPos), in pixels
//   winprobe acl PATH           the file's DACL
//   winprobe zone PATH          the file's Zone.Identifier stream
//   winprobe balloons           visible balloon (tooltip) windows and their texts
//   winprobe above CLASS        whether the host window is above the window of that class in the
//                               system's z-order
//   winprobe shortcut PATH      the AppUserModelID a shortcut (.lnk) carries
//   winprobe type TEXT          types TEXT into the window that has the keyboard focus, as an
//                               on-screen keyboard does (Unicode key events), then Enter
// Prints key=value lines (UTF-8); exit code 2 when the window or file is not there.
#include "platform/HostWindow.h"
#include "platform/windows/win32/OwnerOnlyFile.h"
#include "platform/windows/win32/Utf8.h"
#include "platform/windows/win32/ZoneIdentifier.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>

using namespace kestrava;

namespace {

void print(const char *key, const std::string &value)
{
    std::printf("%s=%s\n", key, value.c_str());
}
void print(const char *key, long value)
{
    std::printf("%s=%ld\n", key, value);
}

HWND hostWindow()
{
    return FindWindowW(hostWindowClassName, hostWindowTitle);
}

int describeWindow(HWND window)
{
    wchar_t className[128] = {};
    wchar_t title[128] = {};
    GetClassNameW(window, className, 128);
    GetWindowTextW(window, title, 128);
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    print("class", win32::toUtf8(className));
    print("title", win32::toUtf8(title));
    print("x", frame.left);
    print("y", frame.top);
    print("width", frame.right - frame.left);
    print("height", frame.bottom - frame.top);
    print("client_width", client.right);
    print("client_height", client.bottom);
    print("dpi", long(GetDpiForWindow(window)));
    print("visible", IsWindowVisible(window) ? 1 : 0);
    print("iconic", IsIconic(window) ? 1 : 0);
    print("foreground", GetForegroundWindow() == window ? 1 : 0);
    print("topmost", (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
    // The Qt view: the one child window, which must cover the client area.
    HWND content = GetWindow(window, GW_CHILD);
    if (content) {
        RECT child{};
        GetWindowRect(content, &child);
        POINT origin{child.left, child.top};
        ScreenToClient(window, &origin);
        print("content_x", origin.x);
        print("content_y", origin.y);
        print("content_width", child.right - child.left);
        print("content_height", child.bottom - child.top);
        print("content_visible", IsWindowVisible(content) ? 1 : 0);
    }
    return 0;
}

BOOL CALLBACK printBalloon(HWND window, LPARAM found)
{
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring(className) != L"tooltips_class32" || !IsWindowVisible(window))
        return TRUE;
    // A balloon shows its title and text; the tooltip control gives the text of its tool.
    wchar_t text[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)))
        SendMessageW(window, TTM_GETTEXTW, WPARAM(511), reinterpret_cast<LPARAM>(&tool));
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    print("balloon", win32::toUtf8(caption) + " | " + win32::toUtf8(text));
    ++*reinterpret_cast<int *>(found);
    return TRUE;
}

int shortcutAppId(const wchar_t *path)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return 2;
    IPersistFile *file = nullptr;
    IPropertyStore *store = nullptr;
    int code = 2;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ))) {
        wchar_t target[MAX_PATH] = {};
        link->GetPath(target, MAX_PATH, nullptr, 0);
        print("target", win32::toUtf8(target));
        code = 0;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(
                link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store))) &&
            SUCCEEDED(store->GetValue(PKEY_AppUserModel_ID, &value)) && value.vt == VT_LPWSTR)
            print("app_id", win32::toUtf8(value.pwszVal));
        else
            print("app_id", "?");
        PropVariantClear(&value);
    }
    if (store)
        store->Release();
    if (file)
        file->Release();
    link->Release();
    return code;
}

// X test tools cannot type Cyrillic into Wine (the keys they remap reach it as one letter); the
// system's own input path takes any character.
int typeText(const std::wstring &text)
{
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD key, WORD scan, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = scan;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (wchar_t c : text) {
        add(0, WORD(c), KEYEVENTF_UNICODE);
        add(0, WORD(c), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
    }
    for (INPUT &input : inputs) {
        SendInput(1, &input, sizeof(INPUT));
        Sleep(15);
    }
    inputs.clear();
    add(VK_RETURN, 0, 0);
    add(VK_RETURN, 0, KEYEVENTF_KEYUP);
    Sleep(200);
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    print("typed", long(text.size()));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"window";
    if (command == L"acl" && argc > 2) {
        const win32::FileAccess access = win32::fileAccess(argv[2]);
        if (!access.read)
            return 2;
        print("protected", access.isProtected ? 1 : 0);
        for (const std::wstring &sid : access.allowed)
            print("allowed", win32::toUtf8(sid));
        for (const std::wstring &sid : access.denied)
            print("denied", win32::toUtf8(sid));
        print("user", win32::toUtf8(win32::currentUserSid()));
        return 0;
    }
    if (command == L"zone" && argc > 2) {
        const auto zone = win32::zoneIdentifier(argv[2]);
        if (!zone)
            return 2;
        std::fputs(zone->c_str(), stdout);
        return 0;
    }
    if (command == L"above" && argc > 2) {
        const HWND host = hostWindow();
        const HWND other = FindWindowW(argv[2], nullptr);
        if (!host || !other)
            return 2;
        // Walking up from the other window: the host comes before the top when it is above.
        bool above = false;
        for (HWND w = GetWindow(other, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
            above = above || w == host;
        print("above", above ? 1 : 0);
        print("other_foreground", GetForegroundWindow() == other ? 1 : 0);
        return 0;
    }
    if (command == L"shortcut" && argc > 2)
        return shortcutAppId(argv[2]);
    if (command == L"type" && argc > 2)
        return typeText(argv[2]);
    if (command == L"balloons") {
        int found = 0;
        EnumWindows(printBalloon, reinterpret_cast<LPARAM>(&found));
        print("balloons", long(found));
        return 0;
    }
    const HWND window = hostWindow();
    if (!window) {
        print("found", 0);
        return 2;
    }
    print("found", 1);
    if (command == L"minimize") {
        ShowWindow(window, SW_MINIMIZE);
    } else if (command == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (command == L"resize" && argc > 3) {
        SetWindowPos(window, nullptr, 0, 0, _wtoi(argv[2]), _wtoi(argv[3]),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return describeWindow(window);
}

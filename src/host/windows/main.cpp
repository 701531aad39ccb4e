// The Windows program: the window the cashier sees belongs to the host, registered under the
// class the desktop shell looks for, and the application's UI is shown inside it.
#include "app/AppMain.h"
#include "host/windows/UiEmbedding.h"
#include "platform/HostWindow.h"
#include "platform/windows/win32/ComApartment.h"
#include "platform/windows/win32/CommandLine.h"
#include "platform/windows/win32/ConsoleAttach.h"
#include "platform/windows/win32/ModulePath.h"
#include "platform/windows/win32/SingleInstance.h"
#include "platform/windows/win32/TopLevelWindow.h"
#include "platform/windows/win32/Utf8.h"

#include <shobjidl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace win32 = kestrava::win32;

int main(int, char **)
{
    win32::attachConsole();
    win32::ComApartment com;
    // Toasts are bound to this id; it must be set before the first one.
    SetCurrentProcessExplicitAppUserModelID(L"Kestrava.Help");

    win32::SingleInstance instance(L"Local\\KestravaHelp.Instance");
    if (!instance.isFirst()) {
        // Started again (a shortcut, the autostart entry): bring the running one to the front.
        win32::handOverToFirstInstance(kestrava::hostWindowClassName, kestrava::hostWindowTitle,
                                       5000);
        return 0;
    }

    // The runtime's argv is in the ANSI code page; the UI gets the real arguments in UTF-8.
    std::vector<std::string> arguments = win32::utf8Arguments();
    arguments.insert(arguments.begin(), win32::toUtf8(win32::modulePath()));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());

    win32::TopLevelWindow::Handlers handlers;
    handlers.fontsChanged = kestrava::host::forwardFontChange;
    handlers.closeRequested = kestrava::host::forwardClose;
    handlers.handedOver = kestrava::host::forwardHandOver;
    handlers.shown = kestrava::host::forwardShown;
    win32::TopLevelWindow window(kestrava::hostWindowClassName, kestrava::hostWindowTitle,
                                 handlers);
    if (!window.create(POINT{10, 10}, SIZE{1024, 720}))
        return 1;
    window.setQuitOnClose(true);
    kestrava::host::embedUiInto(&window);
    // The UI's event loop is the Win32 message loop of this thread; it ends on the quit message.
    return appMain(argc, argv.data(), kestrava::host::adoptMainWindow);
}

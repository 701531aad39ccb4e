#pragma once

#include <QtGlobal>

// The one function of the library that the host program calls. A Windows DLL shows its linker only
// what is marked for export, so the mark is on the function itself; ELF libraries show it anyway.
#ifdef KESTRAVA_APP_LIBRARY
#define KESTRAVA_APP_ENTRY Q_DECL_EXPORT
#else
#define KESTRAVA_APP_ENTRY Q_DECL_IMPORT
#endif

class QWindow;

/// A native host that shows the application inside a window of its own: it is handed the main
/// window as soon as that is made, before the window has a native window of its own.
using WindowEmbedding = void (*)(QWindow *window);

/// The application library's entry: brings the process up in order, shows the root view and runs
/// the event loop until the application quits. Returns the exit code.
KESTRAVA_APP_ENTRY int appMain(int argc, char *argv[], WindowEmbedding embedding = nullptr);

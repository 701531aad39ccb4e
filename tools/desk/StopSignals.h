#pragma once

class QCoreApplication;

/// Makes SIGTERM and SIGINT end `app`'s event loop, so the desk leaves like a normal exit: the
/// server and its store are torn down and the leak checker of the sanitizer build gets to run.
/// On Windows, where a process is ended without such a signal, it does nothing.
void quitOnStopSignals(QCoreApplication &app);

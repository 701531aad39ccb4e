#pragma once

/// The application library's entry: brings the process up in order, shows the root view and runs
/// the event loop until the application quits. Returns the exit code.
int appMain(int argc, char *argv[]);

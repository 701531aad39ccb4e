#pragma once

#include <functional>

/// Work to be done before the process ends at once: "Выйти" in the tray ends it without running
/// any destructor (nothing there may keep it alive), so what would otherwise be removed on the
/// way out registers here. Steps run on the UI thread, in the order added, and must not throw.
namespace ExitSteps {

void add(std::function<void()> step);
/// Runs every step once; a step that throws is skipped.
void run();

} // namespace ExitSteps

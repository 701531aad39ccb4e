#pragma once

namespace kestrava::win32 {

/// A GUI program has no console. Started from one, it writes to its parent's; under a debugger it
/// opens one of its own; otherwise it prints nowhere. True when standard output now reaches a
/// console.
bool attachConsole();

} // namespace kestrava::win32

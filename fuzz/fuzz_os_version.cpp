// The operating system's version text, as the diagnostics and the toasts read it.
#include "FuzzInput.h"
#include "platform/OsVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const auto build = platform::windowsBuild(text);
    if (build && *build < 0)
        __builtin_trap();
    (void)platform::windowsToastsSupported(text);
    (void)platform::describeOperatingSystem(text);
    return 0;
}

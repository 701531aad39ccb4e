// Linked into every program of the sanitizer build (scripts/sanitize.sh) so that undefined
// behaviour is reported into a file like every other finding.
//
// g++ runs UBSan from a runtime of its own (libubsan.so) beside ASan's (libasan.so). Both export
// __sanitizer_set_report_path; libasan comes first, so when libubsan applies UBSAN_OPTIONS'
// log_path at start-up, the dynamic linker sends the call to ASan's copy and libubsan keeps
// writing to stderr, which ctest shows only for a failing test and which a program started by a
// test may not have at all. Calling libubsan's own copy, looked up in libubsan itself, fixes it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

__attribute__((constructor)) static void sendUbsanReportsToFiles(void)
{
    const char *path = getenv("KESTRAVA_UBSAN_LOG_PATH");
    if (!path || !*path)
        return;
    void *ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!ubsan)
        return;
    void (*setReportPath)(const char *) =
        (void (*)(const char *))dlsym(ubsan, "__sanitizer_set_report_path");
    if (setReportPath)
        setReportPath(path);
    dlclose(ubsan);
}

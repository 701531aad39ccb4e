#pragma once

#include <QProcess>

#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

/// Makes the child that `process` starts get SIGTERM when the test that started it dies without
/// stopping it (a sanitizer's abort, a crash), instead of running on for good and holding its
/// port. Linux only; elsewhere it does nothing.
inline void endWithParent(QProcess &process)
{
#ifdef __linux__
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(process);
#endif
}

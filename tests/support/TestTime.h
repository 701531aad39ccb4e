#pragma once

// Built into every test program of ours ahead of its own includes: every wait for an event
// (QTRY_VERIFY, QTRY_COMPARE and their _WITH_TIMEOUT forms, `await`) gives up only after its
// time-out times one factor. A passing test is not slowed down by it, since a wait ends as soon as
// its condition holds; a busy or small machine (CI may be a loaded two-core one) only gets longer
// before a test calls a late event a failure. The factor is KESTRAVA_TEST_TIME_FACTOR, 4 when
// unset, so that a plain QTRY waits 20 s; the sanitizer run raises it.

#include <QTest>
#include <QtGlobal>

#define KESTRAVA_TEST_TIME

namespace TestTime {

inline double factor()
{
    static const double value = [] {
        bool ok = false;
        const double given = qEnvironmentVariable("KESTRAVA_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && given > 0 ? given : 4.0;
    }();
    return value;
}

/// `ms` as this machine's time-out for an event expected within `ms` on an idle one.
inline int scaled(int ms)
{
    return int(double(ms) * factor());
}

} // namespace TestTime

// Qt's own polling loop, unchanged but for the time-out.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                   \
    const int qt_test_timeoutValue = TestTime::scaled(timeout);                                    \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;       \
    {QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)} QTRY_TIMEOUT_DEBUG_IMPL(            \
        expr, qt_test_timeoutValue, qt_test_step)

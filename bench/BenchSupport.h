#pragma once

#include "support/Await.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

namespace BenchSupport {

/// Runs a task to its end in a sleeping event loop (the tests' helper).
using ::finish;

/// A process's resident memory in kilobytes (VmRSS of /proc/PID/status; this process's without a
/// pid), 0 when unreadable.
inline qint64 residentKb(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

/// Samples a process's resident memory (this one's without a pid) on its own thread every
/// `period` until stopped, so a busy event loop cannot skip the peak.
class ResidentPeak
{
public:
    explicit ResidentPeak(qint64 pid = 0,
                          std::chrono::milliseconds period = std::chrono::milliseconds(5))
        : _peak(residentKb(pid))
        , _thread([this, pid, period] {
            while (!_stop.load()) {
                const qint64 now = residentKb(pid);
                qint64 seen = _peak.load();
                while (now > seen && !_peak.compare_exchange_weak(seen, now)) {
                }
                _samples.fetch_add(1);
                std::this_thread::sleep_for(period);
            }
        })
    {}
    ~ResidentPeak() { stop(); }
    ResidentPeak(const ResidentPeak &) = delete;
    ResidentPeak &operator=(const ResidentPeak &) = delete;

    void stop()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }
    qint64 peakKb() const { return _peak.load(); }
    int samples() const { return _samples.load(); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _peak;
    std::atomic<int> _samples{0};
    std::thread _thread;
};

} // namespace BenchSupport

/*
 * Gathers frame timings and named counts in one shared object and logs them as a recurring pulse
 * line. start() hooks the window's frame signals and arms a one-shot timer; each timeout logs and
 * clears the figures, then arms the timer again, so the interval can change as the log ages. The
 * mutex guards the figures, not the timer pointer.
 */
#include "app/Heartbeat.h"

#include "core/AppLog.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <mutex>

namespace {

struct Figures
{
    std::mutex mutex;
    int frames = 0;
    int slowFrames = 0;
    std::chrono::microseconds worstFrame{0};
    std::vector<std::pair<QString, int>> counts;
    QTimer *timer = nullptr;
};

Figures &figures()
{
    static Figures f;
    return f;
}

constexpr std::chrono::milliseconds slowFrame{100};

} // namespace

QString Heartbeat::pulseText(int frames, int slowFrames, std::chrono::microseconds worst,
                             const std::vector<std::pair<QString, int>> &counts)
{
    QStringList parts;
    for (const auto &[key, value] : counts)
        parts << QStringLiteral("%1 %2").arg(key).arg(value);
    // The cast drops the fraction: 16700 µs reads as 16 ms.
    const auto worstMs = std::chrono::duration_cast<std::chrono::milliseconds>(worst).count();
    QString text = QStringLiteral("кадров %1, медленных %2, худший %3 мс")
                       .arg(frames)
                       .arg(slowFrames)
                       .arg(worstMs);
    if (!parts.isEmpty())
        text += QStringLiteral("; ") + parts.join(QStringLiteral(", "));
    return text;
}

std::chrono::seconds Heartbeat::pulseDelay(std::chrono::seconds age)
{
    // An age of 599 s still gives a pulse every 5 s; from 600 s on it is every 300 s.
    return age >= std::chrono::seconds(600) ? std::chrono::seconds(300) : std::chrono::seconds(5);
}

int Heartbeat::count(const QString &key)
{
    auto &f = figures();
    std::lock_guard lock(f.mutex);
    // Counts run from the last pulse, so after one a key begins at 1 again. The list keeps the
    // order in which keys first came, and the pulse text follows it.
    for (auto &[name, value] : f.counts) {
        if (name == key)
            return ++value;
    }
    f.counts.emplace_back(key, 1);
    return 1;
}

void Heartbeat::reportFrame(std::chrono::microseconds span)
{
    auto &f = figures();
    std::lock_guard lock(f.mutex);
    ++f.frames;
    if (span > f.worstFrame)
        f.worstFrame = span;
    if (span > slowFrame)
        ++f.slowFrames;
}

void Heartbeat::pulse()
{
    QString text;
    {
        auto &f = figures();
        std::lock_guard lock(f.mutex);
        // Read and reset under one lock, so nothing counted in between is lost; the log is written
        // after the lock is released.
        text = pulseText(f.frames, f.slowFrames, f.worstFrame, f.counts);
        f.counts.clear();
        f.frames = 0;
        f.slowFrames = 0;
        f.worstFrame = std::chrono::microseconds{0};
    }
    AppLog::info(QStringLiteral("pulse"), text);
}

void Heartbeat::schedule()
{
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - AppLog::openedAt());
    figures().timer->start(std::chrono::milliseconds(pulseDelay(age)));
}

void Heartbeat::start(QQuickWindow *window)
{
    auto &f = figures();
    if (!f.timer) {
        f.timer = new QTimer(qApp);
        f.timer->setSingleShot(true);
        QObject::connect(f.timer, &QTimer::timeout, [] {
            pulse();
            schedule();
        });
    }
    if (window) {
        // A frame spans from the start of its sync to the end of its swap. With the threaded
        // render loop these signals come on the render thread, so only the span crosses over.
        auto begun = std::make_shared<std::chrono::steady_clock::time_point>();
        // Direct, so the clock is read at the signal itself; a queued call would add the event
        // loop's delay to the span.
        QObject::connect(
            window, &QQuickWindow::beforeFrameBegin, window,
            [begun] { *begun = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [begun] {
                const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - *begun);
                QMetaObject::invokeMethod(
                    qApp, [span] { reportFrame(span); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    schedule();
}

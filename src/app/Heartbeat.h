#pragma once

#include <QString>
#include <chrono>
#include <utility>
#include <vector>

class QQuickWindow;

/// The log's pulse: one "pulse" line every 5 s during the first ten minutes after the log opened,
/// then every 5 min, with the frames drawn since the last one, how many took longer than 100 ms,
/// the worst of them, and the counters bumped meanwhile. Every member is static; any thread may
/// count.
class Heartbeat
{
public:
    /// Starts the pulse schedule and, when given, counts the frames of `window`.
    static void start(QQuickWindow *window = nullptr);
    /// Adds one to the counter `key` until the next pulse; returns its new value.
    static int count(const QString &key);
    /// Records one rendered frame; called on the UI thread.
    static void reportFrame(std::chrono::microseconds span);
    /// Writes one pulse line now and resets the figures (the schedule calls this).
    static void pulse();

    static QString pulseText(int frames, int slowFrames, std::chrono::microseconds worst,
                             const std::vector<std::pair<QString, int>> &counts);
    /// How long until the next pulse when the log has been open for `age`.
    static std::chrono::seconds pulseDelay(std::chrono::seconds age);

private:
    static void schedule();
};

#pragma once

#include <QString>
#include <QTimer>
#include <functional>

/// A short message for the cashier that clears itself after four seconds. The owner shows it as a
/// property and is told on every change (shown or cleared).
class TimedNotice
{
public:
    static constexpr int durationMs = 4000;

    explicit TimedNotice(std::function<void()> changed);

    const QString &text() const { return _text; }
    /// Shows `text` for the full duration, replacing what was shown.
    void show(const QString &text);

private:
    std::function<void()> _changed;
    QString _text;
    QTimer _timer;
};

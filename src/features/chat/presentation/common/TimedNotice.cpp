/*
 * Holds one text and a single-shot timer, calling the owner back both when the text is set and
 * when it expires.
 */
#include "features/chat/presentation/common/TimedNotice.h"

TimedNotice::TimedNotice(std::function<void()> changed)
    : _changed(std::move(changed))
{
    _timer.setSingleShot(true);
    _timer.setInterval(durationMs);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
        _text.clear();
        _changed();
    });
}

void TimedNotice::show(const QString &text)
{
    _text = text;
    _changed();
    // Starting a running timer restarts it, so a notice replaced after 3 s still gets its full 4
    // s.
    _timer.start();
}

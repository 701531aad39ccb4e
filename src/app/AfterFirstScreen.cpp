/*
 * Races a one-shot deadline against the first frame swapped after a settled screen is chosen; both
 * lead to run(), where _done lets only the first one do the work.
 */
#include "app/AfterFirstScreen.h"

#include <QQuickWindow>

AfterFirstScreen::AfterFirstScreen(QQuickWindow *window, std::chrono::milliseconds latest,
                                   std::function<void()> work, QObject *parent)
    : QObject(parent)
    , _window(window)
    , _work(std::move(work))
{
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, &AfterFirstScreen::run);
    _deadline.start(latest);
}

void AfterFirstScreen::screenChosen(bool settled)
{
    if (!settled || _done || _frame || !_window)
        return;
    // Queued: with the threaded render loop the frame is reported on the render thread.
    _frame = connect(_window, &QQuickWindow::frameSwapped, this, &AfterFirstScreen::run,
                     Qt::QueuedConnection);
}

void AfterFirstScreen::run()
{
    if (_done)
        return;
    // Set before the work is called: a frame call already queued when the deadline fires then
    // returns early.
    _done = true;
    _deadline.stop();
    disconnect(_frame);
    _work();
}

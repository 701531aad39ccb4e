#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QQuickWindow;

/// Holds back a piece of start-up work that the first screen does not need, so that it does not
/// stand between the program's start and that screen: the work runs once, after the first frame
/// drawn once a home screen other than the splash was chosen, or `latest` after this object was
/// made if none came by then (a server slow to answer must not keep it back for good).
class AfterFirstScreen : public QObject
{
    Q_OBJECT

public:
    AfterFirstScreen(QQuickWindow *window, std::chrono::milliseconds latest,
                     std::function<void()> work, QObject *parent = nullptr);

    bool done() const { return _done; }

    /// A home screen was chosen; `settled` is false for the splash, which only waits for one.
    void screenChosen(bool settled);

private:
    void run();

    QPointer<QQuickWindow> _window;
    std::function<void()> _work;
    QTimer _deadline;
    QMetaObject::Connection _frame;
    bool _done = false;
};

#pragma once

#include <QApplication>

/// The application object of the client. An exception that escapes an event handler or a slot
/// would unwind into Qt's event loop, which cannot carry it, and end the process: here it stops
/// at the event's delivery, is logged with tag "uncaught", and the program goes on with the next
/// event (the failed one counts as not handled).
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

#pragma once

#include "FleetRegister.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <vector>

class ApiClient;
class Relay;

/// One worker process of the fleet benchmark: `count` registers from `first` on, created
/// `rampPerSecond` a second, sharing one API client per `groupSize` of them (each client holds a
/// thread, as a register's program does). It prints every register's events to stdout and
/// answers commands on stdin: "cpu" (its CPU seconds so far), "blink MS" (with `blink`: its one
/// register's network goes for MS ms, through a relay), "quit".
class FleetWorker : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        int first = 0;
        int count = 0;
        QUrl push;
        QUrl api;
        QString appKey;
        bool today = false;
        bool blink = false;
        int groupSize = 50;
        int rampPerSecond = 250;
    };

    explicit FleetWorker(Setup setup, QObject *parent = nullptr);
    ~FleetWorker() override;

    bool start();

private:
    void createSome();
    void readCommands();
    void print(const QByteArray &line);
    void flush();

    Setup _setup;
    FleetRegister::Setup _registerSetup;
    std::vector<std::unique_ptr<ApiClient>> _apis;
    std::vector<std::unique_ptr<FleetRegister>> _registers;
    std::unique_ptr<Relay> _relay;
    QSocketNotifier _stdin;
    QTimer _ramp;
    QTimer _flush;
    QByteArray _out;
    QByteArray _in;
};

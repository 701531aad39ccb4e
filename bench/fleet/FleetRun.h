#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <memory>
#include <vector>

/// The registers of one benchmark run, in worker processes of this same program, and what they
/// told: when each came up and went down, what each received, when its catch-ups were answered.
class FleetRun : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        QUrl push;
        QUrl api;
        QString appKey;
        int registers = 10000;
        int workers = 4;
        bool today = false;
        /// One more worker with a single register behind a relay, for `blink`.
        bool blinker = false;
    };
    /// The index of the blinking register.
    static constexpr int blinkerIndex = 1'000'000;

    FleetRun(Setup setup, QObject *parent = nullptr);
    ~FleetRun() override;

    /// Starts the workers and waits until every register is up and caught up once.
    bool start(int timeoutMs);
    /// The CPU seconds spent by the fleet's workers so far (not the blinker).
    double cpuSeconds();
    /// Forgets who came up since: `ups()` counts from `since` on.
    void markSince(qint64 since);
    /// The first time each register came up since `markSince`.
    const QHash<int, qint64> &ups() const { return _upsSince; }
    const QHash<int, qint64> &downs() const { return _downsSince; }
    /// When each register's catch-ups were answered since `markSince`.
    const QHash<int, QList<qint64>> &caught() const { return _caughtSince; }
    bool received(int index, int seq) const { return _got.contains((qint64(index) << 32) | seq); }
    /// Whether it came pushed (else only by a catch-up sync).
    bool pushed(int index, int seq) const { return _pushed.contains((qint64(index) << 32) | seq); }
    /// The reconnect delays each register planned since `markSince`, in order.
    const QHash<int, QList<qint64>> &scheduled() const { return _scheduledSince; }
    int settingsSince() const { return _settingsSince; }
    bool allUp() const { return _upsSince.size() >= _setup.registers; }
    /// The blinking register's network goes for `ms`; answers when it came back (ms since the
    /// epoch), when the register was up again and when it was caught up after that.
    struct Blink
    {
        qint64 back = 0;
        qint64 up = 0;
        qint64 caught = 0;
    };
    std::optional<Blink> blink(int ms);
    int registers() const { return _setup.registers; }
    void stop();

private:
    void startWorker(int first, int count, bool blinker);
    void take(const QByteArray &line);

    Setup _setup;
    std::vector<std::unique_ptr<QProcess>> _workers;
    qint64 _since = 0;
    int _created = 0;
    QHash<int, qint64> _upsSince;
    QHash<int, qint64> _downsSince;
    QHash<int, QList<qint64>> _caughtSince;
    QSet<qint64> _got;
    QSet<qint64> _pushed;
    QHash<int, QList<qint64>> _scheduledSince;
    int _settingsSince = 0;
    QList<double> _cpu;
    qint64 _back = 0;
};

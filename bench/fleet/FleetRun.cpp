/*
 * Spreads the registers over worker processes and keeps the books on what they report. Commands go
 * out on each worker's stdin; its stdout comes back line by line to take(), which files each line
 * in the maps and sets that the getters expose. The waits run the event loop, and that is what
 * lets those lines arrive. markSince starts a new measuring period, but the sets of received
 * messages last for the whole run.
 */
#include "FleetRun.h"

#include "EndWithParent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

FleetRun::FleetRun(Setup setup, QObject *parent)
    : QObject(parent)
    , _setup(std::move(setup))
{}

FleetRun::~FleetRun()
{
    stop();
}

void FleetRun::startWorker(int first, int count, bool blinker)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--worker"), QString::number(first),
                          QString::number(count),     _setup.push.toString(),
                          _setup.api.toString(),      _setup.appKey};
    if (_setup.today)
        arguments << QStringLiteral("--today");
    if (blinker)
        arguments << QStringLiteral("--blink");
    // Each worker keeps its own log, as each register's program does.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first index is unique to each worker, so it makes a folder of its own, such as
    // worker-2500.
    environment.insert(QStringLiteral("ProgramData"),
                       environment.value(QStringLiteral("ProgramData")) +
                           QStringLiteral("/worker-%1").arg(first));
    process->setProcessEnvironment(environment);
    endWithParent(*process);
    QProcess *raw = process.get();
    // The pointer stays valid when the unique_ptr moves into _workers. One signal may bring
    // several lines, and an incomplete last one stays buffered until its end arrives.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, this, [this, raw] {
        while (raw->canReadLine())
            take(raw->readLine().trimmed());
    });
    process->start(QCoreApplication::applicationFilePath(), arguments);
    _workers.push_back(std::move(process));
}

bool FleetRun::start(int timeoutMs)
{
    // Rounded up: 10 registers over 4 workers make 3, 3, 3 and 1. It needs at least one worker to
    // divide by.
    const int each = (_setup.registers + _setup.workers - 1) / _setup.workers;
    for (int first = 0; first < _setup.registers; first += each)
        startWorker(first, std::min(each, _setup.registers - first), false);
    if (_setup.blinker)
        startWorker(blinkerIndex, 1, true);
    // A mark of 0 admits every time reported, and while it stands take() ignores planned delays.
    markSince(0);
    const int expected = _setup.registers + (_setup.blinker ? 1 : 0);
    return QTest::qWaitFor(
        [&] { return _upsSince.size() >= expected && _caughtSince.size() >= expected; }, timeoutMs);
}

void FleetRun::take(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    // value() yields an empty word when a line is short, so the fields it lacks read as 0.
    const QByteArray &what = words.value(0);
    const int index = words.value(1).toInt();
    const qint64 value = words.value(2).toLongLong();
    if (what == "up") {
        // Only the first up after the mark is kept; a register that drops and returns again does
        // not move it.
        if (value >= _since && !_upsSince.contains(index))
            _upsSince.insert(index, value);
    } else if (what == "down") {
        if (value >= _since && !_downsSince.contains(index))
            _downsSince.insert(index, value);
    } else if (what == "caught") {
        if (value >= _since)
            _caughtSince[index].append(value);
    } else if (what == "got") {
        // Index and number share one key, the index in the upper 32 bits: register 3 with message
        // 5 gives 3 · 2^32 + 5 = 12884901893. received() and pushed() must pack it the same way.
        _got.insert((qint64(index) << 32) | value);
        if (words.value(3) == "push")
            _pushed.insert((qint64(index) << 32) | value);
    } else if (what == "sched") {
        // This line carries a delay, not a time, so it cannot be compared with the mark.
        if (_since > 0)
            _scheduledSince[index].append(value);
    } else if (what == "settings") {
        if (value >= _since)
            ++_settingsSince;
    } else if (what == "cpu") {
        _cpu.append(words.value(1).toDouble());
    } else if (what == "back") {
        _back = value;
    } else if (what == "created") {
        ++_created;
    }
}

double FleetRun::cpuSeconds()
{
    // Emptied first, because the wait below counts answers; after 30 s the sum covers only the
    // workers that have answered.
    _cpu.clear();
    int asked = 0;
    for (const auto &worker : _workers) {
        if (worker->arguments().contains(QStringLiteral("--blink")))
            continue;
        worker->write("cpu\n");
        ++asked;
    }
    (void)QTest::qWaitFor([&] { return _cpu.size() >= asked; }, 30000);
    double sum = 0;
    for (double seconds : std::as_const(_cpu))
        sum += seconds;
    return sum;
}

void FleetRun::markSince(qint64 since)
{
    _since = since;
    _upsSince.clear();
    _downsSince.clear();
    _caughtSince.clear();
    _scheduledSince.clear();
    _settingsSince = 0;
}

std::optional<FleetRun::Blink> FleetRun::blink(int ms)
{
    QProcess *blinker = nullptr;
    for (const auto &worker : _workers) {
        if (worker->arguments().contains(QStringLiteral("--blink")))
            blinker = worker.get();
    }
    if (!blinker)
        return std::nullopt;
    // Reset before the command goes out, as the time left by an earlier blink would end the wait
    // at once.
    _back = 0;
    markSince(QDateTime::currentMSecsSinceEpoch());
    blinker->write("blink " + QByteArray::number(ms) + '\n');
    if (!QTest::qWaitFor([&] { return _back > 0; }, ms + 30000))
        return std::nullopt;
    const qint64 back = _back;
    // Only what happened after the network came back counts.
    const auto upAfter = [&]() -> qint64 {
        const qint64 up = _upsSince.value(blinkerIndex);
        return up >= back ? up : 0;
    };
    const auto caughtAfter = [&]() -> qint64 {
        // Syncs answered between the mark and the return of the network are passed over; 0 means
        // none has come yet.
        for (qint64 at : _caughtSince.value(blinkerIndex)) {
            if (at >= back)
                return at;
        }
        return 0;
    };
    if (!QTest::qWaitFor([&] { return upAfter() > 0 && caughtAfter() > 0; }, 60000))
        return std::nullopt;
    return Blink{back, upAfter(), caughtAfter()};
}

void FleetRun::stop()
{
    // All are asked before any is waited for, so they shut down side by side.
    for (const auto &worker : _workers)
        worker->write("quit\n");
    for (const auto &worker : _workers) {
        if (!worker->waitForFinished(10000))
            worker->kill();
        worker->waitForFinished(5000);
    }
    // With the list empty, the destructor's call after an explicit stop() does nothing.
    _workers.clear();
}

/*
 * Hosts a share of the fleet's registers in one process, driven by commands on stdin and answering
 * on stdout. start() sets the timers going, and createSome adds registers in batches until the
 * count is reached. Register reports and command answers both go through print into one buffer,
 * which flush writes out. The times in the lines are taken when things happen, so the buffering
 * does not shift them.
 */
#include "FleetWorker.h"

#include "Relay.h"
#include "core/ApiClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double cpuSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

QCoro::Task<std::optional<QString>> fleetKey()
{
    // FleetApi checks no key, so a constant is enough.
    co_return QStringLiteral("fleet-terminal-key");
}

} // namespace

FleetWorker::FleetWorker(Setup setup, QObject *parent)
    : QObject(parent)
    , _setup(std::move(setup))
    , _stdin(STDIN_FILENO, QSocketNotifier::Read)
{
    _registerSetup.pushServer = _setup.push;
    _registerSetup.appKey = _setup.appKey;
    _registerSetup.today = _setup.today;
    QObject::connect(&_stdin, &QSocketNotifier::activated, this, &FleetWorker::readCommands);
    QObject::connect(&_ramp, &QTimer::timeout, this, &FleetWorker::createSome);
    QObject::connect(&_flush, &QTimer::timeout, this, &FleetWorker::flush);
}

FleetWorker::~FleetWorker()
{
    flush();
}

bool FleetWorker::start()
{
    if (_setup.blink) {
        _relay = std::make_unique<Relay>(quint16(_setup.push.port()));
        if (!_relay->listen())
            return false;
        // Must precede createSome(), since each register takes its push address from this setup
        // when it is built.
        _registerSetup.pushServer.setPort(_relay->port());
    }
    _flush.start(50);
    _ramp.start(100);
    createSome();
    return true;
}

void FleetWorker::createSome()
{
    // A tenth of the rate for each 100 ms tick, but at least one: 200 a second gives 20 a tick, 5
    // a second still gives 1.
    const int batch = std::max(1, _setup.rampPerSecond / 10);
    for (int made = 0; made < batch && int(_registers.size()) < _setup.count; ++made) {
        const int n = int(_registers.size());
        // Registers share an API client in groups: with a group size of 10, numbers 0, 10 and 20
        // each open a new one. The clients are held by pointer, so the references stay valid as
        // the list grows.
        if (n % std::max(1, _setup.groupSize) == 0) {
            ApiClient::Options options;
            options.baseUrl = QUrl(_setup.api.toString() + QStringLiteral("/api/v1"));
            options.clientVersion = QStringLiteral("1.0.0");
            ApiClient::Hooks hooks;
            hooks.readKey = fleetKey;
            _apis.push_back(std::make_unique<ApiClient>(options, hooks));
        }
        _registers.push_back(
            std::make_unique<FleetRegister>(_setup.first + n, *_apis.back(), _registerSetup,
                                            [this](const QByteArray &line) { print(line); }));
    }
    if (int(_registers.size()) >= _setup.count) {
        _ramp.stop();
        print("created " + QByteArray::number(_setup.count));
    }
}

void FleetWorker::readCommands()
{
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input means the parent has closed the pipe or gone, so the worker ends rather than
    // run on alone.
    if (got <= 0) {
        QCoreApplication::quit();
        return;
    }
    _in.append(buffer, got);
    qsizetype end;
    // A read may end in the middle of a command; the rest stays in _in until its newline comes.
    while ((end = _in.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = _in.left(end).trimmed().split(' ');
        _in.remove(0, end + 1);
        if (words.value(0) == "cpu") {
            print("cpu " + QByteArray::number(cpuSeconds(), 'f', 3));
        } else if (words.value(0) == "blink" && _relay) {
            _relay->blink(words.value(1).toInt(), [this] {
                print("back 0 " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
            });
        } else if (words.value(0) == "quit") {
            flush();
            QCoreApplication::quit();
        }
    }
    // Sends the answers at once instead of at the next 50 ms tick.
    flush();
}

void FleetWorker::print(const QByteArray &line)
{
    _out += line;
    _out += '\n';
}

void FleetWorker::flush()
{
    if (_out.isEmpty())
        return;
    std::fwrite(_out.constData(), 1, size_t(_out.size()), stdout);
    // Output to a pipe is block-buffered, so without this the lines could sit in stdio while the
    // parent waits.
    std::fflush(stdout);
    _out.clear();
}

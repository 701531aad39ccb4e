/*
 * Writes the process log and gathers the frame and event figures that go into its periodic pulse
 * lines. All members work on one shared LogState. init has to run first, because lines are dropped
 * until a file has been opened. After that info, warn, error and the installed Qt message handler
 * all end in write, which rotates the file when needed and appends the line. The heartbeat timer
 * calls pulse and then arms itself again, less often once the program has run for a while.
 */
#include "core/AppLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <ctime>
#include <mutex>

namespace {

// The mutex has to be recursive, since members holding it call others that take it again: init
// holds it across open, which calls directories, and pulse holds it across info and write.
struct LogState
{
    /// Lines come from worker threads too (the database, image encoding, Qt's own): one writer
    /// at a time, so lines never interleave and two threads never rotate the same generation.
    std::recursive_mutex mutex;
    // A steady clock, so setting the computer's time does not disturb the age that picks the pulse
    // interval.
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    QStringList dataFolders;
    std::optional<QString> path;
    // Seeded with the file's size in bytes but then raised by UTF-16 units per line, so with
    // Cyrillic text, two bytes a letter in UTF-8, it runs below the real size.
    qint64 sizeEstimate = 0;
    int frameCount = 0;
    int slowFrameCount = 0;
    std::chrono::microseconds worstFrame{0};
    // A vector rather than a map: the pulse line lists keys in the order they were first counted.
    std::vector<std::pair<QString, int>> counts;
    QTimer *heartbeat = nullptr;
};

LogState &state()
{
    static LogState s;
    return s;
}

constexpr std::chrono::milliseconds slowFrame{100};

/// The local calendar time of `seconds`; the thread-safe call is spelt differently on Windows.
std::tm localCalendarTime(std::time_t seconds)
{
    std::tm local{};
#ifdef _WIN32
    // The two calls take their arguments in opposite order: the result comes first here, last in
    // localtime_r.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return local;
}

QtMessageHandler consoleHandler = nullptr;
bool toolkitErrorsRouted = false;

void messageToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages go to the log only; they are not passed on to the console handler.
    if (type == QtDebugMsg || type == QtInfoMsg) {
        AppLog::info(QStringLiteral("debug"), message);
        return;
    }
    if (toolkitErrorsRouted) {
        // The source position travels as the stack argument, so it becomes a second ERROR line
        // such as "file:12". Qt may leave context.file null, and then there is only the first
        // line.
        std::optional<QString> where;
        if (context.file)
            where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        AppLog::error(QStringLiteral("toolkit"), message, where);
    }
    if (consoleHandler)
        consoleHandler(type, context, message);
}

} // namespace

QString AppLog::fileNameFor(const QString &userName)
{
    QString safe = userName;
    // Works on UTF-16 units: "a b/c" gives "help-a_b_c.log", and a character outside the basic
    // plane becomes two underscores. Path separators are replaced too, so the name cannot lead out
    // of the log folder.
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!keep)
            c = u'_';
    }
    return QStringLiteral("help-%1.log").arg(safe);
}

QString AppLog::userName()
{
    for (const char *name : {"USERNAME", "USER"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("user");
}

QStringList AppLog::directories()
{
    QStringList folders;
    {
        // Copies the list under the lock and builds the paths after letting it go.
        auto &s = state();
        std::lock_guard lock(s.mutex);
        folders = s.dataFolders;
    }
    QStringList dirs;
    for (const QString &folder : std::as_const(folders))
        dirs << QDir(folder).filePath(QStringLiteral("Kestrava/logs"));
    return dirs;
}

QStringList AppLog::dataFoldersFromEnvironment()
{
    QStringList folders;
    // The order is the preference: open takes the first folder that works.
    for (const char *name : {"ProgramData", "LOCALAPPDATA"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            folders << value;
    }
    return folders;
}

QString AppLog::timestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    const int fraction = static_cast<int>(micros % 1'000'000);
    const std::tm local = localCalendarTime(seconds);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    QString text = QString::fromLatin1(buffer);
    // Whole milliseconds get three digits and anything finer six: 250000 µs reads ".250", 250001
    // µs reads ".250001".
    if (fraction % 1000 == 0)
        text += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

QString AppLog::pulseText(int frames, int slowFrames, std::chrono::microseconds worst,
                          const std::vector<std::pair<QString, int>> &counts)
{
    QStringList parts;
    for (const auto &[key, value] : counts)
        parts << QStringLiteral("%1 %2").arg(key).arg(value);
    // Truncates, so a worst frame of 16700 µs is shown as 16.
    const auto worstMs = std::chrono::duration_cast<std::chrono::milliseconds>(worst).count();
    QString text = QStringLiteral("кадров %1, медленных %2, худший %3 мс")
                       .arg(frames)
                       .arg(slowFrames)
                       .arg(worstMs);
    if (!parts.isEmpty())
        text += QStringLiteral("; ") + parts.join(QStringLiteral(", "));
    return text;
}

std::chrono::seconds AppLog::pulseDelay(std::chrono::seconds age)
{
    // At an age of 599 s the next pulse comes after 5 s, from 600 s on after 300 s.
    return age >= std::chrono::seconds(600) ? std::chrono::seconds(300) : std::chrono::seconds(5);
}

QString AppLog::firstStackLines(const QString &stack)
{
    return stack.split(u'\n').mid(0, 12).join(u'\n');
}

// The caller must hold the mutex. The path is cleared first, so when no folder is usable it stays
// empty and write drops its lines.
void AppLog::open()
{
    auto &s = state();
    s.path.reset();
    s.sizeEstimate = 0;
    const QString name = fileNameFor(userName());
    for (const QString &dir : directories()) {
        if (!QDir().mkpath(dir))
            continue;
        const QString candidate = QDir(dir).filePath(name);
        QFile file(candidate);
        // Opening for append proves the file can be written and creates it if absent. The handle
        // closes at the end of the scope, as write opens the file anew for each line.
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            continue;
        // What earlier runs left in the file counts towards rotation.
        s.sizeEstimate = file.size();
        s.path = QDir::toNativeSeparators(candidate);
        return;
    }
}

void AppLog::init()
{
    init(QStringLiteral("ОС не указана"), dataFoldersFromEnvironment());
}

void AppLog::init(const QString &osText, const QStringList &dataFolders)
{
    auto &s = state();
    std::optional<QString> path;
    {
        std::lock_guard lock(s.mutex);
        s.startedAt = std::chrono::steady_clock::now();
        s.dataFolders = dataFolders;
        open();
        path = s.path;
    }
    const QtMessageHandler previous = qInstallMessageHandler(messageToLog);
    // A second init gets messageToLog itself back; storing that as the console handler would make
    // it call itself without end.
    if (previous != messageToLog)
        consoleHandler = previous;
    info(QStringLiteral("start"), QStringLiteral("журнал открыт: %1, %2, процессоров %3")
                                      .arg(path.value_or(QStringLiteral("файл недоступен")), osText)
                                      .arg(QThread::idealThreadCount()));
}

void AppLog::routeToolkitErrors()
{
    toolkitErrorsRouted = true;
}

void AppLog::info(const QString &tag, const QString &message)
{
    write("INFO", tag, message);
}

void AppLog::warn(const QString &tag, const QString &message)
{
    write("WARN", tag, message);
}

void AppLog::error(const QString &tag, const QString &error, const std::optional<QString> &stack)
{
    write("ERROR", tag, error);
    // The two entries take the lock separately, so a line from another thread can come between
    // them.
    if (stack)
        write("ERROR", tag, firstStackLines(*stack));
}

// Returns how often the key was counted since the last pulse, this call included, so 1 marks the
// first time in that interval.
int AppLog::count(const QString &key)
{
    std::lock_guard lock(state().mutex);
    auto &counts = state().counts;
    for (auto &[name, value] : counts) {
        if (name == key)
            return ++value;
    }
    counts.emplace_back(key, 1);
    return 1;
}

std::optional<QString> AppLog::path()
{
    std::lock_guard lock(state().mutex);
    return state().path;
}

qint64 AppLog::sizeEstimate()
{
    std::lock_guard lock(state().mutex);
    return state().sizeEstimate;
}

int AppLog::frameCount()
{
    std::lock_guard lock(state().mutex);
    return state().frameCount;
}

int AppLog::slowFrameCount()
{
    std::lock_guard lock(state().mutex);
    return state().slowFrameCount;
}

void AppLog::write(const char *level, const QString &tag, const QString &message)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.path)
        return;
    const QString entry =
        QStringLiteral("%1 %2 [%3] %4\n")
            .arg(timestamp(std::chrono::system_clock::now()), QLatin1String(level), tag, message);
    // Checked before appending, so the file can pass the limit by the entry that crosses it.
    if (s.sizeEstimate > rotateAbove)
        rotate();
    QFile file(*s.path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const QByteArray bytes = entry.toUtf8();
    // The estimate grows only for an entry that was written and flushed whole.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return;
    s.sizeEstimate += entry.size();
}

void AppLog::rotate()
{
    auto &s = state();
    const QString target = *s.path + QStringLiteral(".1");
    // QFile::rename does not overwrite an existing file, so the older generation has to go first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    QFile::rename(*s.path, target);
    // Reset even when the rename failed, so the next attempt waits until the estimate passes the
    // limit again instead of coming with every line.
    s.sizeEstimate = 0;
}

void AppLog::reportFrame(std::chrono::microseconds span)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    ++s.frameCount;
    if (span > s.worstFrame)
        s.worstFrame = span;
    // Strictly above: a frame of exactly 100 ms is not slow.
    if (span > slowFrame)
        ++s.slowFrameCount;
}

void AppLog::pulse()
{
    auto &s = state();
    // Held from building the line to the reset, so a count from another thread cannot fall in
    // between and be lost.
    std::lock_guard lock(s.mutex);
    info(QStringLiteral("pulse"),
         pulseText(s.frameCount, s.slowFrameCount, s.worstFrame, s.counts));
    s.counts.clear();
    s.frameCount = 0;
    s.slowFrameCount = 0;
    s.worstFrame = std::chrono::microseconds{0};
}

void AppLog::scheduleHeartbeat()
{
    auto &s = state();
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - s.startedAt);
    // Needs the timer made by startHeartbeat. Starting a running timer restarts it.
    s.heartbeat->start(std::chrono::milliseconds(pulseDelay(age)));
}

void AppLog::startHeartbeat(QQuickWindow *window)
{
    auto &s = state();
    if (!s.heartbeat) {
        s.heartbeat = new QTimer(qApp);
        // Single-shot, because the delay is worked out anew after each pulse.
        s.heartbeat->setSingleShot(true);
        QObject::connect(s.heartbeat, &QTimer::timeout, [] {
            pulse();
            scheduleHeartbeat();
        });
    }
    if (window) {
        // A frame spans from the start of its sync to the end of its swap. With the threaded
        // render loop these signals come on the render thread, so only the span crosses over.
        auto begun = std::make_shared<std::chrono::steady_clock::time_point>();
        // A direct connection runs on the emitting thread; a queued one would add the wait in the
        // UI thread's event queue to the measured time. Both lambdas share ownership of the time
        // point.
        QObject::connect(
            window, &QQuickWindow::beforeFrameBegin, window,
            [begun] { *begun = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [begun] {
                const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - *begun);
                // Carries the span by value to the application object's thread, where reportFrame
                // updates the figures.
                QMetaObject::invokeMethod(
                    qApp, [span] { reportFrame(span); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    scheduleHeartbeat();
}

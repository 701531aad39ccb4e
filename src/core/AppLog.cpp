/*
 * Appends log entries to one file per user, in the first data folder where that file can be
 * opened. Calling init records the folders, opens the file and then routes Qt's messages here;
 * info, warn and error all end in write, which stamps, escapes and appends the entry. When the
 * file grows past rotateAbove it is renamed with ".1" and a new one begins. Without an open path,
 * as before init, entries are dropped.
 */
#include "core/AppLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <ctime>
#include <mutex>

namespace {

// The mutex has to be recursive: init holds it while open calls directories, which locks it again,
// and a Qt message raised during write returns through messageToLog on the same thread.
struct LogState
{
    /// Lines come from worker threads too (the database, image encoding, Qt's own): one writer
    /// at a time, so lines never interleave and two threads never rotate the same generation.
    std::recursive_mutex mutex;
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    QStringList dataFolders;
    std::optional<QString> path;
    // Read from the file when it is opened and then raised by each write, which saves asking the
    // file system every time.
    qint64 sizeEstimate = 0;
};

// Built on first use, so logging from another static object's constructor finds it ready.
LogState &state()
{
    static LogState s;
    return s;
}

/// The local calendar time of `seconds`; the thread-safe call is spelt differently on Windows.
std::tm localCalendarTime(std::time_t seconds)
{
    std::tm local{};
#ifdef _WIN32
    // Windows takes the destination first, the POSIX call takes it second.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return local;
}

QtMessageHandler consoleHandler = nullptr;
bool toolkitErrorsRouted = false;

// Debug and info messages go to the log alone. Warnings and worse go to the earlier handler, and
// to the log as well once routeToolkitErrors has been called.
void messageToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        AppLog::info(QStringLiteral("debug"), message);
        return;
    }
    if (toolkitErrorsRouted) {
        std::optional<QString> where;
        // Qt leaves the file null when the message context is not compiled in, as is usual in
        // release builds.
        if (context.file)
            where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        AppLog::error(QStringLiteral("toolkit"), message, where);
    }
    if (consoleHandler)
        consoleHandler(type, context, message);
}

} // namespace

// Works on single UTF-16 units and keeps only ASCII letters, digits, "_", "." and "-". Path
// separators are replaced too, so the result stays one file name: "Анна-1" gives
// "help-____-1.log".
QString AppLog::fileNameFor(const QString &userName)
{
    QString safe = userName;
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

// The order is the order of preference, as open stops at the first folder that works. The lock
// covers only the copying of the list.
QStringList AppLog::directories()
{
    QStringList folders;
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        folders = s.dataFolders;
    }
    QStringList dirs;
    for (const QString &folder : std::as_const(folders))
        dirs << QDir(folder).filePath(QStringLiteral("Kestrava/logs"));
    return dirs;
}

// The machine-wide folder comes first and the user's own is the fallback. With neither variable
// set the list is empty and there is no log file.
QStringList AppLog::dataFoldersFromEnvironment()
{
    QStringList folders;
    for (const char *name : {"ProgramData", "LOCALAPPDATA"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            folders << value;
    }
    return folders;
}

// Whole milliseconds print three digits and anything finer prints six: a fraction of 500000
// microseconds gives ".500", 500250 gives ".500250". The time is local and carries no zone offset.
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
    if (fraction % 1000 == 0)
        text += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

QString AppLog::firstStackLines(const QString &stack)
{
    return stack.split(u'\n').mid(0, 12).join(u'\n');
}

// The caller holds the lock. Opening for append proves the file can be written without harming
// earlier entries, and creates it if needed; when no folder works, the path stays unset.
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
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            continue;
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
    // On a second init the previous handler is messageToLog itself; storing it would make that
    // function call itself without end.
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

// The stack becomes a second entry whose line feeds are kept, so its later lines carry no
// timestamp or level.
void AppLog::error(const QString &tag, const QString &error, const std::optional<QString> &stack)
{
    write("ERROR", tag, error);
    if (stack)
        write("ERROR", tag, firstStackLines(*stack), /*keepLineFeeds=*/true);
}

QString AppLog::escaped(const QString &message, bool keepLineFeeds)
{
    QString text;
    text.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\n' && keepLineFeeds) {
            text += c;
        } else if (u == u'\n') {
            text += QLatin1String("\\n");
        } else if (u == u'\r') {
            text += QLatin1String("\\r");
        } else if (u != u'\t' &&
                   (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                    c.category() == QChar::Separator_Paragraph)) {
            text += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<QString> AppLog::path()
{
    std::lock_guard lock(state().mutex);
    return state().path;
}

std::chrono::steady_clock::time_point AppLog::openedAt()
{
    std::lock_guard lock(state().mutex);
    return state().startedAt;
}

qint64 AppLog::sizeEstimate()
{
    std::lock_guard lock(state().mutex);
    return state().sizeEstimate;
}

void AppLog::write(const char *level, const QString &tag, const QString &message,
                   bool keepLineFeeds)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.path)
        return;
    // Messages carry the server's words (error texts, names, whatever a broken answer held): a
    // line break or a control character in them must not start an entry of its own.
    const QString entry = QStringLiteral("%1 %2 [%3] %4\n")
                              .arg(timestamp(std::chrono::system_clock::now()),
                                   QLatin1String(level), tag, escaped(message, keepLineFeeds));
    // Checked before the entry is added, so a file may exceed the limit by its last entry. It must
    // also precede the opening below, since Windows does not rename a file that Qt holds open.
    if (s.sizeEstimate > rotateAbove)
        rotate();
    QFile file(*s.path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const QByteArray bytes = entry.toUtf8();
    // A failed write is given up silently, as a report of it would have to take this same path.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return;
    // Counted as written, so a generation rotates at its size on disk, Cyrillic or not.
    s.sizeEstimate += bytes.size();
}

// Needs the lock held and a path set. One older generation is kept; it is removed first because
// QFile::rename does not overwrite. The next append creates the new file.
void AppLog::rotate()
{
    auto &s = state();
    const QString target = *s.path + QStringLiteral(".1");
    if (QFileInfo::exists(target))
        QFile::remove(target);
    QFile::rename(*s.path, target);
    s.sizeEstimate = 0;
}

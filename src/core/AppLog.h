#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

/// The one process-wide log: "help-{user}.log", appended and flushed line by line, rotated once it
/// holds more than 2 MiB (counted as written), with one older generation kept as ".1". Every
/// entry is one line: what a message holds cannot start another.
/// Every member is static and nothing here ever throws: a line that cannot be written is dropped.
/// Any thread may write: lines are written whole, one at a time.
class AppLog
{
public:
    /// Opens the file under the first usable of `dataFolders` (each + "/Kestrava/logs": the
    /// machine-wide data folder, then the user's), sends the toolkit's debug prints into the log
    /// and writes the "start" line with `osText`, the system's own version text. The start-up
    /// hands both in: the log asks no platform code.
    static void init(const QString &osText, const QStringList &dataFolders);
    /// As above with the folders that `ProgramData` and `LOCALAPPDATA` name (tests, tools).
    static void init();
    /// From now on the toolkit's warnings and errors are logged with tag "toolkit" too (and still
    /// reach the console).
    static void routeToolkitErrors();
    static void info(const QString &tag, const QString &message);
    static void warn(const QString &tag, const QString &message);
    /// One ERROR entry with `error`; with a stack, a second one holding its first 12 lines.
    static void error(const QString &tag, const QString &error,
                      const std::optional<QString> &stack = std::nullopt);
    static std::optional<QString> path();
    /// When `init` last ran, on the steady clock (the process start before that).
    static std::chrono::steady_clock::time_point openedAt();

    static qint64 sizeEstimate();

    // Pure pieces, exposed for tests.
    static QString fileNameFor(const QString &userName);
    static QString userName();
    static QStringList directories();
    static QStringList dataFoldersFromEnvironment();
    static QString timestamp(std::chrono::system_clock::time_point when);
    static QString firstStackLines(const QString &stack);
    /// `message` as written into an entry: line breaks, carriage returns and other control and
    /// line-separating characters spelt as escapes ("\\n", "\\r", "\\u001b"), so no message can
    /// begin a line of its own. A stack trace's line feeds are kept (`keepLineFeeds`).
    static QString escaped(const QString &message, bool keepLineFeeds = false);

    static constexpr qint64 rotateAbove = 2 * 1024 * 1024;

private:
    static void write(const char *level, const QString &tag, const QString &message,
                      bool keepLineFeeds = false);
    static void open();
    static void rotate();
};

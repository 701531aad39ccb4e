#pragma once

#include "features/chat/store/SqliteStatement.h"

#include <QByteArray>
#include <QHash>
#include <QString>

struct sqlite3;

/// One open SQLite connection, used from one thread only. Prepared statements are kept and reused
/// by their SQL text; every failure is raised as a `DatabaseError`.
class SqliteConnection
{
public:
    /// Opens the file at `path`, creating it when missing.
    explicit SqliteConnection(const QString &path);
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection();

    /// Runs one or more statements that return no rows.
    void exec(const QByteArray &sql);
    /// The cached statement for `sql`, ready to bind.
    SqliteStatement prepare(const QByteArray &sql);
    /// Rows changed by the last finished insert, update or delete.
    int changes() const;

    /// Raises a `DatabaseError` unless `rc` is a success code.
    void check(int rc);
    /// Gives back the page cache and other memory the connection holds but does not need now;
    /// what is read next comes from the file again.
    void releaseMemory();
    /// Bytes the connection's page cache holds now.
    qint64 cacheBytes() const;
    /// Some call saw the file damaged (even when whoever got the error swallowed it).
    bool corruptSeen() const { return _corruptSeen; }

    const QString &path() const { return _path; }

private:
    [[noreturn]] void fail(int rc);

    QString _path;
    sqlite3 *_db = nullptr;
    QHash<QByteArray, struct sqlite3_stmt *> _statements;
    bool _corruptSeen = false;
};

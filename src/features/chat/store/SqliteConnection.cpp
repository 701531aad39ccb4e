/*
 * Owns one SQLite handle together with the statements prepared on it, and turns failing result
 * codes into exceptions. `prepare` hands out a handle on a cached statement that the connection
 * keeps owning, so that handle must be gone before the connection is. Two live handles for the
 * same SQL would share bindings and position.
 */
#include "features/chat/store/SqliteConnection.h"

#include "features/chat/store/DatabaseError.h"

#include <sqlite3.h>

SqliteConnection::SqliteConnection(const QString &path)
    : _path(path)
{
    // One thread uses the connection, so SQLite's own per-call locking is only overhead.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before the handle is closed; with no handle at all, the text comes
        // from the code alone. Closing happens here because a throwing constructor never reaches
        // the destructor.
        const QString detail =
            _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(_db);
        _db = nullptr;
        throw DatabaseError(
            QStringLiteral("Не удалось открыть историю чата (%1): %2").arg(path, detail), rc,
            detail);
    }
    sqlite3_extended_result_codes(_db, 1);
}

SqliteConnection::~SqliteConnection()
{
    // Statements go first: `sqlite3_close_v2` would otherwise keep the connection alive until the
    // last one is finalized.
    for (sqlite3_stmt *statement : std::as_const(_statements))
        sqlite3_finalize(statement);
    sqlite3_close_v2(_db);
}

void SqliteConnection::exec(const QByteArray &sql)
{
    check(sqlite3_exec(_db, sql.constData(), nullptr, nullptr, nullptr));
}

SqliteStatement SqliteConnection::prepare(const QByteArray &sql)
{
    sqlite3_stmt *statement = _statements.value(sql);
    if (!statement) {
        // A failed compile throws before the insert below, so only usable statements are cached.
        check(sqlite3_prepare_v3(_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                 &statement, nullptr));
        _statements.insert(sql, statement);
    }
    return SqliteStatement(*this, statement);
}

void SqliteConnection::releaseMemory()
{
    sqlite3_db_release_memory(_db);
}

qint64 SqliteConnection::cacheBytes() const
{
    int used = 0;
    int highest = 0;
    sqlite3_db_status(_db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(_db);
}

void SqliteConnection::check(int rc)
{
    // Extended codes carry the primary code in their low byte: 266 (SQLITE_IOERR_READ) gives 10
    // (SQLITE_IOERR).
    const int primary = rc & 0xff;
    if (primary != SQLITE_OK && primary != SQLITE_ROW && primary != SQLITE_DONE)
        fail(rc);
}

void SqliteConnection::fail(int rc)
{
    if (DatabaseError::isCorruptCode(rc))
        _corruptSeen = true;
    const QString detail = QString::fromUtf8(sqlite3_errmsg(_db));
    throw DatabaseError(QStringLiteral("Ошибка базы данных чата: %1").arg(detail), rc, detail);
}

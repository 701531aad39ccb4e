/*
 * Wraps one use of a cached prepared statement: parameters are bound first, then `step` moves from
 * row to row, and columns are read only after it returned true. Failing codes go to the
 * connection, which throws. Destruction leaves the statement reset and unbound for its next use.
 */
#include "features/chat/store/SqliteStatement.h"

#include "features/chat/store/SqliteConnection.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection &connection, sqlite3_stmt *statement)
    : _connection(connection)
    , _statement(statement)
{}

SqliteStatement::~SqliteStatement()
{
    // Unbound before `_texts` goes: nothing of SQLite's may point into it afterwards.
    sqlite3_reset(_statement);
    // Resetting alone keeps the bindings, so they are cleared separately.
    sqlite3_clear_bindings(_statement);
}

SqliteStatement &SqliteStatement::bind(int index, const SqlValue &value)
{
    if (const auto *number = std::get_if<qint64>(&value))
        return bind(index, *number);
    if (const auto *text = std::get_if<QString>(&value))
        return bind(index, *text);
    // Neither an integer nor a text is held, so the value is the empty alternative and becomes
    // NULL.
    _connection.check(sqlite3_bind_null(_statement, index));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    // If the array outgrows its 16 inline places, the byte arrays move but their character buffers
    // do not, so pointers bound earlier stay valid.
    _texts.append(value.toUtf8());
    const QByteArray &utf8 = _texts.last();
    _connection.check(
        sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    _connection.check(sqlite3_bind_int64(_statement, index, value));
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    _connection.check(rc);
    return false;
}

int SqliteStatement::run()
{
    while (step()) {
    }
    // Read after the last step, once the statement's own count is in. A statement other than an
    // insert, update or delete leaves the previous count standing.
    return _connection.changes();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(_statement, column);
}

QString SqliteStatement::text(int column) const
{
    // The text is fetched before its length, so that the byte count refers to the UTF-8 form. A
    // NULL column gives length 0 and thus an empty string.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(_statement, column));
}

std::optional<qint64> SqliteStatement::optionalInteger(int column) const
{
    // Checked first because a plain read would turn NULL into 0.
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <optional>
#include <variant>

struct sqlite3_stmt;
class SqliteConnection;

/// A value bound to a statement parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, qint64, QString>;

/// One use of a prepared statement of a `SqliteConnection`. The statement is cached by the
/// connection; this handle binds, steps and reads, and resets the statement when it goes away.
class SqliteStatement
{
public:
    SqliteStatement(SqliteConnection &connection, sqlite3_stmt *statement);
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    /// Binds parameter `index` (1-based).
    SqliteStatement &bind(int index, const SqlValue &value);
    SqliteStatement &bind(int index, const QString &value);
    SqliteStatement &bind(int index, qint64 value);

    /// Runs to the next row: true when a row is there to read, false when the statement is done.
    bool step();
    /// Runs a statement that returns no rows; yields the number of rows it changed.
    int run();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<QString> optionalText(int column) const;

private:
    SqliteConnection &_connection;
    sqlite3_stmt *_statement;
    /// The UTF-8 of the texts bound, kept until the statement is reset so SQLite can read them
    /// where they are instead of copying each one.
    QVarLengthArray<QByteArray, 16> _texts;
};

#pragma once

#include "features/chat/store/SqliteConnection.h"
#include "features/chat/store/TableColumns.h"

#include <QHash>

/// The generic writes of the store's tables from partial rows: builds each statement from the
/// present columns (cached by table, kind and column set), binds and runs it, and answers the
/// rows changed. Which tables changed is the caller's to record.
class RowWriter
{
public:
    explicit RowWriter(SqliteConnection &connection);

    /// Inserts a new row; a missing required column fails and writes nothing.
    int insert(const TableLayout &table, const ColumnValues &values);
    /// Inserts the row, or updates the present columns of the stored row with its key.
    int upsert(const TableLayout &table, const ColumnValues &values);
    /// Inserts the row unless one with its key is stored (which is left as it is); yields 1 when
    /// it inserted. A missing required column fails and writes nothing.
    int insertIfNew(const TableLayout &table, const ColumnValues &values);
    /// Writes the present columns into the row with `key`.
    int update(const TableLayout &table, const QString &key, const ColumnValues &values);
    /// Deletes the row with `key`.
    int remove(const TableLayout &table, const QString &key);

    /// Raises the error of a write that lacks a required column.
    [[noreturn]] static void missingColumn(const TableLayout &table, const char *column);

private:
    enum class Statement
    {
        insert = 1,
        upsert,
        update,
        insertIfNew,
    };
    QByteArray sqlFor(Statement kind, const TableLayout &table, const ColumnValues &values);
    /// Whether `values` hold every NOT NULL column without a default of `table`.
    bool complete(const TableLayout &table, const ColumnValues &values);
    int write(Statement kind, const TableLayout &table, const ColumnValues &values,
              const QString *key = nullptr);

    SqliteConnection &_connection;
    QHash<quint64, QByteArray> _sql;
    /// Per table, the positions of its required columns as bits.
    QHash<int, quint64> _required;
};

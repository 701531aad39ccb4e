/*
 * Turns sets of present columns into SQL, runs it and returns the number of rows changed. Inserts
 * first check that the required columns are there, then `write` gets the text from `sqlFor`, binds
 * the values in order and runs it. Two caches belong to the object: statement texts, and the
 * required columns of each table as bits. Both rest on column positions, so a table's layout must
 * stay the same for the writer's lifetime.
 */
#include "features/chat/store/RowWriter.h"

#include "features/chat/store/DatabaseError.h"

#include <algorithm>

namespace {

QByteArray quoted(const char *name)
{
    return '"' + QByteArray(name) + '"';
}

bool hasColumn(const ColumnValues &values, const char *name)
{
    return std::any_of(values.begin(), values.end(),
                       [&](const auto &value) { return qstrcmp(value.name, name) == 0; });
}

const SqlValue *valueOf(const ColumnValues &values, const char *name)
{
    for (const auto &column : values) {
        if (qstrcmp(column.name, name) == 0)
            return &column.value;
    }
    return nullptr;
}

[[noreturn]] void missingColumnOf(const TableLayout &table, const char *column)
{
    throw DatabaseError(QStringLiteral("Не заполнено обязательное поле %1.%2: запись не добавлена")
                            .arg(QLatin1String(table.name), QLatin1String(column)));
}

void requireAll(const TableLayout &table, const ColumnValues &values)
{
    for (const char *column : table.required) {
        if (!hasColumn(values, column))
            missingColumnOf(table, column);
    }
}

// Sets one bit per present column: positions 0 and 9 give 1 + 512 = 513. The order of the values
// leaves no trace in the result.
quint64 columnBits(const ColumnValues &values)
{
    quint64 bits = 0;
    for (const ColumnValue &value : values)
        bits |= quint64(1) << value.index;
    return bits;
}

} // namespace

RowWriter::RowWriter(SqliteConnection &connection)
    : _connection(connection)
{}

void RowWriter::missingColumn(const TableLayout &table, const char *column)
{
    missingColumnOf(table, column);
}

// Columns at positions 9 and 10 give the same cache key in either order, yet parameters are
// numbered by their place in `values`. The same set of columns must therefore arrive in the same
// order each time, or a cached text would receive its values swapped.
QByteArray RowWriter::sqlFor(Statement kind, const TableLayout &table, const ColumnValues &values)
{
    // The text depends only on the statement, the table and which columns are present.
    const quint64 key = (quint64(kind) << 40) | (quint64(table.table) << 32) | columnBits(values);
    if (const auto it = _sql.constFind(key); it != _sql.cend())
        return *it;

    QByteArray names;
    QByteArray params;
    QByteArray assignments;
    for (size_t i = 0; i < values.size(); ++i) {
        const QByteArray name = quoted(values[i].name);
        const QByteArray param = '?' + QByteArray::number(i + 1);
        names += (i > 0 ? ", " : "") + name;
        params += (i > 0 ? ", " : "") + param;
        // An upsert leaves the key out of its assignments, since the conflict already matched on
        // it. An update keeps it, which is how a row gets a new id.
        if (kind == Statement::update || qstrcmp(values[i].name, table.key) != 0) {
            if (!assignments.isEmpty())
                assignments += ", ";
            assignments +=
                name + (kind == Statement::update ? " = " + param : " = excluded." + name);
        }
    }
    QByteArray sql;
    switch (kind) {
    case Statement::insert:
        sql = "INSERT INTO " + quoted(table.name) + " (" + names + ") VALUES (" + params + ")";
        break;
    case Statement::upsert:
        // With only the key present there is nothing to assign, and an empty SET would be invalid
        // SQL, so a stored row is left as it is.
        sql = "INSERT INTO " + quoted(table.name) + " (" + names + ") VALUES (" + params +
              ") ON CONFLICT (" + quoted(table.key) + ") DO " +
              (assignments.isEmpty() ? QByteArray("NOTHING") : "UPDATE SET " + assignments);
        break;
    case Statement::insertIfNew:
        sql = "INSERT INTO " + quoted(table.name) + " (" + names + ") VALUES (" + params +
              ") ON CONFLICT (" + quoted(table.key) + ") DO NOTHING";
        break;
    case Statement::update:
        // The key looked up takes the number after the last value. Status and error give `SET
        // "status" = ?1, "error" = ?2 WHERE "id" = ?3`, so a new id among the values cannot clash
        // with the old one.
        sql = "UPDATE " + quoted(table.name) + " SET " + assignments + " WHERE " +
              quoted(table.key) + " = ?" + QByteArray::number(values.size() + 1);
        break;
    }
    _sql.insert(key, sql);
    return sql;
}

int RowWriter::write(Statement kind, const TableLayout &table, const ColumnValues &values,
                     const QString *key)
{
    auto s = _connection.prepare(sqlFor(kind, table, values));
    for (size_t i = 0; i < values.size(); ++i)
        s.bind(int(i + 1), values[i].value);
    // Only `update` passes a key; its index must match the one `sqlFor` wrote.
    if (key)
        s.bind(int(values.size() + 1), *key);
    return s.run();
}

int RowWriter::insert(const TableLayout &table, const ColumnValues &values)
{
    // `complete` only answers yes or no; `requireAll` then finds the first missing column and
    // throws with its name, so the write below is not reached.
    if (!complete(table, values))
        requireAll(table, values);
    return write(Statement::insert, table, values);
}

bool RowWriter::complete(const TableLayout &table, const ColumnValues &values)
{
    // Which positions are required is learnt from the first write of a table that has them all.
    const auto known = _required.constFind(int(table.table));
    // Required positions 0 and 4 make 17. Columns 0, 4 and 6 make 81, and 81 & 17 is 17, so they
    // suffice; columns 0 and 6 make 65, which leaves 1, so they do not.
    if (known != _required.cend())
        return (columnBits(values) & *known) == *known;
    quint64 required = 0;
    for (const char *column : table.required) {
        const auto it = std::find_if(values.begin(), values.end(), [&](const ColumnValue &value) {
            return qstrcmp(value.name, column) == 0;
        });
        // Leaves before anything is cached, so a partial set of required positions is never
        // remembered.
        if (it == values.end())
            return false;
        required |= quint64(1) << it->index;
    }
    _required.insert(int(table.table), required);
    return true;
}

int RowWriter::insertIfNew(const TableLayout &table, const ColumnValues &values)
{
    if (!complete(table, values))
        requireAll(table, values);
    return write(Statement::insertIfNew, table, values);
}

int RowWriter::upsert(const TableLayout &table, const ColumnValues &values)
{
    const SqlValue *key = valueOf(values, table.key);
    if (!key)
        missingColumnOf(table, table.key);
    if (!complete(table, values)) {
        // Without every required column this can only update; a missing row is refused as the
        // insert would be.
        const int rows = update(table, std::get<QString>(*key), values);
        if (rows == 0)
            requireAll(table, values);
        return rows;
    }
    return write(Statement::upsert, table, values);
}

int RowWriter::update(const TableLayout &table, const QString &key, const ColumnValues &values)
{
    // An UPDATE without assignments is not valid SQL, so an empty patch counts as no change,
    // whether or not the row exists.
    if (values.empty())
        return 0;
    return write(Statement::update, table, values, &key);
}

int RowWriter::remove(const TableLayout &table, const QString &key)
{
    // The text depends on the table alone, so it is built directly and bypasses the cache of
    // `sqlFor`. A key that is not stored yields 0.
    auto s = _connection.prepare("DELETE FROM " + quoted(table.name) + " WHERE " +
                                 quoted(table.key) + " = ?1");
    s.bind(1, key);
    return s.run();
}

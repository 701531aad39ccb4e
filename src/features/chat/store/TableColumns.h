#pragma once

#include "features/chat/domain/AttachmentStatus.h"
#include "features/chat/domain/Column.h"
#include "features/chat/domain/EpochTime.h"
#include "features/chat/domain/MessageStatus.h"
#include "features/chat/store/ChatTable.h"
#include "features/chat/store/SqliteStatement.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>
#include <tuple>
#include <vector>

/// The five kinds of column the store has, each with one SQL type and one stored form.
enum class SqlKind
{
    /// TEXT: UTF-8 text.
    text,
    /// INTEGER: a signed 64-bit integer.
    integer,
    /// INTEGER 1 or 0, with a CHECK that it is one of the two.
    boolean,
    /// INTEGER: whole seconds since the epoch, read back as local time.
    time,
    /// TEXT: an enumeration value by its name; a name that is not one of them fails the read.
    enumeration,
};

/// One present column of a partial row: its position in the table, its name, its value.
struct ColumnValue
{
    int index;
    const char *name;
    SqlValue value;
};
/// The present columns of a partial row, in table order.
using ColumnValues = std::vector<ColumnValue>;

/// What the generic writes need to know of a table (see `RowWriter`).
struct TableLayout
{
    ChatTable table;
    const char *name;
    const char *key;
    /// NOT NULL columns without a default: an insert must carry them.
    std::vector<const char *> required;
};

/// The tables' columns, each described once: its name, its kind and its member in the row and
/// in the partial row. A table is a type with `Row`, `Patch`, `table`, `name`, `key` and
/// `columns` (a tuple of `Columns<Row, Patch>` descriptions in table order, see `MessageTable`);
/// everything below derives from that: the table's CREATE statement, its SELECT list, reading a
/// row and the present columns of a partial row.
namespace TableColumns {

/// `T` as stored: without its std::optional, which makes the column nullable.
template <typename T> struct Stored
{
    using Type = T;
    static constexpr bool nullable = false;
};
template <typename T> struct Stored<std::optional<T>>
{
    using Type = T;
    static constexpr bool nullable = true;
};

/// "local_messages.status" has no value named `name`.
[[noreturn]] void unknownName(const char *table, const char *column, const QString &name);

/// How values of one C++ type are written and read.
template <typename T> struct Codec;
template <> struct Codec<QString>
{
    static constexpr SqlKind kind = SqlKind::text;
    static SqlValue write(const QString &value) { return value; }
    static QString read(const SqliteStatement &s, int column, const char *, const char *)
    {
        return s.text(column);
    }
};
template <> struct Codec<qint64>
{
    static constexpr SqlKind kind = SqlKind::integer;
    static SqlValue write(qint64 value) { return value; }
    static qint64 read(const SqliteStatement &s, int column, const char *, const char *)
    {
        return s.integer(column);
    }
};
template <> struct Codec<bool>
{
    static constexpr SqlKind kind = SqlKind::boolean;
    static SqlValue write(bool value) { return qint64(value ? 1 : 0); }
    static bool read(const SqliteStatement &s, int column, const char *, const char *)
    {
        return s.integer(column) != 0;
    }
};
template <> struct Codec<QDateTime>
{
    static constexpr SqlKind kind = SqlKind::time;
    static SqlValue write(const QDateTime &value) { return EpochTime::toSeconds(value); }
    static QDateTime read(const SqliteStatement &s, int column, const char *, const char *)
    {
        return EpochTime::localFromSeconds(s.integer(column));
    }
};
template <> struct Codec<MessageStatus>
{
    static constexpr SqlKind kind = SqlKind::enumeration;
    static SqlValue write(MessageStatus value) { return messageStatusName(value); }
    static MessageStatus read(const SqliteStatement &s, int column, const char *table,
                              const char *name)
    {
        const QString text = s.text(column);
        const std::optional<MessageStatus> value = messageStatusFromName(text);
        if (!value)
            unknownName(table, name, text);
        return *value;
    }
};
template <> struct Codec<AttachmentStatus>
{
    static constexpr SqlKind kind = SqlKind::enumeration;
    static SqlValue write(AttachmentStatus value) { return attachmentStatusName(value); }
    static AttachmentStatus read(const SqliteStatement &s, int column, const char *table,
                                 const char *name)
    {
        const QString text = s.text(column);
        const std::optional<AttachmentStatus> value = attachmentStatusFromName(text);
        if (!value)
            unknownName(table, name, text);
        return *value;
    }
};

/// One column of a table: nullable exactly when its members are std::optional.
template <SqlKind Kind, typename Row, typename Patch, typename T> struct ColumnBinding
{
    using Value = T;
    using ValueCodec = Codec<typename Stored<T>::Type>;
    static constexpr SqlKind kind = Kind;
    static constexpr bool nullable = Stored<T>::nullable;
    static_assert(ValueCodec::kind == Kind, "the column's kind does not fit its members' type");

    const char *name;
    T Row::*row;
    Column<T> Patch::*patch;
    /// The DEFAULT of its declaration, or none: what an insert without the column writes.
    const char *defaultValue = nullptr;

    SqlValue write(const T &value) const
    {
        if constexpr (nullable)
            return value ? ValueCodec::write(*value) : SqlValue();
        else
            return ValueCodec::write(value);
    }
};

/// The column descriptions of one table, by kind: `C::text("id", &Row::id, &Patch::id)`.
template <typename Row, typename Patch> struct Columns
{
    template <typename T>
    static constexpr auto text(const char *name, T Row::*row, Column<T> Patch::*patch)
    {
        return ColumnBinding<SqlKind::text, Row, Patch, T>{name, row, patch};
    }
    template <typename T>
    static constexpr auto integer(const char *name, T Row::*row, Column<T> Patch::*patch,
                                  const char *defaultValue = nullptr)
    {
        return ColumnBinding<SqlKind::integer, Row, Patch, T>{name, row, patch, defaultValue};
    }
    template <typename T>
    static constexpr auto boolean(const char *name, T Row::*row, Column<T> Patch::*patch,
                                  const char *defaultValue)
    {
        return ColumnBinding<SqlKind::boolean, Row, Patch, T>{name, row, patch, defaultValue};
    }
    template <typename T>
    static constexpr auto time(const char *name, T Row::*row, Column<T> Patch::*patch)
    {
        return ColumnBinding<SqlKind::time, Row, Patch, T>{name, row, patch};
    }
    template <typename T>
    static constexpr auto enumeration(const char *name, T Row::*row, Column<T> Patch::*patch)
    {
        return ColumnBinding<SqlKind::enumeration, Row, Patch, T>{name, row, patch};
    }
};

/// Calls `f(index, column)` for every column of `Table`, in table order.
template <typename Table, typename F> void forEachColumn(F &&f)
{
    std::apply(
        [&f](const auto &...columns) {
            int index = 0;
            (f(index++, columns), ...);
        },
        Table::columns);
}

template <typename Table>
constexpr int columnCount = int(std::tuple_size_v<decltype(Table::columns)>);

/// "TEXT" or "INTEGER".
const char *sqlType(SqlKind kind);
/// One column's declaration in a CREATE TABLE or an ALTER TABLE … ADD COLUMN.
QByteArray declaration(const char *name, SqlKind kind, bool nullable, const char *defaultValue);

/// The declaration of column `name` of `Table` (for the upgrade steps that add it).
template <typename Table> QByteArray declarationOf(const char *name)
{
    QByteArray found;
    forEachColumn<Table>([&](int, const auto &column) {
        if (qstrcmp(column.name, name) == 0)
            found = declaration(column.name, column.kind, column.nullable, column.defaultValue);
    });
    Q_ASSERT(!found.isEmpty());
    return found;
}

/// CREATE TABLE IF NOT EXISTS with every column in table order and the key as the primary key.
template <typename Table> QByteArray createStatement()
{
    QByteArray sql = "CREATE TABLE IF NOT EXISTS \"" + QByteArray(Table::name) + "\" (";
    forEachColumn<Table>([&](int, const auto &column) {
        sql += declaration(column.name, column.kind, column.nullable, column.defaultValue) + ", ";
    });
    return sql + "PRIMARY KEY (\"" + Table::key + "\"))";
}

/// Every column of `Table`, quoted and comma-separated, in table order.
template <typename Table> const QByteArray &selectList()
{
    static const QByteArray list = [] {
        QByteArray names;
        forEachColumn<Table>([&](int index, const auto &column) {
            names += (index > 0 ? ", \"" : "\"") + QByteArray(column.name) + '"';
        });
        return names;
    }();
    return list;
}

/// `SELECT` of every column of `Table`, in table order (a WHERE clause may follow).
template <typename Table> QByteArray selectAll()
{
    return "SELECT " + selectList<Table>() + " FROM \"" + Table::name + '"';
}

/// What the generic writes need to know of `Table`.
template <typename Table> const TableLayout &layoutOf()
{
    static const TableLayout layout = [] {
        TableLayout made{Table::table, Table::name, Table::key, {}};
        forEachColumn<Table>([&](int, const auto &column) {
            if (!column.nullable && !column.defaultValue)
                made.required.push_back(column.name);
        });
        return made;
    }();
    return layout;
}

/// The present columns of a partial row of `Table`.
template <typename Table> ColumnValues present(const typename Table::Patch &patch)
{
    ColumnValues values;
    values.reserve(size_t(columnCount<Table>));
    forEachColumn<Table>([&](int index, const auto &column) {
        const auto &value = patch.*column.patch;
        if (value.present())
            values.push_back({index, column.name, column.write(value.value())});
    });
    return values;
}

/// The current row of a statement whose columns `first` … are `selectList<Table>()`.
template <typename Table> typename Table::Row read(const SqliteStatement &s, int first = 0)
{
    typename Table::Row row;
    forEachColumn<Table>([&](int index, const auto &column) {
        using Bound = std::decay_t<decltype(column)>;
        const int at = first + index;
        if constexpr (Bound::nullable) {
            if (!s.isNull(at))
                row.*column.row = Bound::ValueCodec::read(s, at, Table::name, column.name);
        } else {
            row.*column.row = Bound::ValueCodec::read(s, at, Table::name, column.name);
        }
    });
    return row;
}

/// A partial row of `Table` with every column present, holding `row`'s values.
template <typename Table> typename Table::Patch patchOf(const typename Table::Row &row)
{
    typename Table::Patch patch;
    forEachColumn<Table>([&](int, const auto &column) { patch.*column.patch = row.*column.row; });
    return patch;
}

/// Every row a statement of `selectAll<Table>()` yields.
template <typename Table> std::vector<typename Table::Row> readAll(SqliteStatement &statement)
{
    std::vector<typename Table::Row> rows;
    while (statement.step())
        rows.push_back(read<Table>(statement));
    return rows;
}

} // namespace TableColumns

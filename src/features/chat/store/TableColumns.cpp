/*
 * Holds the parts of the column machinery that need no template: SQL declarations and the error
 * for an unknown enumeration name.
 */
#include "features/chat/store/TableColumns.h"

#include "features/chat/store/DatabaseError.h"

namespace TableColumns {

void unknownName(const char *table, const char *column, const QString &name)
{
    throw DatabaseError(QStringLiteral("В истории чата неизвестное значение «%1» в поле %2.%3")
                            .arg(name, QLatin1String(table), QLatin1String(column)));
}

const char *sqlType(SqlKind kind)
{
    switch (kind) {
    case SqlKind::text:
    case SqlKind::enumeration:
        return "TEXT";
    case SqlKind::integer:
    case SqlKind::boolean:
    case SqlKind::time:
        break;
    }
    return "INTEGER";
}

// A non-null boolean "x" with default "0" becomes `"x" INTEGER NOT NULL DEFAULT 0 CHECK ("x" IN
// (0, 1))`. The default is inserted as raw SQL, so a text default must bring its own quotes.
QByteArray declaration(const char *name, SqlKind kind, bool nullable, const char *defaultValue)
{
    const QByteArray quoted = '"' + QByteArray(name) + '"';
    QByteArray text = quoted + ' ' + sqlType(kind) + (nullable ? " NULL" : " NOT NULL");
    if (defaultValue)
        text += " DEFAULT " + QByteArray(defaultValue);
    if (kind == SqlKind::boolean)
        text += " CHECK (" + quoted + " IN (0, 1))";
    return text;
}

} // namespace TableColumns

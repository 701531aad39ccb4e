/*
 * Classifies store failures by their SQLite result code; the static check also serves callers that
 * hold a bare code.
 */
#include "features/chat/store/DatabaseError.h"

#include <sqlite3.h>

DatabaseError::DatabaseError(QString message, int sqliteCode, QString detail)
    : AppException(AppErrorKind::unknown, std::move(message), std::nullopt, std::nullopt,
                   detail.isEmpty() ? nlohmann::ordered_json::object()
                                    : nlohmann::ordered_json{{"sqlite", detail.toStdString()}})
    , _sqliteCode(sqliteCode)
    , _detail(std::move(detail))
{}

bool DatabaseError::isCorrupt() const
{
    return isCorruptCode(_sqliteCode);
}

bool DatabaseError::isCorruptCode(int sqliteCode)
{
    // The low byte is the primary code, so extended codes count too: 267 & 0xff is 11,
    // SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

#pragma once

#include "core/AppException.h"

/// A failure of the local chat store: its Russian message can be shown as it is; the SQLite result
/// code (0 when the failure did not come from SQLite) tells a damaged file from other faults.
class DatabaseError : public AppException
{
public:
    explicit DatabaseError(QString message, int sqliteCode = 0, QString detail = {});

    int sqliteCode() const { return _sqliteCode; }
    /// SQLite's own text, for the log.
    const QString &detail() const { return _detail; }
    /// SQLite found the file damaged or not a database at all.
    bool isCorrupt() const;

    /// Whether an SQLite result code means a damaged file.
    static bool isCorruptCode(int sqliteCode);

private:
    int _sqliteCode;
    QString _detail;
};

/*
 * Turns whatever binding the chat store threw into a `LocalStoreError` with a short reason and a
 * longer detail; `storeFailureOf` picks by exception type and leaves the reason for database
 * errors to `storeFailureReason`.
 */
#include "app/StoreFailure.h"

#include "features/auth/domain/LocalStoreError.h"
#include "features/chat/store/DatabaseError.h"

#include <sqlite3.h>

QString storeFailureReason(int sqliteCode, const QString &message)
{
    // The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff gives 10, SQLITE_IOERR.
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("файл истории занят другой программой");
    case SQLITE_READONLY:
        return QStringLiteral("файл истории доступен только для чтения");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав на файл истории");
    case SQLITE_FULL:
        return QStringLiteral("на диске не осталось места");
    case SQLITE_CANTOPEN:
        return QStringLiteral("папка истории недоступна");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения или записи диска");
    default:
        // A damaged file says itself where it was put aside; others have no better words.
        return message;
    }
}

LocalStoreError storeFailureOf(std::exception_ptr failure)
{
    try {
        // Rethrowing lets the handlers sort the stored exception by type, so `failure` must not be
        // null; the specific handlers stand before `std::exception`.
        std::rethrow_exception(failure);
    } catch (const DatabaseError &e) {
        const QString detail =
            e.detail().isEmpty() ? e.message() : e.message() + QStringLiteral(" · ") + e.detail();
        return LocalStoreError(storeFailureReason(e.sqliteCode(), e.message()), detail);
    } catch (const AppException &e) {
        return LocalStoreError(e.message(), e.toString());
    } catch (const std::exception &e) {
        return LocalStoreError(QStringLiteral("внутренняя ошибка"), QString::fromUtf8(e.what()));
    } catch (...) {
        return LocalStoreError(QStringLiteral("внутренняя ошибка"),
                               QStringLiteral("неизвестная ошибка"));
    }
}

/*
 * Builds the error text shown to the cashier, quoting the missing file's name.
 */
#include "features/chat/outbox/MissingFileError.h"

MissingFileError::MissingFileError(const QString &name)
    : AppException(AppErrorKind::unknown,
                   QStringLiteral("Файл «%1» больше недоступен на диске").arg(name))
{}

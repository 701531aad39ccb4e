/*
 * Builds one message from the object's name, the member and the problem, under
 * `AppErrorKind::unknown`.
 */
#include "features/chat/api/ServerDataError.h"

ServerDataError::ServerDataError(const QString &object, const QString &member,
                                 const QString &problem)
    : AppException(
          AppErrorKind::unknown,
          QStringLiteral("Сервер прислал %1 в неверном виде: «%2» %3").arg(object, member, problem))
{}

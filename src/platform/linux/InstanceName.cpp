#include "platform/SingleInstance.h"

// A socket file beside the lock: the runtime folder is the user's own (mode 0700).
QString SingleInstance::serverName(const QString &folder)
{
    return folder + QStringLiteral("/kestrava-help.sock");
}

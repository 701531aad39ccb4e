#pragma once

#include "core/AppException.h"

/// A server object of the wrong shape: a required member missing, a member of the wrong type, a
/// date-time that does not parse, an unknown attachment status. Fails only the operation that
/// read it.
class ServerDataError : public AppException
{
public:
    ServerDataError(const QString &object, const QString &member, const QString &problem);
};

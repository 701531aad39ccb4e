#pragma once

#include "core/RequestError.h"
#include "features/chat/api/ServerObjects.h"

#include <QString>
#include <exception>
#include <functional>

/// What a failure tells its caller: the kind of the request's error (the one the screens act
/// on), "data" for an answer of the wrong shape, or the text of anything else.
inline QString verdictOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError &error) {
        if (!error.appException())
            return QStringLiteral("no AppException");
        return toString(error.appException()->kind());
    } catch (const ServerDataError &) {
        return QStringLiteral("data");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("?");
}

/// The verdict of running `run`, "ok" when it throws nothing.
inline QString verdictOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (...) {
        return verdictOf(std::current_exception());
    }
    return QStringLiteral("ok");
}

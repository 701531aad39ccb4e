/*
 * Flattens a captured exception into an optional AppException plus a text, so that callers can
 * read code and message without catching anything themselves.
 */
#pragma once

#include "core/AppException.h"
#include "core/RequestError.h"

#include <QString>
#include <exception>
#include <optional>

/// A failure as the session flow reads it: the `AppException` it carries, if any, and its text.
struct FailureView
{
    std::optional<AppException> appException;
    QString text;

    static FailureView of(const std::exception_ptr &failure)
    {
        try {
            // Rethrowing is the way to recover the type. `failure` must not be null, and the
            // handlers are tried in order, so the general ones have to stay last.
            std::rethrow_exception(failure);
        } catch (const AppException &e) {
            return {e, e.toString()};
        } catch (const RequestError &e) {
            return {e.appException(), QString::fromUtf8(e.what())};
        } catch (const std::exception &e) {
            return {std::nullopt, QString::fromUtf8(e.what())};
        } catch (...) {
            return {std::nullopt, QStringLiteral("неизвестная ошибка")};
        }
    }

    std::optional<QString> code() const
    {
        return appException ? appException->code() : std::nullopt;
    }
    // Falls back to the captured text when no AppException is carried.
    QString message() const { return appException ? appException->message() : text; }
};

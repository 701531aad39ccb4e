#pragma once

#include "core/BoundedJson.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

/// What every target shares: the input as bytes, text or JSON, and the one application object
/// the Qt classes under test expect.
namespace FuzzInput {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The input parsed as the client parses a server answer; discarded when it is not JSON or nests
/// deeper than the client accepts.
inline nlohmann::ordered_json json(const uint8_t *data, size_t size)
{
    return BoundedJson::parse(std::string_view(reinterpret_cast<const char *>(data), size));
}

/// A core application for the targets that run coroutines or the database worker.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "kestrava_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

/// Runs a task to its end in a nested event loop and passes on what it threw. (QCoro's own
/// waitFor never returns from a task that throws.)
template <typename T> T finish(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace FuzzInput

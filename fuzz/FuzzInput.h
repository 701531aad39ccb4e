#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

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

/// The input parsed as the client parses a server answer; discarded when it is not JSON.
inline nlohmann::ordered_json json(const uint8_t *data, size_t size)
{
    const char *begin = reinterpret_cast<const char *>(data);
    return nlohmann::ordered_json::parse(begin, begin + size, nullptr, false);
}

/// A core application for the targets that run coroutines or the database worker.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "kestrava_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace FuzzInput

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

/// Reading request bodies: every fault becomes an `ApiError` with a 4xx status.
namespace JsonInput {

using Json = nlohmann::ordered_json;

/// The body as a JSON object; an empty body counts as `{}` when `emptyIsObject`.
Json object(const QByteArray &body, bool emptyIsObject = false);

QString requireString(const Json &object, const char *name, int maxLength = 10000);
/// Absent or null gives none; another type is refused.
std::optional<QString> optionalString(const Json &object, const char *name, int maxLength = 10000);
qint64 requireInteger(const Json &object, const char *name);
std::optional<qint64> optionalInteger(const Json &object, const char *name);
std::optional<bool> optionalBool(const Json &object, const char *name);
std::optional<QStringList> optionalStringList(const Json &object, const char *name);
/// A query parameter written as a decimal integer, if present.
std::optional<qint64> queryInteger(const QString &value, const char *name, bool present);

} // namespace JsonInput

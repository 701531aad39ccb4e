#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// Replaces the file at `path` with `bytes`, readable by this account alone (on Windows also by
/// the administrators and the system) from the first byte on, and atomically: a crash leaves the
/// old file or the new one. Raises `std::runtime_error` with a text for the log.
void writeSecretFile(const QString &path, const QByteArray &bytes);

} // namespace platform

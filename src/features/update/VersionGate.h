#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class ApiClient;

/// True when `current` is older than `minimum`: the build part after "+" is dropped, the first
/// three dotted components are compared as numbers (missing or non-numeric ones count as 0).
bool isOutdated(const QString &current, const QString &minimum);

/// Asks the server to install its offered update on this register. None on success, else the
/// text to show. Never throws.
QCoro::Task<std::optional<QString>> requestAppUpdate(ApiClient &api);

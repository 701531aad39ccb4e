#pragma once

#include "http/HttpRequest.h"

#include <deque>
#include <nlohmann/json.hpp>

/// The latest client requests, so that a test can check what the client really sent.
class RequestLog
{
public:
    using Json = nlohmann::ordered_json;

    /// Records a request; answers its index for `setTerminal`.
    qint64 record(const HttpRequest &request);
    void setTerminal(qint64 index, const QString &terminalId);
    /// Entries whose path starts with `pathPrefix` (all when empty), oldest first.
    Json list(const QString &pathPrefix) const;
    void clear() { _entries.clear(); }

private:
    static constexpr size_t capacity = 1000;
    std::deque<std::pair<qint64, Json>> _entries;
    qint64 _next = 1;
};

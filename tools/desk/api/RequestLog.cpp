/*
 * Keeps the latest requests in memory as ready-made JSON, with known secrets masked on entry. A
 * request is recorded first with no terminal, and the returned index lets the caller add the
 * terminal once it is known.
 */
#include "api/RequestLog.h"

#include "core/Time.h"

qint64 RequestLog::record(const HttpRequest &request)
{
    Json entry;
    entry["method"] = request.method.toStdString();
    entry["path"] = request.path.toStdString();
    Json query = Json::object();
    // A name given twice keeps its last value: a=1&a=2 is logged as a=2.
    for (const auto &[name, value] : request.query.queryItems(QUrl::FullyDecoded))
        query[name.toStdString()] = value.toStdString();
    entry["query"] = query;
    Json headers = Json::object();
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        // The key itself is never kept: only whether one came and which terminal it named.
        if (it.key() == "authorization")
            headers["authorization"] = it.value().startsWith("Bearer ") ? "Bearer ***" : "***";
        else if (it.key() == "x-pairing-secret" || it.key() == "x-admin-token")
            headers[it.key().toStdString()] = "***";
        else
            headers[it.key().toStdString()] = it.value().toStdString();
    }
    entry["headers"] = headers;
    // The final false makes bad JSON give a discarded value instead of an exception; such a body
    // is then logged as text, and an empty one as null.
    Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (body.is_discarded())
        body = request.body.isEmpty() ? Json(nullptr)
                                      : Json(QString::fromUtf8(request.body).toStdString());
    if (request.path.contains(QStringLiteral("/pairing")) && body.is_object() &&
        body.contains("secret"))
        body["secret"] = "***";
    entry["body"] = body;
    entry["terminal_id"] = nullptr;
    entry["at"] = Time::iso(Time::now()).toStdString();
    const qint64 index = _next++;
    _entries.emplace_back(index, std::move(entry));
    // With 1000 entries kept, the 1001st pushes out the oldest. Indexes are not reused, even after
    // a clear.
    while (_entries.size() > capacity)
        _entries.pop_front();
    return index;
}

void RequestLog::setTerminal(qint64 index, const QString &terminalId)
{
    // If the entry has already been dropped or cleared, nothing matches and the call does nothing.
    for (auto &[entryIndex, entry] : _entries) {
        if (entryIndex == index)
            entry["terminal_id"] = terminalId.toStdString();
    }
}

RequestLog::Json RequestLog::list(const QString &pathPrefix) const
{
    Json list = Json::array();
    for (const auto &[index, entry] : _entries) {
        if (pathPrefix.isEmpty() ||
            QString::fromStdString(entry["path"].get<std::string>()).startsWith(pathPrefix))
            list.push_back(entry);
    }
    return list;
}

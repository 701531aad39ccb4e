/*
 * Keeps an ordered list of armed faults and hands them out to matching requests. A new fault is
 * checked field by field and stored only after the last check, so a refused body throws and leaves
 * the list as it was. Taking a fault changes the list: it counts down the skips first, then the
 * uses, and removes the entry with its last use. The JSON view serves both the answer to adding
 * and the listing, so its counters show what is left at that moment.
 */
#include "api/FaultInjector.h"

#include "core/ApiError.h"
#include "core/JsonInput.h"

FaultInjector::Json FaultInjector::add(const Json &body)
{
    using namespace JsonInput;
    Fault fault;
    fault.method = optionalString(body, "method", 10).value_or(QString()).toUpper();
    fault.path = requireString(body, "path", 500);
    // Matching compares full paths, so a short form is completed here: "/me" is stored as
    // "/api/v1/me" and "/me*" as "/api/v1/me*".
    if (!fault.path.startsWith(QLatin1Char('/')))
        throw ApiError::invalid("path", "Путь начинается с /");
    // Paths of the client API may be given without their /api/v1 prefix.
    if (!fault.path.startsWith(QStringLiteral("/api/")) &&
        !fault.path.startsWith(QStringLiteral("/storage/")) &&
        !fault.path.startsWith(QStringLiteral("/broadcasting/")) && fault.path != "*")
        fault.path.prepend(QStringLiteral("/api/v1"));
    fault.status = int(optionalInteger(body, "status").value_or(0));
    if (fault.status != 0 && (fault.status < 100 || fault.status > 599))
        throw ApiError::invalid("status", "Статус от 100 до 599");
    fault.code = optionalString(body, "code", 100).value_or(QStringLiteral("injected_fault"));
    fault.message = optionalString(body, "message", 1000)
                        .value_or(QStringLiteral("Сервер временно недоступен"));
    fault.location = optionalString(body, "location", 2000).value_or(QString());
    // The default of 302 has to be set before the range check, which would otherwise refuse a
    // location given without a status. An explicit 200 with a location is refused.
    if (!fault.location.isEmpty()) {
        if (fault.location.contains(QLatin1Char('\r')) ||
            fault.location.contains(QLatin1Char('\n')))
            throw ApiError::invalid("location", "Адрес без переводов строки");
        if (fault.status == 0)
            fault.status = 302;
        if (fault.status < 300 || fault.status > 399)
            throw ApiError::invalid("status", "Перенаправление со статусом 3xx");
    }
    // The range is checked on the 64-bit value, before narrowing to int could wrap it; count and
    // skip below do the same.
    const qint64 delay = optionalInteger(body, "delay_ms").value_or(0);
    if (delay < 0 || delay > 600000)
        throw ApiError::invalid("delay_ms", "Задержка от 0 до 600000 мс");
    fault.delayMs = int(delay);
    fault.drop = optionalBool(body, "drop").value_or(false);
    const qint64 count = optionalInteger(body, "count").value_or(1);
    if (count < 1 || count > 100000)
        throw ApiError::invalid("count", "count от 1 до 100000");
    fault.remaining = int(count);
    const qint64 skip = optionalInteger(body, "skip").value_or(0);
    if (skip < 0 || skip > 100000)
        throw ApiError::invalid("skip", "skip от 0 до 100000");
    fault.skip = int(skip);
    // Large enough for an answer beyond what the client reads at all (16 MiB).
    if (const auto raw = optionalString(body, "body", 20'000'000))
        fault.body = raw->toUtf8();
    fault.cut = optionalString(body, "cut", 10).value_or(QString());
    if (!fault.cut.isEmpty() && fault.cut != u"close" && fault.cut != u"stall")
        throw ApiError::invalid("cut", "cut: close или stall");
    fault.contentLength = optionalInteger(body, "content_length");
    if (fault.contentLength && *fault.contentLength < 0)
        throw ApiError::invalid("content_length", "Длина не меньше 0");
    // Presence counts here, not content: an empty body text or a content length of 0 already makes
    // the fault do something. A path with only a count is refused.
    const bool shapesAnswer = fault.body || !fault.cut.isEmpty() || fault.contentLength;
    if (fault.status == 0 && fault.delayMs == 0 && !fault.drop && !shapesAnswer)
        throw ApiError::invalid("status", "Нужен status, delay_ms или drop");
    _faults.push_back(fault);
    return view(fault);
}

std::optional<FaultInjector::Fault> FaultInjector::take(const QByteArray &method,
                                                        const QString &path)
{
    // Faults are tried in the order they were added, and the first match decides.
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (!it->method.isEmpty() && it->method.toLatin1() != method)
            continue;
        // The prefix has no segment boundary: "/api/v1/me*" also matches "/api/v1/messages".
        const bool prefix = it->path.endsWith(QLatin1Char('*'));
        const bool matches = prefix ? path.startsWith(it->path.chopped(1)) : path == it->path;
        if (!matches)
            continue;
        // A skipped request ends the search, so later faults that match it are neither applied nor
        // counted down. With skip 2 and count 1, requests one and two pass and the third gets the
        // fault.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied first because erasing destroys the entry; the copy's remaining still includes
        // this use.
        Fault taken = *it;
        if (--it->remaining <= 0)
            _faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

FaultInjector::Json FaultInjector::list() const
{
    Json list = Json::array();
    for (const Fault &fault : _faults)
        list.push_back(view(fault));
    return list;
}

FaultInjector::Json FaultInjector::view(const Fault &fault)
{
    // Unset optional members are shown as null, so a given but empty body stays distinct from
    // none.
    Json view;
    view["method"] = fault.method.isEmpty() ? Json(nullptr) : Json(fault.method.toStdString());
    view["path"] = fault.path.toStdString();
    view["status"] = fault.status == 0 ? Json(nullptr) : Json(fault.status);
    view["code"] = fault.code.toStdString();
    view["message"] = fault.message.toStdString();
    view["location"] =
        fault.location.isEmpty() ? Json(nullptr) : Json(fault.location.toStdString());
    view["delay_ms"] = fault.delayMs;
    view["drop"] = fault.drop;
    view["remaining"] = fault.remaining;
    view["skip"] = fault.skip;
    view["body"] = fault.body ? Json(fault.body->toStdString()) : Json(nullptr);
    view["cut"] = fault.cut.isEmpty() ? Json(nullptr) : Json(fault.cut.toStdString());
    view["content_length"] = fault.contentLength ? Json(*fault.contentLength) : Json(nullptr);
    return view;
}

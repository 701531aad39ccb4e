/*
 * Builds answers in memory: data() wraps a payload in the success envelope and hands it to json(),
 * which serialises it and sets the content type through setHeader().
 */
#include "http/HttpResponse.h"

HttpResponse HttpResponse::json(int status, const nlohmann::ordered_json &body)
{
    HttpResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(body.dump());
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::data(const nlohmann::ordered_json &data, int status,
                                const nlohmann::ordered_json &meta)
{
    nlohmann::ordered_json body;
    body["data"] = data;
    if (!meta.is_null())
        body["meta"] = meta;
    return json(status, body);
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        // A header already present in another letter case is overwritten, not doubled.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

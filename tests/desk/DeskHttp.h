#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

/// A JSON value as text for comparisons: a string's content, anything else dumped.
inline QString text(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}
inline QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

/// A bare synchronous HTTP client for the desk's wire tests: what was answered, unchanged.
class DeskHttp
{
public:
    struct Answer
    {
        int status = 0;
        QByteArray raw;
        nlohmann::ordered_json body; ///< null when the answer was not JSON
        QByteArray header(const QByteArray &name) const;
        QList<QPair<QByteArray, QByteArray>> headers;
        /// `error.code` of an error body, empty otherwise.
        std::string errorCode() const;
    };

    explicit DeskHttp(QString baseUrl)
        : _baseUrl(std::move(baseUrl))
    {}

    void setBearer(const QByteArray &token) { _bearer = token; }
    void setClientVersion(const QByteArray &version) { _clientVersion = version; }

    Answer send(const QByteArray &method, const QString &pathOrUrl, const QByteArray &body = {},
                const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Answer get(const QString &path, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return send("GET", path, {}, headers);
    }
    Answer post(const QString &path, const nlohmann::ordered_json &body)
    {
        return send("POST", path, QByteArray::fromStdString(body.dump()));
    }

private:
    QString _baseUrl;
    QByteArray _bearer;
    QByteArray _clientVersion;
    QNetworkAccessManager _network;
};

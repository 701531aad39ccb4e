#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QUrlQuery>

/// One parsed HTTP request. Header names are kept in lower case.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QHostAddress peer;
    /// Values of the `{name}` segments of the route that matched.
    QMap<QString, QString> params;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    bool hasHeader(const QByteArray &lowerName) const { return headers.contains(lowerName); }
    QString param(const QString &name) const { return params.value(name); }
};

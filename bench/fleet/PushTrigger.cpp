/*
 * Posts events to a push server on loopback, signing each request so that the server can check it
 * against the app's secret. Calls return at once; replies arrive through the event loop, which
 * moves each request out of the pending count and adds errors to a running total.
 */
#include "PushTrigger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

PushTrigger::PushTrigger(quint16 port, SoketiServer::App app, QObject *parent)
    : QObject(parent)
    , _port(port)
    , _app(std::move(app))
{}

void PushTrigger::trigger(const QString &channel, const QString &event, const QJsonObject &data)
{
    // The data goes in as a string holding JSON, so {"a":1} is sent as "{\"a\":1}". The body is
    // built once because the MD5 must cover exactly the bytes posted.
    const QByteArray body =
        QJsonDocument(QJsonObject{{"name", event},
                                  {"channel", channel},
                                  {"data", QString::fromUtf8(QJsonDocument(data).toJson(
                                               QJsonDocument::Compact))}})
            .toJson(QJsonDocument::Compact);
    const QString path = QStringLiteral("/apps/%1/events").arg(_app.id);
    // Already in the order the signature wants: by name.
    const QString query =
        QStringLiteral("auth_key=%1&auth_timestamp=%2&auth_version=1.0&body_md5=%3")
            .arg(_app.key)
            .arg(QDateTime::currentSecsSinceEpoch())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    const QByteArray signature =
        QMessageAuthenticationCode::hash((QStringLiteral("POST\n") + path + u'\n' + query).toUtf8(),
                                         _app.secret.toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
    // The signature is added last, as it is not part of the text it signs.
    url.setQuery(query + QStringLiteral("&auth_signature=") + QString::fromLatin1(signature));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    ++_pending;
    QNetworkReply *reply = _network.post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Failed requests leave the pending count too, so zero means every request has finished.
        --_pending;
        if (reply->error() != QNetworkReply::NoError)
            ++_failed;
        reply->deleteLater();
    });
}

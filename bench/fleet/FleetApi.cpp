/*
 * Serves two HTTP routes for the fleet: one signs channel authorisations, the other answers
 * catch-up syncs from messages held in memory. addMessage fills the per-terminal lists that the
 * sync route reads, and each route notes its arrival time before anything else. The port is known
 * only once listen() has succeeded.
 */
#include "FleetApi.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

FleetApi::FleetApi(QString appKey, QString appSecret, QObject *parent)
    : QObject(parent)
    , _key(std::move(appKey))
    , _secret(std::move(appSecret))
{
    _server.route(QStringLiteral("/api/v1/broadcasting/auth"), QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest &request) {
                      _authorisations.append(QDateTime::currentMSecsSinceEpoch());
                      const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
                      // Socket 12.34 and channel private-terminal.T7 sign as
                      // "12.34:private-terminal.T7".
                      const QString subject = body.value("socket_id").toString() + u':' +
                                              body.value("channel_name").toString();
                      const QByteArray signature =
                          QMessageAuthenticationCode::hash(subject.toUtf8(), _secret.toUtf8(),
                                                           QCryptographicHash::Sha256)
                              .toHex();
                      return QHttpServerResponse(
                          QJsonObject{{"auth", _key + u':' + QString::fromLatin1(signature)}});
                  });
    _server.route(
        QStringLiteral("/api/v1/messages/changes"), QHttpServerRequest::Method::Get,
        [this](const QHttpServerRequest &request) {
            _syncs.append(QDateTime::currentMSecsSinceEpoch());
            const QUrlQuery query(request.url());
            // A missing or unreadable `after` becomes 0, which returns the whole list, as sequence
            // numbers start at 1.
            const int after = query.queryItemValue(QStringLiteral("after")).toInt();
            QJsonArray found;
            // Starting from the caller's cursor keeps an empty answer from moving it back. With 4
            // and 9 stored, after=4 gives [9] and cursor 9.
            int cursor = after;
            for (int seq : _messages.value(query.queryItemValue(QStringLiteral("terminal")))) {
                if (seq > after) {
                    found.append(seq);
                    cursor = std::max(cursor, seq);
                }
            }
            return QHttpServerResponse(QJsonObject{{"messages", found}, {"cursor", cursor}});
        });
}

bool FleetApi::listen()
{
    // Port 0 lets the system pick a free port; a result of 0 means that listening failed.
    _port = _server.listen(QHostAddress::LocalHost, 0);
    return _port != 0;
}

int FleetApi::addMessage(const QString &terminal)
{
    // One counter serves all terminals, so a terminal's list ascends but may have gaps.
    _messages[terminal].append(++_lastSeq);
    return _lastSeq;
}

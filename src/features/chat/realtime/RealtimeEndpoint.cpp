/*
 * Assembles the push service's URL from parts of the server address and the session.
 */
#include "features/chat/realtime/RealtimeEndpoint.h"

#include "features/auth/domain/Session.h"

#include <QUrlQuery>

QUrl realtimeEndpoint(const QUrl &serverBase, const Session &session)
{
    QUrl url;
    url.setScheme(serverBase.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(serverBase.host());
    // port() is -1 when the address names none, and setPort(-1) leaves it unset, so the scheme's
    // default applies.
    url.setPort(serverBase.port());
    // A realtime path "/rt" and key "k1" give "/rt/app/k1".
    url.setPath(session.realtimePath + QStringLiteral("/app/") + session.realtimeKey);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("kestrava-help"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

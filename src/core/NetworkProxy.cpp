/*
 * Picks the proxy for an address from Qt's application-wide settings and puts that choice into
 * words. The description is built on the same lookup, so both give the same answer for the same
 * settings.
 */
#include "core/NetworkProxy.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

void useSystemProxySettings()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QNetworkProxy proxyFor(const QUrl &url)
{
    const bool plainHttp = url.scheme() == QLatin1String("http");
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // The first usable candidate wins: with an FTP caching proxy listed before a SOCKS5 one, the
    // SOCKS5 proxy is returned.
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        case QNetworkProxy::HttpCachingProxy:
            // Forwards plain requests only; an https address needs a tunnel.
            if (plainHttp)
                return proxy;
            break;
        case QNetworkProxy::DefaultProxy:
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString describeProxyFor(const QUrl &url)
{
    const QNetworkProxy proxy = proxyFor(url);
    QString kind;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        kind = QStringLiteral("HTTP");
        break;
    case QNetworkProxy::Socks5Proxy:
        kind = QStringLiteral("SOCKS5");
        break;
    // Only NoProxy gets here, as `proxyFor` returns no type beyond the four it accepts.
    default:
        return QStringLiteral("нет");
    }
    QString host = proxy.hostName();
    // An IPv6 address has colons of its own; the brackets keep the port apart, as in "[::1]:3128".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return QStringLiteral("%1 %2:%3").arg(kind, host).arg(proxy.port());
}

#include "core/PutHead.h"

#include <QNetworkProxy>
#include <QUrl>

namespace {

/// A header name as HTTP allows it (a token), so a value from the server cannot end the head.
bool isToken(const QByteArray &name)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

bool isFieldValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

PutHead PutHead::build(const QUrl &url, qint64 length,
                       const QList<std::pair<QByteArray, QByteArray>> &headers,
                       const QNetworkProxy &proxy)
{
    PutHead head;
    const bool secure = url.scheme() == QLatin1String("https");
    // A plain request goes to an HTTP proxy whole (absolute address); https and SOCKS5 pass
    // through a tunnel the socket opens itself.
    head.forwarded = !secure && (proxy.type() == QNetworkProxy::HttpProxy ||
                                 proxy.type() == QNetworkProxy::HttpCachingProxy);
    QByteArray target =
        head.forwarded
            ? url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
            : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!head.forwarded && !target.startsWith('/'))
        target.prepend('/');
    const QByteArray authority =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                      QUrl::RemoveQuery | QUrl::RemoveFragment)
            .mid(2);
    QByteArray bytes = "PUT " + target + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (head.forwarded && !proxy.user().isEmpty())
        bytes += "Proxy-Authorization: Basic " +
                 (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    for (const auto &[name, value] : headers) {
        // The headers come from the server's announcement: nothing in them may add a line.
        if (!isToken(name) || !isFieldValue(value)) {
            head.refusal = QStringLiteral("недопустимый заголовок запроса: %1")
                               .arg(QString::fromLatin1(name.left(100)));
            return head;
        }
        const QByteArray lower = name.toLower();
        if (lower == "content-length" || lower == "host" || lower == "connection" ||
            lower == "transfer-encoding" || lower == "expect")
            continue;
        bytes += name + ": " + value + "\r\n";
    }
    head.bytes =
        bytes + "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    return head;
}

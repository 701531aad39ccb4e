#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

class QNetworkProxy;
class QUrl;

/// The request head of one streamed PUT, made from the upload's address and the headers the
/// server announced for it.
struct PutHead
{
    /// "PUT … HTTP/1.1" with Host, the announced headers, Content-Length and Connection: close,
    /// up to the blank line; empty when refused.
    QByteArray bytes;
    /// The request goes whole to an HTTP proxy (absolute address, the proxy's credentials);
    /// otherwise the socket reaches the storage itself or through a tunnel (https, SOCKS5).
    bool forwarded = false;
    /// Why no head was made, in Russian: an announced header that could add a line to it.
    QString refusal;

    /// Framing is the request's own business: Content-Length, Host, Connection,
    /// Transfer-Encoding and Expect among `headers` are left out.
    static PutHead build(const QUrl &url, qint64 length,
                         const QList<std::pair<QByteArray, QByteArray>> &headers,
                         const QNetworkProxy &proxy);
};

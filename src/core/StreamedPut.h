#pragma once

#include "core/CancelToken.h"
#include "core/HttpExchange.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <utility>

class QIODevice;

/// One HTTP/1.1 PUT whose body is streamed from `body` (`length` bytes from its current
/// position) over a connection of its own, on the calling thread: pieces of 256 KB are read as
/// the socket drains, with at most 1 MB waiting in it, so memory stays flat whatever the size.
/// QNetworkAccessManager would hand every 16 KB of the body between this thread and its own
/// HTTP thread, which halves the rate of a large upload and makes it depend on how busy the UI
/// thread is. TLS for https (the process-wide trust store); the proxy that QNetworkAccessManager
/// would use for `url` (a plain request to an HTTP proxy, a tunnel for https, SOCKS5 as is); no
/// redirects. `progress` gets (sent, length) as the socket takes the bytes. When for `stallLimit`
/// the connection takes no byte of the body and brings no byte of an answer, the upload is
/// abandoned (a time-out without status). An answer whose head or body is out of bounds or
/// malformed fails it too, without status. Like `performExchange`, it never throws: a 2xx answer,
/// or the failure with whatever answer came.
QCoro::Task<HttpResult> putStreamed(QUrl url, QIODevice &body, qint64 length,
                                    QList<std::pair<QByteArray, QByteArray>> headers,
                                    std::function<void(qint64 sent, qint64 total)> progress,
                                    QPointer<CancelToken> cancel,
                                    std::chrono::milliseconds stallLimit);

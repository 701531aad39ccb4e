#pragma once

#include "core/CancelToken.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

/// Downloads of server files straight to disk, with the rules of the storage client: the bytes go
/// to a part file of its own beside the target ("<target>.<random>.part", so two saves to one
/// target never write into one file) and it takes the target's name only once the answer is
/// complete; a large video never sits in memory and a broken download never leaves a half file
/// under the real name. Only http and https addresses are fetched, https only when the server is
/// reached over https, once the trusted roots are in place; a redirect is a failure, never
/// followed; an answer larger than the caller's bound is abandoned as soon as it says so or grows
/// beyond it, and one that sends nothing for the stall time-out is abandoned too.
class FileDownload
{
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    /// A download during which nothing arrives for this long is abandoned (as uploads are).
    static constexpr std::chrono::milliseconds defaultStallTimeout{60'000};
    /// What a file may grow to over its announced size before its download is abandoned: the
    /// server's count may be of another encoding of the same picture.
    static qint64 longestFor(qint64 announcedBytes);
    /// A preview is a picture of its own whose size nobody announces.
    static constexpr qint64 longestPreview = 16 * 1024 * 1024;

    /// `server` is the API's address: plain http downloads are refused when it is https.
    explicit FileDownload(QUrl server);

    void setStallTimeout(std::chrono::milliseconds limit) { _stallTimeout = limit; }

    /// Writes the answer to `url` to `target` (replacing it), reading at most `longest` bytes;
    /// raises `std::runtime_error` with a log text when the address is refused, the transfer
    /// fails, stalls, grows too large or is cancelled, or the file cannot be written. The text
    /// names the address without its query, which holds the signature.
    QCoro::Task<> fetch(QUrl url, QString target, qint64 longest, Progress progress = Progress(),
                        QPointer<CancelToken> cancel = QPointer<CancelToken>());

    /// Whether the address may be fetched or opened for a server at `server`: absolute http or
    /// https with a host, and https when the server is.
    static bool allows(const QUrl &url, const QUrl &server);

    /// Copies a file on this computer the same way (part file, renamed when complete).
    static void copyLocal(const QString &source, const QString &target);

private:
    QNetworkAccessManager _network;
    QUrl _server;
    std::chrono::milliseconds _stallTimeout = defaultStallTimeout;
};

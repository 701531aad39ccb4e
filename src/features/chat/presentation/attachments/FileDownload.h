#pragma once

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>

/// Downloads of server files straight to disk: the bytes go to "<target>.part" as they arrive and
/// the part file takes the target's name only once the answer is complete, so a large video never
/// sits in memory and a broken download never leaves a half file under the real name. Only http
/// and https addresses are fetched, and a redirect is a failure, never followed.
class FileDownload
{
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    FileDownload();

    /// Writes the answer to `url` to `target` (replacing it); raises `std::runtime_error` with a
    /// log text when the address is refused, the transfer fails or the file cannot be written.
    QCoro::Task<> fetch(QUrl url, QString target, Progress progress = Progress());

    /// Copies a file on this computer the same way (part file, renamed when complete).
    static void copyLocal(const QString &source, const QString &target);

private:
    QNetworkAccessManager _network;
};

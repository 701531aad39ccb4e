#include "features/chat/presentation/attachments/FileDownload.h"

#include "core/AppLog.h"
#include "features/chat/presentation/attachments/AttachmentTexts.h"
#include "platform/DownloadMark.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <memory>
#include <stdexcept>

namespace {

QString partName(const QString &target)
{
    return target + QStringLiteral(".part");
}

/// Moves the finished part file over the target.
void finish(const QString &part, const QString &target)
{
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot rename the part file to " + target.toStdString());
    }
}

} // namespace

FileDownload::FileDownload()
{
    // The server names the file's address; a redirect could point the download anywhere.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<> FileDownload::fetch(QUrl url, QString target, Progress progress)
{
    if (!AttachmentTexts::isFetchableUrl(url))
        throw std::runtime_error("refused address scheme: " + url.scheme().toStdString());

    const QString part = partName(target);
    auto file = std::make_shared<QFile>(part);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + part.toStdString());

    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(_network.get(request));
    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [raw = reply.get(), file, &writeFailed] {
                         const QByteArray chunk = raw->readAll();
                         if (file->write(chunk) != chunk.size())
                             writeFailed = true;
                     });
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    co_await qCoro(reply.get()).waitForFinished();

    const QByteArray rest = reply->readAll();
    if (file->write(rest) != rest.size())
        writeFailed = true;
    file->close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || writeFailed) {
        QFile::remove(part);
        throw std::runtime_error("download failed: " + reply->errorString().toStdString() +
                                 " (HTTP " + std::to_string(status) + ")");
    }
    finish(part, target);
    // Support's files come from outside: the system opens them as it opens a browser's downloads.
    if (!platform::markDownloaded(target, url))
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("файл сохранён без отметки загрузки из интернета: ") + target);
}

void FileDownload::copyLocal(const QString &source, const QString &target)
{
    const QString part = partName(target);
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        throw std::runtime_error("cannot copy " + source.toStdString());
    }
    finish(part, target);
}

/*
 * Brings a file onto disk from the server with fetch or from this computer with copyLocal; both
 * write to a part file from openPart and end in finish, so the target is touched only after the
 * last write. During a fetch the reply's signals drive handlers that share the coroutine's local
 * variables, and a time-out, an oversized answer or a cancellation goes through giveUp, which
 * aborts the reply. One check after the reply has finished then chooses between an exception and
 * the rename.
 */
#include "features/chat/presentation/attachments/FileDownload.h"

#include "core/AppLog.h"
#include "core/TrustGate.h"
#include "features/chat/presentation/attachments/AttachmentTexts.h"
#include "platform/DownloadMark.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

/// The address as the log may show it: a signed address carries its signature in the query.
std::string shown(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toStdString();
}

/// Opens a part file of a name nobody else uses beside `target`.
std::unique_ptr<QFile> openPart(const QString &target)
{
    // NewOnly makes open fail when the name exists, so another round draws a fresh suffix. A
    // folder that cannot be written fails all eight rounds and ends in the exception below.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        auto file = std::make_unique<QFile>(target + u'.' + suffix + QStringLiteral(".part"));
        // Made here and now, never one that exists: another save's part file stays its own.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
    }
    throw std::runtime_error("cannot write a part file beside " + target.toStdString());
}

/// Moves the finished part file over the target.
void finish(const QString &part, const QString &target)
{
    // QFile::rename refuses to overwrite, so an existing target has to go first; having none is no
    // error.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot rename the part file to " + target.toStdString());
    }
}

} // namespace

qint64 FileDownload::longestFor(qint64 announcedBytes)
{
    // A negative count is taken as 0, so -1 allows 1 MiB. The margin is a tenth but at least 1
    // MiB: 5 MiB announced allows 6 MiB, 50 MiB allows 55 MiB.
    const qint64 announced = std::max<qint64>(announcedBytes, 0);
    return announced + std::max<qint64>(announced / 10, 1024 * 1024);
}

FileDownload::FileDownload(QUrl server)
    : _server(std::move(server))
{
    // The server names the file's address; a redirect could point the download anywhere.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool FileDownload::allows(const QUrl &url, const QUrl &server)
{
    if (!AttachmentTexts::isFetchableUrl(url))
        return false;
    // A server reached over https hands out addresses that stay encrypted too.
    return server.scheme().toLower() != QLatin1String("https") ||
           url.scheme().toLower() == QLatin1String("https");
}

QCoro::Task<> FileDownload::fetch(QUrl url, QString target, qint64 longest, Progress progress,
                                  QPointer<CancelToken> cancel)
{
    if (!allows(url, _server))
        throw std::runtime_error("refused address: " + shown(url));
    co_await TrustGate::passed(url);

    const std::unique_ptr<QFile> file = openPart(target);
    const QString part = file->fileName();
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(_network.get(request));
    QNetworkReply *raw = reply.get();

    // Why this side gave up, when it did.
    std::optional<std::string> verdict;
    // Only the first reason is kept. It is stored before abort(), because aborting sets an error
    // on the reply and can finish it at once, and the final check must still find the real cause.
    auto giveUp = [&](std::string why) {
        if (!verdict)
            verdict = std::move(why);
        raw->abort();
    };
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, raw, [&] {
        giveUp("nothing arrived for " + std::to_string(_stallTimeout.count()) + " ms");
    });
    // Started before the first byte and restarted by readyRead, so it measures silence and not
    // total time: a slow but steady download may take longer than the limit.
    stall.start(_stallTimeout);
    auto checkSize = [&](qint64 size) {
        if (size > longest)
            giveUp("the answer of " + std::to_string(size) + " bytes is larger than " +
                   std::to_string(longest));
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        bool known = false;
        const qint64 announced =
            raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            checkSize(announced);
    });
    bool writeFailed = false;
    qint64 written = 0;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        stall.start(_stallTimeout);
        const QByteArray chunk = raw->readAll();
        written += chunk.size();
        // Checked before writing, so the chunk that crosses the bound never reaches the part file.
        checkSize(written);
        if (!verdict && file->write(chunk) != chunk.size())
            writeFailed = true;
    });
    if (progress)
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, progress);
    if (cancel) {
        QObject::connect(cancel, &CancelToken::cancelled, raw, [&] { giveUp("cancelled"); });
        if (cancel->isCancelled())
            giveUp("cancelled");
    }
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    stall.stop();
    // The handlers refer to local variables; cutting them here keeps a late signal from changing
    // the outcome while it is evaluated. The token's connection starts at another object and needs
    // its own cut.
    raw->disconnect();
    if (cancel)
        QObject::disconnect(cancel, nullptr, raw, nullptr);

    if (!verdict) {
        const QByteArray rest = raw->readAll();
        written += rest.size();
        checkSize(written);
        if (!verdict && file->write(rest) != rest.size())
            writeFailed = true;
    }
    // Closed before the removal or rename below, since Windows generally refuses both for an open
    // file.
    file->close();
    // Reads 0 when no HTTP answer came; that and a redirect such as 302 lie outside 200 to 299 and
    // fail below.
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (verdict || raw->error() != QNetworkReply::NoError || status < 200 || status >= 300 ||
        writeFailed) {
        QFile::remove(part);
        // The transport's own text repeats the whole address, signature and all.
        std::string why = verdict       ? *verdict
                          : writeFailed ? "cannot write " + part.toStdString()
                                        : "error " + std::to_string(int(raw->error())) + ", HTTP " +
                                              std::to_string(status);
        throw std::runtime_error("download of " + shown(url) + " failed: " + why);
    }
    finish(part, target);
    // Support's files come from outside: the system opens them as it opens a browser's downloads.
    if (!platform::markDownloaded(target, url))
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("файл сохранён без отметки загрузки из интернета: ") + target);
}

void FileDownload::copyLocal(const QString &source, const QString &target)
{
    const std::unique_ptr<QFile> part = openPart(target);
    const QString name = part->fileName();
    QFile original(source);
    bool copied = original.open(QIODevice::ReadOnly);
    // An empty source is at its end at once and gives an empty target. Inside the loop an empty
    // chunk means a read error.
    while (copied && !original.atEnd()) {
        const QByteArray chunk = original.read(1024 * 1024);
        copied = !chunk.isEmpty() && part->write(chunk) == chunk.size();
    }
    part->close();
    if (!copied) {
        QFile::remove(name);
        throw std::runtime_error("cannot copy " + source.toStdString());
    }
    finish(name, target);
}

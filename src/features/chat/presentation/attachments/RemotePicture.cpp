#include "features/chat/presentation/attachments/RemotePicture.h"

#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/api/AttachmentLinks.h"
#include "features/chat/presentation/attachments/FileDownload.h"
#include "features/chat/presentation/attachments/PictureCache.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace {

/// A view waiting for a picture that another view is already downloading.
struct Waiter
{
    QPointer<RemotePicture> picture;
    quint64 round;
};

/// The cache files being downloaded now, each with the views that wait for it. A tile rebuilt
/// while its picture loads (the local copy of a message replaced by the server's) asks for the
/// same file again: two downloads into one part file would garble it and fail the second rename.
QHash<QString, QList<Waiter>> &downloading()
{
    static QHash<QString, QList<Waiter>> files;
    return files;
}

} // namespace

RemotePicture::RemotePicture(QObject *parent)
    : QObject(parent)
{}

void RemotePicture::setAttachmentId(const QString &id)
{
    if (id == _attachmentId)
        return;
    _attachmentId = id;
    emit changed();
    scheduleLoad();
}

void RemotePicture::setBytes(double bytes)
{
    const qint64 whole = bytes > 0 ? qint64(bytes) : 0;
    if (whole == _bytes)
        return;
    _bytes = whole;
    emit changed();
}

void RemotePicture::setPreview(bool preview)
{
    if (preview == _preview)
        return;
    _preview = preview;
    emit changed();
    scheduleLoad();
}

QString RemotePicture::cachePath(const QString &attachmentId, bool preview)
{
    // The id comes from the server: hashed, it can never name a path outside the folder.
    const QByteArray key =
        QCryptographicHash::hash(attachmentId.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString folder = PictureCache::folder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(key) +
           (preview ? QStringLiteral(".preview") : QStringLiteral(".full"));
}

void RemotePicture::scheduleLoad()
{
    // Both properties are set as the view is made; one request serves them.
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        ++_round;
        if (_attachmentId.isEmpty()) {
            _status = Status::Idle;
            _source.clear();
            emit changed();
            return;
        }
        startDetached(load(_attachmentId, _preview, _bytes), QStringLiteral("remote picture"));
    });
}

QCoro::Task<> RemotePicture::load(QString attachmentId, bool preview, qint64 bytes)
{
    const quint64 round = _round;
    const QString path = cachePath(attachmentId, preview);
    if (path.isEmpty()) {
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Картинка не загружена: нет папки кэша"));
        _status = Status::Failed;
        _source.clear();
        emit changed();
        co_return;
    }
    if (QFileInfo(path).isFile()) {
        _status = Status::Ready;
        _source = QUrl::fromLocalFile(path);
        emit changed();
        co_return;
    }
    _status = Status::Loading;
    _source.clear();
    emit changed();
    if (const auto waiting = downloading().find(path); waiting != downloading().end()) {
        waiting->append({this, round});
        co_return;
    }
    downloading().insert(path, {});

    QPointer<RemotePicture> self(this);
    Status outcome = Status::Ready;
    try {
        ApiClient &api = AppContainer::current().get<ApiClient>();
        const QUrl url = co_await AttachmentLinks::downloadUrl(api, attachmentId, preview);
        // A preview is small whatever the file; the full picture is about as large as announced.
        const qint64 longest =
            preview || bytes <= 0 ? FileDownload::longestPreview : FileDownload::longestFor(bytes);
        FileDownload download(api.baseUrl());
        co_await download.fetch(url, path, longest);
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Картинка не загружена: ") + describeCurrentException());
        outcome = Status::Failed;
    }
    QList<Waiter> waiters = downloading().take(path);
    waiters.append({self, round});
    for (const Waiter &waiter : std::as_const(waiters)) {
        if (waiter.picture)
            waiter.picture->settle(waiter.round, outcome, path);
    }
}

void RemotePicture::settle(quint64 round, Status outcome, const QString &path)
{
    // A view that was pointed at another picture meanwhile has a newer round.
    if (round != _round)
        return;
    _status = outcome;
    if (outcome == Status::Ready)
        _source = QUrl::fromLocalFile(path);
    emit changed();
}

/*
 * Turns an attachment id and a preview flag into a local file URL that a view can display. The
 * setters only schedule work: a zero-delay timer starts one load, which answers from the process's
 * cache folder or downloads into it. Status and source are updated together before the change
 * signal, and a round number lets a later request discard the result of an earlier one still in
 * flight.
 */
#include "features/chat/presentation/RemotePicture.h"

#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/api/AttachmentLinks.h"
#include "features/chat/presentation/FileDownload.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

namespace {

/// One folder per process, removed when it ends.
const QTemporaryDir &cacheFolder()
{
    static const QTemporaryDir folder;
    return folder;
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

void RemotePicture::setPreview(bool preview)
{
    if (preview == _preview)
        return;
    _preview = preview;
    emit changed();
    scheduleLoad();
}

// The preview and the full picture of one id share the hashed key and differ in suffix, so both
// can be cached side by side.
QString RemotePicture::cachePath(const QString &attachmentId, bool preview)
{
    // The id comes from the server: hashed, it can never name a path outside the folder.
    const QByteArray key =
        QCryptographicHash::hash(attachmentId.toUtf8(), QCryptographicHash::Sha1).toHex();
    return cacheFolder().path() + QLatin1Char('/') + QString::fromLatin1(key) +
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
        // Raised before the empty check, so clearing the id also makes the result of a running
        // download stale.
        ++_round;
        if (_attachmentId.isEmpty()) {
            _status = Status::Idle;
            _source.clear();
            emit changed();
            return;
        }
        startDetached(load(_attachmentId, _preview), QStringLiteral("remote picture"));
    });
}

QCoro::Task<> RemotePicture::load(QString attachmentId, bool preview)
{
    // Taken before the first co_await, so it equals the round that started this load.
    const quint64 round = _round;
    const QString path = cachePath(attachmentId, preview);
    if (QFileInfo(path).isFile()) {
        _status = Status::Ready;
        _source = QUrl::fromLocalFile(path);
        emit changed();
        co_return;
    }
    _status = Status::Loading;
    _source.clear();
    emit changed();

    // The object may be destroyed during the awaits below; after them, members are reached only
    // through this pointer.
    QPointer<RemotePicture> self(this);
    Status outcome = Status::Ready;
    try {
        if (!cacheFolder().isValid())
            throw std::runtime_error("no cache folder");
        const QUrl url = co_await AttachmentLinks::downloadUrl(
            AppContainer::current().get<ApiClient>(), attachmentId, preview);
        FileDownload download;
        co_await download.fetch(url, path);
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Картинка не загружена: ") + describeCurrentException());
        outcome = Status::Failed;
    }
    // An outdated download leaves its file at `path` for a later cache hit, but must not overwrite
    // the state of the newer request.
    if (!self || round != self->_round)
        co_return;
    self->_status = outcome;
    if (outcome == Status::Ready)
        self->_source = QUrl::fromLocalFile(path);
    emit self->changed();
}

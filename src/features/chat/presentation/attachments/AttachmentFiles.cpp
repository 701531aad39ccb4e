/*
 * Carries out the file actions of the attachment tiles, each as a detached coroutine started from
 * a small public method. Opening asks the server for an address, checks it and passes it to the
 * system; saving copies a file already on this computer or downloads it; cancelling acts on the
 * row as the store has it now. Saves may overlap: each registers its own cancel token in a shared
 * list, and the saving flag drops when that list is empty.
 */
#include "features/chat/presentation/attachments/AttachmentFiles.h"

#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/CancelToken.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/api/AttachmentLinks.h"
#include "features/chat/presentation/attachments/AttachmentTexts.h"
#include "features/chat/presentation/attachments/FileDownload.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <stdexcept>

namespace {

/// The stored row of attachment `id`, if it is still there.
QCoro::Task<std::optional<LocalAttachment>> storedRow(QString id)
{
    // The lambda holds its own copy of `id`. An empty result means the row is gone, and each
    // caller handles that case.
    auto read = AppContainer::current().get<ChatDatabase>().run(
        [id](ChatStore &store) { return AttachmentRows::find(store, id); });
    std::optional<LocalAttachment> row = co_await read;
    co_return row;
}

} // namespace

void AttachmentFiles::open(const QString &attachmentId)
{
    startDetached(runOpen(attachmentId), QStringLiteral("open attachment"));
}

void AttachmentFiles::save(const QString &attachmentId, const QUrl &target)
{
    // toLocalFile() gives an empty path for other schemes, so such a target starts no save.
    if (!target.isLocalFile())
        return;
    startDetached(runSave(attachmentId, target.toLocalFile()), QStringLiteral("save attachment"));
}

void AttachmentFiles::cancel(const QString &attachmentId)
{
    startDetached(runCancel(attachmentId), QStringLiteral("cancel attachment"));
}

void AttachmentFiles::askSave(const FeedAttachment &attachment)
{
    emit saveAsked(attachment);
}

QUrl AttachmentFiles::proposedFile(const QString &name) const
{
    // Empty when the platform names no such folder, and the home folder then takes its place. For
    // "a/b.pdf" the result ends in "/b.pdf", since saveName() drops everything up to the last
    // separator.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + AttachmentTexts::saveName(name));
}

bool AttachmentFiles::localFileExists(const QString &path) const
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QCoro::Task<> AttachmentFiles::runOpen(QString attachmentId)
{
    QPointer<AttachmentFiles> self(this);
    try {
        const QUrl url = co_await AttachmentLinks::downloadUrl(
            AppContainer::current().get<ApiClient>(), attachmentId, std::nullopt);
        // Checked before the address reaches the system's handler. A refusal is thrown so that it
        // ends in the same log line and notice as a failed request; the query and user info are
        // cut because they can carry access data.
        if (!FileDownload::allows(url, AppContainer::current().get<ApiClient>().baseUrl()))
            throw std::runtime_error(
                "refused address: " +
                url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString());
        // A handler that declines the address is its own business; only our failures are shown.
        QDesktopServices::openUrl(url);
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Файл не открыт: ") + describeCurrentException());
        if (self)
            self->showNotice(QStringLiteral("Не удалось открыть файл"));
    }
}

QCoro::Task<> AttachmentFiles::runSave(QString id, QString target)
{
    QPointer<AttachmentFiles> self(this);
    // Lives in this frame: a cancel reaches the download for as long as it runs.
    CancelToken cancel;
    // Registered before the first await, so cancelSave() can reach this save even while its row is
    // still being read.
    _saveCancels.append(&cancel);
    setSaving(true, -1);
    bool cancelled = false;
    try {
        const std::optional<LocalAttachment> row = co_await storedRow(id);
        // A missing row and a row without a path both give an empty string, which
        // localFileExists() rejects, so either case goes on to the download.
        const QString localPath = row ? row->localPath.value_or(QString()) : QString();
        // A cancel during the store read has no download to stop yet. Throwing here keeps the file
        // from being copied and leads to the cancelled notice below.
        if (cancel.isCancelled())
            throw std::runtime_error("cancelled");
        if (localFileExists(localPath)) {
            FileDownload::copyLocal(localPath, target);
        } else {
            ApiClient &api = AppContainer::current().get<ApiClient>();
            const QUrl url = co_await AttachmentLinks::downloadUrl(api, id, std::nullopt);
            // Named, not written inside the co_await: g++ 12 destroys a lambda made there twice,
            // and the guard it captures then gives its reference back twice (heap corruption).
            FileDownload::Progress progress = [self](qint64 received, qint64 total) {
                // 50 of 200 bytes gives 0.25; a total of zero or less gives -1, the mark for an
                // unknown size.
                if (self)
                    self->setSaving(true, total > 0 ? double(received) / double(total) : -1);
            };
            FileDownload download(api.baseUrl());
            const qint64 longest = FileDownload::longestFor(row ? row->bytes : 0);
            co_await download.fetch(url, target, longest, std::move(progress), &cancel);
        }
        if (self) {
            // Needs the token alive, since the entry is found by its address; the list's weak
            // pointer turns null once this frame ends.
            self->finishSave(&cancel);
            self->showNotice(QStringLiteral("Файл сохранён"));
        }
    } catch (...) {
        // The token, not the type of the exception, decides whether this counts as cancelled or
        // failed.
        cancelled = cancel.isCancelled();
        AppLog::warn(QStringLiteral("ui"),
                     (cancelled ? QStringLiteral("Сохранение файла отменено: ")
                                : QStringLiteral("Файл не сохранён: ")) +
                         describeCurrentException());
        if (self) {
            self->finishSave(&cancel);
            self->showNotice(cancelled ? QStringLiteral("Сохранение отменено")
                                       : QStringLiteral("Не удалось сохранить файл"));
        }
    }
}

void AttachmentFiles::cancelSave()
{
    // Walks a copy, because a save that ends calls finishSave(), which edits the list.
    const QList<QPointer<CancelToken>> running = _saveCancels;
    for (const QPointer<CancelToken> &cancel : running) {
        if (cancel)
            cancel->cancel();
    }
}

void AttachmentFiles::finishSave(CancelToken *cancel)
{
    _saveCancels.removeAll(cancel);
    // Entries whose token has been destroyed compare equal to null; dropping them keeps them from
    // holding the saving flag up.
    _saveCancels.removeAll(nullptr);
    if (_saveCancels.isEmpty())
        setSaving(false, -1);
}

QCoro::Task<> AttachmentFiles::runCancel(QString attachmentId)
{
    // The store is the truth: the tile may show a row that changed since it was drawn.
    const std::optional<LocalAttachment> row = co_await storedRow(attachmentId);
    if (row) {
        const LocalAttachment copy = *row;
        co_await AppContainer::current().get<ChatRepository>().cancelAttachment(copy);
    }
}

void AttachmentFiles::showNotice(const QString &text)
{
    _notice.show(text);
}

void AttachmentFiles::setSaving(bool saving, double progress)
{
    // qFuzzyCompare does not work against zero, so the range -1 to 1 is moved to 1 to 3: 0 against
    // 0 is compared as 2 against 2. An unchanged state emits no signal.
    if (saving == _saving && qFuzzyCompare(progress + 2, _saveProgress + 2))
        return;
    _saving = saving;
    _saveProgress = progress;
    emit savingChanged();
}

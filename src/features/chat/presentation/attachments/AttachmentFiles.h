#pragma once

#include "core/CancelToken.h"
#include "features/chat/presentation/attachments/FeedAttachment.h"
#include "features/chat/presentation/common/TimedNotice.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/// What the attachment tiles and the image viewer do with a file: open it with the system's
/// handler, save it where the cashier chose, cancel a staged upload. Each action reports its own
/// outcome in `notice` for four seconds. An attachment is named by its id; what is done with it
/// follows the store's row, which may have changed since the tile was drawn.
///
/// One instance lives in the application container, so a save goes on while the page that started
/// it closes, and every page shows the same notice.
class AttachmentFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container; reached through ChatServices.files")

    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// Of the running save, 0 to 1; negative while the size is unknown.
    Q_PROPERTY(double saveProgress READ saveProgress NOTIFY savingChanged)

public:
    using QObject::QObject;

    QString notice() const { return _notice.text(); }
    bool saving() const { return _saving; }
    double saveProgress() const { return _saveProgress; }

    /// Asks the server for the file's address and hands it to the system's default handler.
    Q_INVOKABLE void open(const QString &attachmentId);
    /// Writes the file to `target` (a file URL chosen in the save dialog): copied when it is on
    /// this computer, downloaded otherwise.
    Q_INVOKABLE void save(const QString &attachmentId, const QUrl &target);
    /// Stops a staged upload and removes the attachment.
    Q_INVOKABLE void cancel(const QString &attachmentId);
    /// Abandons the running saves (a stalled server shows no progress for up to a minute); their
    /// part files go and the notice says so.
    Q_INVOKABLE void cancelSave();
    /// Asks the page on top to show its save dialog for this attachment (`saveAsked`).
    Q_INVOKABLE void askSave(const FeedAttachment &attachment);
    /// The file the save dialog proposes: the cleaned name in the download folder.
    Q_INVOKABLE QUrl proposedFile(const QString &name) const;
    /// Whether `path` names an existing file on this computer (checked at each call).
    Q_INVOKABLE bool localFileExists(const QString &path) const;

signals:
    void noticeChanged();
    void savingChanged();
    void saveAsked(const FeedAttachment &attachment);

private:
    QCoro::Task<> runOpen(QString attachmentId);
    QCoro::Task<> runSave(QString attachmentId, QString target);
    QCoro::Task<> runCancel(QString attachmentId);
    void showNotice(const QString &text);
    void setSaving(bool saving, double progress);
    /// One save ended: `saving` drops once none runs any more.
    void finishSave(CancelToken *cancel);

    TimedNotice _notice{[this] { emit noticeChanged(); }};
    bool _saving = false;
    double _saveProgress = -1;
    QList<QPointer<CancelToken>> _saveCancels;
};

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/// A server-held picture for a view: asks the server for its address, downloads it into this
/// run's picture cache (`PictureCache`) and offers the cached file as `source`. A picture already
/// in the cache is shown without any request, so scrolling back costs nothing.
class RemotePicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY changed)
    /// The server's small preview rather than the full file.
    Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY changed)
    /// The file's size as the server announced it: the full picture's download stops beyond it
    /// (with a margin). 0 when unknown. A number in QML, which has no 64-bit integers.
    Q_PROPERTY(double bytes READ bytes WRITE setBytes NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)

public:
    enum class Status
    {
        Idle,
        Loading,
        Ready,
        Failed
    };
    Q_ENUM(Status)

    explicit RemotePicture(QObject *parent = nullptr);

    QString attachmentId() const { return _attachmentId; }
    void setAttachmentId(const QString &id);
    bool preview() const { return _preview; }
    void setPreview(bool preview);
    double bytes() const { return double(_bytes); }
    void setBytes(double bytes);
    Status status() const { return _status; }
    QUrl source() const { return _source; }

    /// Where this session keeps the picture of (`attachmentId`, `preview`).
    static QString cachePath(const QString &attachmentId, bool preview);

signals:
    void changed();

private:
    void scheduleLoad();
    QCoro::Task<> load(QString attachmentId, bool preview, qint64 bytes);
    /// The download this view asked for in `round` ended with `outcome`.
    void settle(quint64 round, Status outcome, const QString &path);

    QString _attachmentId;
    bool _preview = true;
    qint64 _bytes = 0;
    Status _status = Status::Idle;
    QUrl _source;
    bool _scheduled = false;
    quint64 _round = 0;
};

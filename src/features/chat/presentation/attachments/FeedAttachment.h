#pragma once

#include "features/chat/domain/LocalAttachment.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/// One attachment as a tile or the image viewer shows it: the stored row and the texts and face
/// worked out from it.
struct FeedAttachment
{
    Q_GADGET
    QML_VALUE_TYPE(feedAttachment)

    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString messageId MEMBER messageId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int progress MEMBER progress)
    Q_PROPERTY(qint64 bytes MEMBER bytes)
    Q_PROPERTY(bool hasPreview MEMBER hasPreview)
    /// The file staged on this computer ("" when there is none).
    Q_PROPERTY(QString localPath MEMBER localPath)
    Q_PROPERTY(QUrl localUrl MEMBER localUrl)
    /// Which face the tile shows (`AttachmentTexts::tileKind`).
    Q_PROPERTY(QString tile MEMBER tile)
    Q_PROPERTY(QString sizeText MEMBER sizeText)
    Q_PROPERTY(QString lengthText MEMBER lengthText)
    /// What a screen reader says for the tile: kind, name, size and state.
    Q_PROPERTY(QString spokenText MEMBER spokenText)

public:
    static FeedAttachment of(const LocalAttachment &row);

    QString id;
    QString messageId;
    QString name;
    QString kind;
    QString status;
    int progress = 0;
    qint64 bytes = 0;
    bool hasPreview = false;
    QString localPath;
    QUrl localUrl;
    QString tile;
    QString sizeText;
    QString lengthText;
    QString spokenText;

    bool operator==(const FeedAttachment &) const = default;
};
Q_DECLARE_METATYPE(FeedAttachment)

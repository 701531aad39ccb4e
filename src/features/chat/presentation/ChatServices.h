#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AttachmentFiles;
class ChatController;
class QJSEngine;
class QQmlEngine;

/// How chat views reach the chat services of the running application: the first view that asks
/// creates them in the application container (the controller, and with it the first sync).
class ChatServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(ChatController *controller READ controller CONSTANT)
    Q_PROPERTY(AttachmentFiles *files READ files CONSTANT)

public:
    using QObject::QObject;

    ChatController *controller() const;
    AttachmentFiles *files() const;
};

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AttachmentFiles;
class ChatScreenController;
Q_MOC_INCLUDE("features/chat/presentation/ChatScreenController.h")
Q_MOC_INCLUDE("features/chat/presentation/attachments/AttachmentFiles.h")

/// How chat views reach the chat's services of the running application: the first view that asks
/// creates them in the application container (the screen's controller, and with it the first
/// sync).
class ChatServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(ChatScreenController *chat READ chat CONSTANT)
    Q_PROPERTY(AttachmentFiles *files READ files CONSTANT)

public:
    using QObject::QObject;

    ChatScreenController *chat() const;
    AttachmentFiles *files() const;
};

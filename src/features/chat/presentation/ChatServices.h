#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ChatController;
class QJSEngine;
class QQmlEngine;

/// How chat views reach the chat controller of the running application: the first view that
/// asks creates it in the application container (and with it the first sync).
class ChatServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(ChatController *controller READ controller CONSTANT)

public:
    using QObject::QObject;

    ChatController *controller() const;
};

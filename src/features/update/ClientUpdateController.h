#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

/// The server refuses this client's version.
struct UpdateRequired
{
    QString minVersion;
    std::optional<QString> supportEmail;
};

/// The version gate: once an update is required it stays so for the life of the process.
class ClientUpdateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(bool updateRequired READ isUpdateRequired NOTIFY changed)
    Q_PROPERTY(QString minVersion READ minVersion NOTIFY changed)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY changed)

public:
    explicit ClientUpdateController(QObject *parent = nullptr);

    const std::optional<UpdateRequired> &required() const { return _required; }
    bool isUpdateRequired() const { return _required.has_value(); }
    QString minVersion() const { return _required ? _required->minVersion : QString(); }
    QString supportEmail() const
    {
        return _required ? _required->supportEmail.value_or(QString()) : QString();
    }

    void setRequired(UpdateRequired required);

signals:
    void changed();

private:
    std::optional<UpdateRequired> _required;
};

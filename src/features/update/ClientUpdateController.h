#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class ApiClient;

/// The server refuses this client's version.
struct UpdateRequired
{
    /// As the server wrote it; empty when its refusal named none.
    QString minVersion;
    std::optional<QString> supportEmail;
};

/// The version gate: asks the server for the minimum version at start and takes over the screen
/// when any request is refused as outdated. Once an update is required it stays so for the life
/// of the process (a later refusal may only replace the record).
class ClientUpdateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(bool updateRequired READ isUpdateRequired NOTIFY changed)
    Q_PROPERTY(QString minVersion READ minVersion NOTIFY changed)
    /// The server's support address, else the built-in one.
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY changed)

public:
    static const QString builtInSupportEmail;

    /// `api` yields the API client when an update request is made from a view.
    explicit ClientUpdateController(std::function<ApiClient &()> api = {},
                                    QObject *parent = nullptr);

    const std::optional<UpdateRequired> &required() const { return _required; }
    bool isUpdateRequired() const { return _required.has_value(); }
    QString minVersion() const { return _required ? _required->minVersion : QString(); }
    QString supportEmail() const;

    /// GET /ping once at start; sets the gate when this version is below the server's minimum.
    /// Never throws and logs nothing of its own.
    QCoro::Task<> checkOnStartup(ApiClient &api);
    /// A request was refused as outdated: take over the screen now, then learn the support
    /// address from /ping. Never throws.
    QCoro::Task<> markOutdated(ApiClient &api, QString minVersion);

    /// For the update button: resolves to null on success, else the text to show.
    Q_INVOKABLE QCoro::QmlTask requestAppUpdate();

signals:
    void changed();

private:
    void setRequired(UpdateRequired required);

    std::function<ApiClient &()> _api;
    std::optional<UpdateRequired> _required;
};

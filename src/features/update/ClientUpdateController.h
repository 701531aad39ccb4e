#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class ApiClient;
class QJSEngine;
class QQmlEngine;

/// The server refuses this client's version.
struct UpdateRequired
{
    /// As the server wrote it; empty when its refusal named none.
    QString minVersion;
    std::optional<QString> supportEmail;
};

/// The version gate: asks the server for the minimum version at start and takes over the screen
/// when any request is refused as outdated. Once an update is required it stays so for the life
/// of the process (a later refusal may only replace the record). It also asks the server to
/// install the update it offers, for the update button.
class ClientUpdateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool updateRequired READ isUpdateRequired NOTIFY changed)
    Q_PROPERTY(QString minVersion READ minVersion NOTIFY changed)
    /// The server's support address, else the built-in one.
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY changed)
    /// An update request is on its way.
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)

public:
    static const QString builtInSupportEmail;

    /// `api` yields the API client when an update request is made from a view.
    explicit ClientUpdateController(std::function<ApiClient &()> api, QObject *parent = nullptr);
    /// For QML: the one of the running application's container (no other is made there).
    static ClientUpdateController *create(QQmlEngine *, QJSEngine *);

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

    bool updating() const { return _updating; }
    Q_SIGNAL void updatingChanged();
    /// Asks the server to install the update it offers; `updateAnswered` tells how that went.
    Q_INVOKABLE void requestUpdate();
    /// The outcome of `requestUpdate`, as the cashier reads it.
    Q_SIGNAL void updateAnswered(const QString &text);

signals:
    void changed();

private:
    void setRequired(UpdateRequired required);
    QCoro::Task<> runUpdate();
    void setUpdating(bool updating);

    std::function<ApiClient &()> _api;
    std::optional<UpdateRequired> _required;
    bool _updating = false;
};

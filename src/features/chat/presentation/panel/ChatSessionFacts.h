#pragma once

#include "features/auth/domain/Session.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

/// What the chat views show of the signed-in session: the terminal, its organisation, the update
/// the server offers, and whether the off-hours notice is due. The session comes from whoever
/// follows sign-in (`setSession`); the notice is checked again each minute and on `recheck`.
class ChatSessionFacts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat screen's controller")

    /// The full version of this client.
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString terminalLabel READ terminalLabel NOTIFY changed)
    Q_PROPERTY(QString organizationName READ organizationName NOTIFY changed)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY changed)
    Q_PROPERTY(QString offhoursNotice READ offhoursNotice NOTIFY changed)
    /// The notice is not empty and the desk is outside its working hours now.
    Q_PROPERTY(bool offHours READ offHours NOTIFY changed)

public:
    explicit ChatSessionFacts(QObject *parent = nullptr);

    QString version() const;
    QString terminalLabel() const { return _terminalLabel; }
    QString organizationName() const { return _organizationName; }
    QString updateVersion() const { return _updateVersion; }
    QString offhoursNotice() const { return _offhoursNotice; }
    bool offHours() const { return _offHours; }

    /// The signed-in session, or none.
    void setSession(std::optional<Session> session);
    const std::optional<Session> &session() const { return _session; }

    /// Reads the clock again.
    void recheck();

signals:
    void changed();

private:
    std::optional<Session> _session;
    QTimer _minute;
    QString _terminalLabel;
    QString _organizationName;
    QString _updateVersion;
    QString _offhoursNotice;
    bool _offHours = false;
};

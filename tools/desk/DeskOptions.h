#pragma once

#include <QString>
#include <QStringList>

/// How the desk is started (its command line).
struct DeskOptions
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString databasePath;
    QString storageDir;
    QString adminToken;
    QString realtimeKey;
    QString realtimeSecret;
    QString realtimePath = QStringLiteral("/ws");
    int activityTimeoutSeconds = 120;
    bool agent = false;
    /// Multiplies the scripted agent's pauses (tests make it small).
    double agentTimeScale = 1.0;
    /// PEM files of the server certificate (optionally followed by its chain) and its private
    /// key: both set, the port speaks HTTPS and WSS only; both empty, plain HTTP and WS.
    QString tlsCertificatePath;
    QString tlsKeyPath;

    /// Parses the arguments (without the program name); on a fault fills `error`.
    static DeskOptions parse(const QStringList &arguments, QString &error);
    static QString usage();
    bool isLoopback() const;
    bool usesTls() const { return !tlsCertificatePath.isEmpty(); }
};

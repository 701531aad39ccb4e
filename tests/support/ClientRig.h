#pragma once

#include "app/Services.h"
#include "core/ApiClient.h"
#include "core/AppContainer.h"
#include "platform/TerminalConfig.h"

#include <QDir>
#include <QFile>
#include <memory>

/// Removes the register's files from the test's private ProgramData; the log there stays.
inline void forgetTerminal()
{
    QFile::remove(QDir::home().filePath("ProgramData/Kestrava/terminal.json"));
    QFile::remove(QDir::home().filePath("ProgramData/Kestrava/pairing.json"));
}

/// The application's real services, composed as at start-up, but talking to `apiBase` and with
/// every time-out and polling period multiplied by `timeScale`.
struct ClientRig
{
    explicit ClientRig(const QUrl &apiBase, double timeScale = 0.01,
                       const QString &folder = QStringLiteral("Kestrava"))
        : directory(QDir::home().filePath(QStringLiteral("ProgramData/") + folder))
    {
        Services::Settings settings;
        settings.apiBase = apiBase;
        settings.terminalDirectory = directory;
        settings.timeScale = timeScale;
        Services::registerAll(container, settings);
    }

    ApiClient &api() { return container.get<ApiClient>(); }
    TerminalConfig &config() { return container.get<TerminalConfig>(); }
    QString terminalPath() const { return directory + QStringLiteral("/terminal.json"); }
    QString pairingPath() const { return directory + QStringLiteral("/pairing.json"); }

    QString directory;
    AppContainer container;
};

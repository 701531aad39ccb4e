#pragma once

#include <QList>
#include <QString>
#include <optional>

/// Everything the diagnostics screen shows, gathered once when it opens.
struct DiagnosticFacts
{
    /// The signed-in terminal, when the screen was opened from the chat.
    struct SessionFacts
    {
        QString terminalLabel;
        std::optional<QString> organizationName;
        std::optional<QString> updateVersion;
        /// "connecting", "connected" or "offline" while the chat's push connection exists.
        std::optional<QString> realtimeStatus;
    };
    /// What the terminal file holds, when there is one.
    struct TerminalFileFacts
    {
        std::optional<QString> terminalCode;
        bool hasToken = false;
    };

    QString fullVersion;
    QString serverUrl;
    QString hostName;
    QString osDescription;
    std::optional<SessionFacts> session;
    std::optional<QString> terminalDirectory;
    std::optional<TerminalFileFacts> terminalFile;
    std::optional<QString> pairingCode;
    QString agentStatus;
    std::optional<QString> lastError;
    std::optional<QString> logPath;
    QString time;
    /// The proxy requests to the server go through ("нет" when direct).
    QString proxy;
    /// The clock check's text when the clocks differ by more than a minute.
    std::optional<QString> clockCheck;
    /// The system-wide shortcut for a picture of the screen, once start-up tried to take it.
    std::optional<QString> captureShortcut;
};

struct DiagnosticRow
{
    QString label;
    QString value;

    friend bool operator==(const DiagnosticRow &, const DiagnosticRow &) = default;
};

/// The rows in their fixed order, each present by its own rule.
QList<DiagnosticRow> diagnosticRows(const DiagnosticFacts &facts);
/// "{label}: {value}" lines joined by line feeds, no line feed at the end: what is copied.
QString diagnosticsText(const QList<DiagnosticRow> &rows);

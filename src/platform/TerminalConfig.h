#pragma once

#include "platform/TerminalFile.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

/// The register's identity files in the shared terminal folder: terminal.json (the key) and
/// pairing.json (the pending pairing request). Keeps the key for five seconds so that the request
/// pipeline does not read the disk for every request. Reading never fails: any problem reads as
/// an absent file and is logged once per distinct text.
class TerminalConfig : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds cacheLifetime{5};

    explicit TerminalConfig(std::optional<QString> directory, Clock clock = {},
                            QObject *parent = nullptr);

    /// The folder of this process, chosen on first use: the machine-wide data folder's "Kestrava",
    /// else the per-user one, whichever passes the write check first.
    static std::optional<QString> defaultDirectory();
    /// The candidates in the order they are tried.
    static QStringList candidateDirectories();
    /// The first candidate that passes the write check, else the first one; WARN for each failure.
    static std::optional<QString> chooseDirectory(const QStringList &candidates);
    static bool passesWriteCheck(const QString &directory);

    const std::optional<QString> &directory() const { return _directory; }
    std::optional<QString> path() const;
    std::optional<QString> pairingPath() const;

    QCoro::Task<std::optional<TerminalFile>> read(bool fresh = false);
    /// The key of `read()`, served from the cache while it is fresh.
    QCoro::Task<std::optional<QString>> token();
    /// Replaces terminal.json atomically; logs and rethrows a failure.
    QCoro::Task<> writeTerminal(TerminalFile file);
    /// Deletes terminal.json; never fails to the caller.
    QCoro::Task<> forgetTerminal();
    /// pairing.json; not cached.
    QCoro::Task<std::optional<PairingFile>> readPairing();
    /// Replaces pairing.json atomically; logs and rethrows a failure.
    QCoro::Task<> writePairing(PairingFile file);
    /// The next `read()` goes to the disk.
    void dropCache() { _cacheTime.reset(); }

    /// The bytes written for terminal.json and pairing.json.
    static QByteArray encodeTerminal(const TerminalFile &file, const QString &server,
                                     std::chrono::system_clock::time_point writtenAt);
    static QByteArray encodePairing(const PairingFile &file);
    /// "2024-05-01T10:11:12.345Z", with three more digits when the microseconds are not zero.
    static QString utcTimestamp(std::chrono::system_clock::time_point when);

private:
    std::optional<nlohmann::ordered_json> readJson(const QString &path);
    void writeJson(const std::optional<QString> &path, const QByteArray &bytes);
    void noteReadFailure(const QString &text);

    std::optional<QString> _directory;
    Clock _clock;
    std::optional<TerminalFile> _cached;
    std::optional<std::chrono::system_clock::time_point> _cacheTime;
    std::optional<QString> _lastReadFailure;
};

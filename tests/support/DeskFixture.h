#pragma once

#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace DeskJson {

/// A string of one of the desk's answers, as text; anything else is a fault of the test and
/// throws.
inline QString text(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace DeskJson

/// Starts the real local support desk (`kestrava_desk`) as a child process on a free loopback
/// port for one test, and talks to its admin API.
class DeskFixture
{
public:
    /// What a desk serving HTTPS and WSS needs: its certificate and key (PEM files), and the
    /// certificate of the authority that signed it (PEM), which the fixture's own admin calls
    /// trust. The process-wide trust is left alone: that is what the client side decides.
    struct Tls
    {
        QString certificatePath;
        QString keyPath;
        QString authorityPath;
    };

    /// Starts the desk with `--port 0` and `extraArgs`, over TLS when `tls` is given (`baseUrl()`
    /// then says "https" and the realtime endpoint is "wss"); throws std::runtime_error when it
    /// does not come up within a few seconds.
    explicit DeskFixture(QStringList extraArgs = {}, const std::optional<Tls> &tls = std::nullopt);
    /// Stops the child (see stop()).
    ~DeskFixture();
    DeskFixture(const DeskFixture &) = delete;
    DeskFixture &operator=(const DeskFixture &) = delete;

    /// "http://127.0.0.1:PORT" (or https): what the client uses as its server address.
    QString baseUrl() const { return _baseUrl; }
    /// baseUrl + "/api/v1".
    QUrl apiUrl() const { return QUrl(_baseUrl + QStringLiteral("/api/v1")); }
    /// The desk's process id (benchmarks watch its memory).
    qint64 processId() const { return _process.processId(); }

    /// Asks the desk to stop (SIGTERM) and waits for it; one that has not gone within 15 s is
    /// killed. True when it left by itself with exit code 0. Nothing more happens once it is gone.
    bool stop();

    /// A synchronous admin call (spins a local event loop). Answers the `data` member of the
    /// desk's answer; throws std::runtime_error on a status outside 2xx.
    nlohmann::ordered_json admin(const QByteArray &method, const QString &path,
                                 const nlohmann::ordered_json &body = nullptr);

private:
    QProcess _process;
    QList<QSslCertificate> _authority;
    QString _baseUrl;
    QByteArray _adminToken;
    std::unique_ptr<QNetworkAccessManager> _network;
};

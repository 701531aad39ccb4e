/*
 * Runs the support desk as a child process for one test and sends it blocking HTTP admin calls.
 * The constructor prepares the trusted authority and the admin token, starts the child and learns
 * the base URL from its first output line; `admin()` relies on all three. Teardown drops the
 * network manager before it stops the child.
 */
#include "DeskFixture.h"
#include "EndWithParent.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <stdexcept>

namespace {

constexpr int startTimeoutMs = 15000;
constexpr int adminTimeoutMs = 15000;
// Asked to stop, the desk leaves through its event loop (and, in the sanitizer build, checks for
// leaks on the way out); one that hangs is killed after this long.
constexpr int stopTimeoutMs = 15000;

} // namespace

DeskFixture::DeskFixture(QStringList extraArgs, const std::optional<Tls> &tls)
{
    // Read before the child starts, so an unreadable or empty authority file fails at once;
    // `admin()` later takes a non-empty `_authority` as the sign to extend its trust.
    if (tls) {
        _authority = QSslCertificate::fromPath(tls->authorityPath, QSsl::Pem);
        if (_authority.isEmpty())
            throw std::runtime_error("no authority certificate in " +
                                     tls->authorityPath.toStdString());
        extraArgs << QStringLiteral("--tls-cert") << tls->certificatePath
                  << QStringLiteral("--tls-key") << tls->keyPath;
    }
    // The token is picked out of the desk's own arguments so both sides agree on it:
    // {"--admin-token", "abc"} gives "abc". A flag with no value after it leaves the token empty,
    // and `admin()` then sends no header.
    const qsizetype tokenAt = extraArgs.indexOf(QStringLiteral("--admin-token"));
    if (tokenAt >= 0 && tokenAt + 1 < extraArgs.size())
        _adminToken = extraArgs[tokenAt + 1].toUtf8();
    _process.setProgram(QStringLiteral(KESTRAVA_DESK_PATH));
    // With port 0 the system picks a free port, so the real one is known only from the line read
    // below.
    _process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArgs);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Must come before `start()`, because the modifier runs in the child as it is launched.
    endWithParent(_process);
    _process.start();
    if (!_process.waitForStarted(startTimeoutMs))
        throw std::runtime_error("kestrava_desk did not start: " +
                                 _process.errorString().toStdString());
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 100 ms, so a child that exits early is noticed without using up the whole
    // time-out.
    while (!_process.canReadLine()) {
        if (_process.state() == QProcess::NotRunning || clock.elapsed() > startTimeoutMs)
            throw std::runtime_error("kestrava_desk did not announce its port");
        _process.waitForReadyRead(100);
    }
    const QString line = QString::fromUtf8(_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix))
        throw std::runtime_error("unexpected first line from kestrava_desk: " + line.toStdString());
    _baseUrl = line.mid(prefix.size());
}

DeskFixture::~DeskFixture()
{
    _network.reset();
    stop();
}

bool DeskFixture::stop()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(stopTimeoutMs)) {
            qWarning("kestrava_desk did not stop when asked to; killed");
            _process.kill();
            _process.waitForFinished(5000);
            return false;
        }
    }
    // Also reached when the child had already ended, so a repeated call reports the same exit
    // again; a killed child counts as a crash exit and stays false.
    return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
}

nlohmann::ordered_json DeskFixture::admin(const QByteArray &method, const QString &path,
                                          const nlohmann::ordered_json &body)
{
    if (!_network)
        _network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl(_baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!_adminToken.isEmpty())
        request.setRawHeader("X-Admin-Token", _adminToken);
    if (!_authority.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        // Added to this request's configuration only, on top of the authorities it already trusts.
        tls.addCaCertificates(_authority);
        request.setSslConfiguration(tls);
    }
    const QByteArray payload =
        body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QBuffer *buffer = nullptr;
    if (!payload.isEmpty()) {
        buffer = new QBuffer;
        buffer->setData(payload);
    }
    std::unique_ptr<QNetworkReply> reply(_network->sendCustomRequest(request, method, buffer));
    // The body has to outlive the transfer, so the reply owns it and both are freed together.
    if (buffer)
        buffer->setParent(reply.get());

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(adminTimeoutMs);
    // A reply that is already finished would not emit `finished` again, and the loop would sit
    // until the time-out.
    if (!reply->isFinished())
        loop.exec();
    const std::string what = method.toStdString() + ' ' + path.toStdString();
    if (!reply->isFinished())
        throw std::runtime_error("admin " + what + " timed out");
    // Without any HTTP answer, as on a refused connection, the attribute is missing and reads as
    // 0, which the range check turns into an exception.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status < 200 || status > 299)
        throw std::runtime_error("admin " + what + " → " + std::to_string(status) + ": " +
                                 answer.toStdString());
    // Parsing without exceptions yields a discarded value for bad input; an empty body counts as
    // bad too, even with a 2xx status.
    auto parsed =
        nlohmann::ordered_json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw std::runtime_error("admin " + what + " answered no JSON");
    // {"data": {"id": 1}} answers {"id": 1}; an array, or an object without `data`, is returned
    // whole.
    if (parsed.is_object() && parsed.contains("data"))
        return parsed["data"];
    return parsed;
}

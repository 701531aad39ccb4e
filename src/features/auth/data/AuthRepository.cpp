/*
 * Carries a pairing request between disk and server, and reads the signed-in session from /me. A
 * request starts in pairing(), which returns the stored one or draws and saves a new one.
 * registerPairing() posts it, replacing what the server turns down, and poll() then asks for the
 * outcome under the same install id and secret. Callers must go on with the request that
 * registerPairing() returns, since its code or its whole identity may differ from the one passed
 * in.
 */
#include "features/auth/data/AuthRepository.h"

#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/AppLog.h"
#include "features/auth/data/PairingGenerator.h"
#include "platform/OsInfo.h"
#include "platform/TerminalConfig.h"

#include <QSysInfo>

namespace {

const QString tag = QStringLiteral("pairing");

} // namespace

AuthRepository::AuthRepository(TerminalConfig &config, ApiClient &api, PairingGenerator &generator,
                               QObject *parent)
    : QObject(parent)
    , _config(config)
    , _api(api)
    , _generator(generator)
{}

nlohmann::ordered_json AuthRepository::pairingBody(const PairingFile &file)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // toStdString() yields UTF-8, the encoding the JSON library expects in its strings.
    body["install_id"] = file.installId.toStdString();
    body["secret"] = file.secret.toStdString();
    body["code"] = file.code.toStdString();
    body["computer_name"] = QSysInfo::machineHostName().toStdString();
    // The platform it really runs on: "windows …" on Windows, "linux …" here.
    body["os"] = platform::osVersionText().toStdString();
    body["app_version"] = AppConfig::versionWithBuild().toStdString();
    return body;
}

// Both parameters are references held across the disk write, so the caller has to keep them alive
// until the task ends; the callers here await it with named locals.
QCoro::Task<> AuthRepository::save(const PairingFile &file, const QString &note)
{
    AppLog::info(tag, QStringLiteral("%1: код %2").arg(note, file.code));
    // Remembered before the write, so that pairing() does not log the same code again when it
    // reads the file back.
    _lastStoredCode = file.code;
    try {
        co_await _config.writePairing(file);
    } catch (const std::exception &) {
        // A failed write is logged and not passed on: the caller carries on with the request it
        // holds in memory.
        AppLog::warn(tag, QStringLiteral("заявка не сохранена на диск"));
    }
}

QCoro::Task<PairingFile> AuthRepository::pairing()
{
    if (std::optional<PairingFile> stored = co_await _config.readPairing()) {
        // Read on every polling tick: say it once per code, not every four seconds.
        if (_lastStoredCode != stored->code)
            AppLog::info(tag, QStringLiteral("заявка с диска: код %1").arg(stored->code));
        _lastStoredCode = stored->code;
        co_return *stored;
    }
    // Saved before it is returned, so that the next call finds this request on disk and keeps its
    // install id instead of drawing another.
    PairingFile created = _generator.fresh();
    const QString note = QStringLiteral("создана заявка");
    co_await save(created, note);
    co_return created;
}

QCoro::Task<PairingFile> AuthRepository::registerPairing(PairingFile file)
{
    for (int attempt = 1;; ++attempt) {
        std::optional<QString> code;
        try {
            const QString path = QStringLiteral("/pairing");
            const nlohmann::ordered_json body = pairingBody(file);
            co_await _api.post(path, body);
            AppLog::info(tag, QStringLiteral("код %1 зарегистрирован на сервере").arg(file.code));
            co_return file;
        } catch (const RequestError &error) {
            // The last attempt rethrows before anything is redrawn: with a limit of 5 there are at
            // most five POSTs and four replacements.
            if (attempt >= maxRegisterAttempts)
                throw;
            // The code is carried out of the handler because C++ forbids co_await inside a catch
            // block, and the replacement has to be saved with one. An error without a code differs
            // from both literals and is rethrown too.
            code = error.code();
            if (code != QLatin1String("pairing_code_taken") &&
                code != QLatin1String("pairing_secret_mismatch"))
                throw;
        }
        if (code == QLatin1String("pairing_code_taken")) {
            // Only the code changes here; the install id and secret stay, so the server still sees
            // the same request.
            file.code = _generator.code();
            const QString note = QStringLiteral("код занят другой кассой, новый");
            co_await save(file, note);
        } else {
            // Only the secret mismatch can reach this branch. Install id, secret and code are all
            // replaced, as the old id is bound to another secret.
            file = _generator.fresh();
            const QString note = QStringLiteral("сервер не узнал заявку, новая");
            co_await save(file, note);
        }
    }
}

QCoro::Task<PairingStatus> AuthRepository::poll(PairingFile file)
{
    QList<std::pair<QByteArray, QByteArray>> headers{
        {QByteArray("X-Pairing-Secret"), file.secret.toUtf8()}};
    // Named arguments only: g++ 12 miscompiles braced temporaries inside a co_await.
    const QString path = QStringLiteral("/pairing/") + file.installId;
    const QUrlQuery noQuery;
    ApiResponse response;
    try {
        response = co_await _api.get(path, noQuery, headers);
    } catch (const RequestError &error) {
        const auto code = error.code();
        // A request the server holds under another secret is as good as unknown: registering
        // again replaces it. Counting it as "unreachable" would warn of a lost connection forever.
        if (code == QLatin1String("pairing_not_found") ||
            code == QLatin1String("pairing_secret_mismatch"))
            co_return PairingNotFound{};
        // Other request errors go to the caller, which can then tell a failed poll from an unknown
        // request.
        throw;
    }
    co_return pairingStatusOf(response.body);
}

QCoro::Task<Session> AuthRepository::me()
{
    const QString path = QStringLiteral("/me");
    const ApiResponse response = co_await _api.get(path);
    if (!response.body.is_object())
        throw DecodingError("ответ /me не является объектом");
    const auto data = response.body.find("data");
    if (data == response.body.end())
        throw DecodingError("ответ /me без data");
    co_return Session::fromMe(*data);
}

QCoro::Task<std::optional<TerminalFile>> AuthRepository::terminalFile()
{
    co_return co_await _config.read(true);
}

QCoro::Task<> AuthRepository::saveKey(TerminalFile file)
{
    co_await _config.writeTerminal(std::move(file));
}

QCoro::Task<> AuthRepository::forgetKey()
{
    co_await _config.forgetTerminal();
}

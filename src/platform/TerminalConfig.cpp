/*
 * Keeps the register's key in terminal.json and the pairing data in pairing.json, both in one
 * folder, and reads them back as values or as nothing. Both reads go through `readJson`, which
 * turns a missing or malformed file into an empty result and a log line; both writes go through
 * `writeJson`, which logs a failure and passes it on. Only the terminal file is cached, so writing
 * or forgetting it drops the cache, while pairing data is read from disk at each call.
 */
#include "platform/TerminalConfig.h"

#include "core/AppConfig.h"
#include "core/AppLog.h"
#include "core/BoundedJson.h"
#include "platform/OsInfo.h"
#include "platform/SecretFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <stdexcept>

namespace {

const QString tag = QStringLiteral("terminal");

QString join(const QString &directory, const QString &name)
{
    return QDir::toNativeSeparators(QDir(directory).filePath(name));
}

} // namespace

// Without a directory both paths are empty: reads then give nothing and writes throw. An empty
// `clock` means the system clock; the cache's age and the `written_at` stamp both come from it.
TerminalConfig::TerminalConfig(std::optional<QString> directory, Clock clock, QObject *parent)
    : QObject(parent)
    , _directory(std::move(directory))
    , _clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{}

// In order of preference: the machine-wide folder comes first and is always listed, the per-user
// one only where there is one.
QStringList TerminalConfig::candidateDirectories()
{
    QStringList candidates{join(platform::programDataDirectory(), QStringLiteral("Kestrava"))};
    if (const auto local = platform::localAppDataDirectory())
        candidates << join(*local, QStringLiteral("Kestrava"));
    return candidates;
}

std::optional<QString> TerminalConfig::defaultDirectory()
{
    // Chosen once per process, so the files do not move between folders during a run, even when
    // access rights change meanwhile.
    static const std::optional<QString> chosen = chooseDirectory(candidateDirectories());
    return chosen;
}

std::optional<QString> TerminalConfig::chooseDirectory(const QStringList &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    for (const QString &candidate : candidates) {
        if (passesWriteCheck(candidate))
            return candidate;
        AppLog::warn(tag, QStringLiteral("нет прав на запись в %1").arg(candidate));
    }
    // When every candidate fails, the preferred one is still given, so that a later write fails
    // with a path to name in the log.
    return candidates.first();
}

// Tries the folder by really creating, filling and removing a small file, because the right to
// enter a folder does not prove the right to write in it.
bool TerminalConfig::passesWriteCheck(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    QFile probe(QDir(directory).filePath(QStringLiteral(".write-check")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // `write` may only fill the buffer; the flush brings out an error such as a full disk.
    const bool written = probe.write("ok") == 2 && probe.flush();
    probe.close();
    if (!written || !probe.remove())
        return false;
    // A writable folder may still hold a pairing file that this account cannot write. Opening for
    // append tests that without changing its content.
    QFile pairing(QDir(directory).filePath(QStringLiteral("pairing.json")));
    if (pairing.exists()) {
        if (!pairing.open(QIODevice::Append))
            return false;
        pairing.close();
    }
    return true;
}

std::optional<QString> TerminalConfig::path() const
{
    if (!_directory)
        return std::nullopt;
    return join(*_directory, QStringLiteral("terminal.json"));
}

std::optional<QString> TerminalConfig::pairingPath() const
{
    if (!_directory)
        return std::nullopt;
    return join(*_directory, QStringLiteral("pairing.json"));
}

// Logs a read failure only when its text differs from the last one, so repeated reads of a missing
// file give one line. A successful parse in `readJson` clears the memory, and the same failure is
// then logged anew.
void TerminalConfig::noteReadFailure(const QString &text)
{
    if (_lastReadFailure == text)
        return;
    _lastReadFailure = text;
    AppLog::info(tag, text);
}

// Gives the file's JSON object, or nothing on any failure; what fails is logged, not thrown.
std::optional<nlohmann::ordered_json> TerminalConfig::readJson(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        noteReadFailure(QStringLiteral("нет файла %1").arg(path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        noteReadFailure(QStringLiteral("не читается %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The folder is shared with the register's software: the file is outside input like any other.
    if (BoundedJson::nestsDeeperThan(std::string_view(bytes.constData(), size_t(bytes.size())))) {
        noteReadFailure(QStringLiteral("не читается %1: вложенность глубже %2 уровней")
                            .arg(path)
                            .arg(BoundedJson::deepestNesting));
        return std::nullopt;
    }
    try {
        auto parsed = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        _lastReadFailure.reset();
        // Valid JSON of another kind, such as an array or a number, has no fields to read and
        // counts as no file.
        if (!parsed.is_object())
            return std::nullopt;
        return parsed;
    } catch (const nlohmann::json::parse_error &e) {
        // The parser's own text quotes what it read, which may be part of the key: give only
        // the position.
        noteReadFailure(QStringLiteral("не читается %1: неверный JSON (байт %2)")
                            .arg(path)
                            .arg(qulonglong(e.byte)));
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        // Well-formed but beyond what the parser holds (a number past a double's range): as
        // unreadable as a syntax error, and reading never fails.
        noteReadFailure(QStringLiteral("не читается %1: неверный JSON").arg(path));
        return std::nullopt;
    }
}

// Creates the folder when needed and replaces the file. A missing path is thrown before the `try`
// and so is not logged here; any other failure is logged with its path and rethrown to the caller.
void TerminalConfig::writeJson(const std::optional<QString> &path, const QByteArray &bytes)
{
    if (!path)
        throw std::logic_error("Каталог кассы на этой платформе не задан");
    try {
        if (!QDir().mkpath(QFileInfo(*path).absolutePath()))
            throw std::runtime_error("каталог не создаётся");
        // Both files hold a secret (the key, the pairing secret that fetches it): other local
        // accounts must not read them.
        platform::writeSecretFile(*path, bytes);
    } catch (const std::exception &e) {
        AppLog::error(
            tag,
            QStringLiteral("не удалось записать %1: %2").arg(*path, QString::fromUtf8(e.what())));
        throw;
    }
}

// Answers from the cache while it is younger than `cacheLifetime`, unless `fresh` asks for the
// disk. An empty result is cached too, so a file that has just appeared may go unseen for that
// long.
QCoro::Task<std::optional<TerminalFile>> TerminalConfig::read(bool fresh)
{
    const auto startedAt = _clock();
    if (!fresh && _cacheTime) {
        const auto age = startedAt - *_cacheTime;
        // A negative age means the clock was set back; without this check the cache would stay
        // valid until the clock caught up.
        if (age >= std::chrono::system_clock::duration::zero() && age < cacheLifetime) {
            // A copy first: g++ 12 moves a member named in a co_return, emptying the cache.
            std::optional<TerminalFile> cached = _cached;
            co_return cached;
        }
    }
    std::optional<TerminalFile> result;
    if (const auto file = path()) {
        if (const auto object = readJson(*file))
            result = TerminalFile::fromJson(*object);
    }
    _cached = result;
    _cacheTime = startedAt;
    co_return result;
}

// Goes through the cache, so a key replaced on disk by another program may be noticed only after
// `cacheLifetime`.
QCoro::Task<std::optional<QString>> TerminalConfig::token()
{
    const std::optional<TerminalFile> file = co_await read();
    // No conditional expression in a co_return: g++ 12 miscompiles it (a dangling copy).
    std::optional<QString> key;
    if (file)
        key = file->token;
    co_return key;
}

QCoro::Task<> TerminalConfig::writeTerminal(TerminalFile file)
{
    writeJson(path(), encodeTerminal(file, AppConfig::serverUrl(), _clock()));
    // Reached only when the write succeeded; a failed one throws above and leaves the cache as it
    // was.
    dropCache();
    AppLog::info(tag, QStringLiteral("ключ кассы записан: терминал %1")
                          .arg(file.terminalCode.value_or(QStringLiteral("—"))));
    co_return;
}

QCoro::Task<> TerminalConfig::forgetTerminal()
{
    // Dropped before the file is touched, so the rejected key is not answered from memory even
    // when the removal below fails. That failure is only logged, unlike a failed write.
    dropCache();
    const auto file = path();
    if (!file || !QFile::exists(*file))
        co_return;
    QFile target(*file);
    if (target.remove())
        AppLog::info(tag, QStringLiteral("отвергнутый ключ удалён: %1").arg(*file));
    else
        AppLog::error(tag,
                      QStringLiteral("не удалось удалить %1: %2").arg(*file, target.errorString()));
}

QCoro::Task<std::optional<PairingFile>> TerminalConfig::readPairing()
{
    const auto file = pairingPath();
    if (!file)
        co_return std::nullopt;
    const auto object = readJson(*file);
    std::optional<PairingFile> pairing;
    if (object)
        pairing = PairingFile::fromJson(*object);
    co_return pairing;
}

QCoro::Task<> TerminalConfig::writePairing(PairingFile file)
{
    writeJson(pairingPath(), encodePairing(file));
    co_return;
}

QByteArray TerminalConfig::encodeTerminal(const TerminalFile &file, const QString &server,
                                          std::chrono::system_clock::time_point writtenAt)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Leaves an absent value out of the object instead of writing null; `server` and `written_at`
    // are always there.
    auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            object[key] = value->toStdString();
    };
    put("terminal_code", file.terminalCode);
    put("terminal_name", file.terminalName);
    put("organization", file.organization);
    put("token", file.token);
    object["server"] = server.toStdString();
    object["written_at"] = utcTimestamp(writtenAt).toStdString();
    return QByteArray::fromStdString(object.dump(4));
}

QByteArray TerminalConfig::encodePairing(const PairingFile &file)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["install_id"] = file.installId.toStdString();
    object["secret"] = file.secret.toStdString();
    object["code"] = file.code.toStdString();
    return QByteArray::fromStdString(object.dump(4));
}

// ISO 8601 in UTC with three decimals, or six when the microseconds need them: 12.345 s ends in
// "12.345Z", 12.345678 s in "12.345678Z".
QString TerminalConfig::utcTimestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto micros = time_point_cast<microseconds>(when);
    // `floor` rounds down also before 1970, which keeps the fraction between 0 and 999999.
    const auto seconds = floor<std::chrono::seconds>(micros);
    const auto fraction = (micros - seconds).count();
    QString result =
        QDateTime::fromSecsSinceEpoch(seconds.time_since_epoch().count(), QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Padded to three digits: 5000 µs must read ".005", not ".5".
    result += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    if (fraction % 1000 != 0)
        result += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
    return result + u'Z';
}

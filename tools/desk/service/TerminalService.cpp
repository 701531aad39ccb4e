/*
 * Pairs cash desk terminals with the server, checks their keys and manages their records. A client
 * registers a pending request with a code, bind attaches that request to a terminal and issues a
 * key, and pollPairing hands the key over. The first successful authenticate then removes the key
 * from the request. Pairing requests and terminals are store documents edited through references,
 * so a change is followed by a save under the same kind and id. Lasting access rests on the token
 * hash in the terminal record plus its revoked and disabled flags.
 */
#include "service/TerminalService.h"

#include "core/ApiError.h"
#include "core/Crypto.h"
#include "core/JsonInput.h"
#include "core/Time.h"
#include "service/EventBus.h"
#include "service/SettingsService.h"
#include "store/DeskStore.h"

#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

const QString pairingKind = QStringLiteral("pairing");
const QString terminalKind = QStringLiteral("terminal");
const QString ticketKind = QStringLiteral("ticket");

// Missing, null and non-string members read as an empty string, so callers can compare nullable
// members such as terminal_id and token_hash without checking their type first.
QString str(const Json &doc, const char *name)
{
    const auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

// Shared by pollPairing and bind, so an unknown id, a wrong secret and a used-up request get the
// same answer.
ApiError pairingNotFound()
{
    return ApiError(404, "pairing_not_found", "Заявка на привязку не найдена");
}

} // namespace

TerminalService::TerminalService(DeskStore &store, EventBus &events, SettingsService &settings)
    : _store(store)
    , _events(events)
    , _settings(settings)
{}

// Only revocation counts here. A disabled terminal is still active, so it can finish pairing and
// is refused later, in authenticate.
bool TerminalService::isActive(const QString &terminalId)
{
    const Json *terminal = _store.find(terminalKind, terminalId);
    return terminal && !terminal->value("revoked", false);
}

// Registering is repeatable: the same install_id with the same secret replaces the earlier
// request, and created is true only if there was none.
Json TerminalService::registerPairing(const Json &body, bool &created)
{
    using namespace JsonInput;
    const QString installId = requireString(body, "install_id", 100);
    const QString secret = requireString(body, "secret", 256);
    const QString code = requireString(body, "code", 4);
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!fourDigits.match(code).hasMatch())
        throw ApiError::invalid("code", "Код привязки — четыре цифры");
    if (installId.trimmed().isEmpty())
        throw ApiError::invalid("install_id", "Не заполнено поле install_id");
    const QString computerName = optionalString(body, "computer_name", 200).value_or(QString());
    const QString os = optionalString(body, "os", 200).value_or(QString());
    const QString appVersion = optionalString(body, "app_version", 100).value_or(QString());

    const QString secretHash = Crypto::sha256Hex(secret.toUtf8());
    Json *existing = _store.find(pairingKind, installId);
    // An install_id stays tied to the secret of its first registration. Only the hash is stored,
    // so the hashes are compared.
    if (existing &&
        !Crypto::equalConstantTime(str(*existing, "secret_hash").toLatin1(), secretHash.toLatin1()))
        throw ApiError(409, "pairing_secret_mismatch",
                       "Сервер знает эту кассу с другим секретом. Создайте новую заявку");

    Json answer;
    // This has to come before the record is rebuilt below, which sets token to null. The terminal
    // keeps just a hash, so the request holds the stored plain copy, and overwriting it would lose
    // the key before the client polls for it. A consumed request, or one whose terminal was
    // revoked, passes on and becomes pending again.
    if (existing && str(*existing, "status") == "bound" &&
        isActive(str(*existing, "terminal_id")) && (*existing)["token"].is_string()) {
        // Bound and not yet handed over: the client simply polls for its key.
        created = false;
        answer["status"] = "paired";
        answer["code"] = (*existing)["code"];
        return answer;
    }
    // bind finds a request by its code alone, so two pending requests must not share one. Codes of
    // bound or consumed requests are free again, and the client's own pending request is skipped
    // so that it may repeat its code.
    for (Json *other : _store.all(pairingKind)) {
        if (str(*other, "status") == "pending" && str(*other, "code") == code &&
            str(*other, "install_id") != installId)
            throw ApiError(409, "pairing_code_taken", "Этот код уже занят другой кассой");
    }
    created = !existing;
    // The record is built anew, which clears an earlier binding: a consumed request returns to
    // pending with no terminal and no token. Only created_at is carried over, and it is read
    // before put replaces the old record.
    Json request;
    request["install_id"] = installId.toStdString();
    request["secret_hash"] = secretHash.toStdString();
    request["code"] = code.toStdString();
    request["computer_name"] = computerName.toStdString();
    request["os"] = os.toStdString();
    request["app_version"] = appVersion.toStdString();
    request["status"] = "pending";
    request["terminal_id"] = nullptr;
    request["token"] = nullptr;
    request["created_at"] = existing ? (*existing)["created_at"] : Json(Time::now());
    request["updated_at"] = Time::now();
    _store.put(pairingKind, installId, request);
    // Emitted after the put, so a listener that reacts by calling bind finds the request stored.
    emit _events.pairingRegistered(code);

    answer["status"] = "pending";
    answer["code"] = code.toStdString();
    return answer;
}

// Polling changes nothing, so a client that lost the answer can ask again and get the same token
// until its first authenticated call.
Json TerminalService::pollPairing(const QString &installId, const QByteArray &secret)
{
    Json *request = _store.find(pairingKind, installId);
    // A wrong secret answers like an unknown id: the client then registers anew.
    if (!request || secret.isEmpty() ||
        !Crypto::equalConstantTime(str(*request, "secret_hash").toLatin1(),
                                   Crypto::sha256Hex(secret).toLatin1()))
        throw pairingNotFound();
    const QString status = str(*request, "status");
    Json answer;
    if (status == "pending") {
        answer["status"] = "pending";
        return answer;
    }
    const QString terminalId = str(*request, "terminal_id");
    // After authenticate or revoke the status is "consumed" and the token null, so polling ends in
    // the not-found answer.
    if (status != "bound" || !isActive(terminalId) || !(*request)["token"].is_string())
        throw pairingNotFound();
    const Json &terminal = *_store.find(terminalKind, terminalId);
    answer["status"] = "paired";
    Json terminalObject;
    terminalObject["id"] = terminal["id"];
    terminalObject["code"] = terminal["code"];
    terminalObject["name"] = terminal["name"];
    answer["terminal"] = terminalObject;
    Json organization;
    organization["name"] = terminal["organization_name"];
    answer["organization"] = organization;
    answer["token"] = (*request)["token"];
    return answer;
}

Json TerminalService::pairingRequests()
{
    Json list = Json::array();
    for (const Json *request : _store.all(pairingKind)) {
        Json view;
        // secret_hash and token are left out on purpose of this list. The named members are read
        // without a check because registerPairing writes each of them, using null for an unset
        // terminal_id.
        for (const char *name :
             {"install_id", "code", "status", "computer_name", "os", "app_version", "terminal_id"})
            view[name] = (*request)[name];
        view["created_at"] = Time::iso(request->value("created_at", qint64(0))).toStdString();
        list.push_back(view);
    }
    return list;
}

// The answer carries the plain token, while the terminal record gets its hash. Overwriting
// token_hash ends the previous key at once, and clearing revoked brings a revoked terminal back.
// The disabled flag is not touched.
Json TerminalService::issueKey(Json &terminal)
{
    const QString token = Crypto::randomHex(32);
    terminal["token_hash"] = Crypto::sha256Hex(token.toUtf8()).toStdString();
    terminal["revoked"] = false;
    _store.save(terminalKind, str(terminal, "id"));
    Json answer;
    answer["terminal"] = adminView(terminal);
    answer["token"] = token.toStdString();
    return answer;
}

Json TerminalService::createTerminal(const Json &body)
{
    using namespace JsonInput;
    const qint64 number = _store.next("terminal");
    const QString id = QStringLiteral("trm_%1").arg(number);
    Json terminal;
    terminal["id"] = id.toStdString();
    // The counter supplies the defaults: number 7 gives id trm_7, code K-0007 and a name ending in
    // 7. Four digits is a minimum width, so 12345 gives K-12345.
    terminal["code"] = optionalString(body, "code", 50)
                           .value_or(QStringLiteral("K-%1").arg(number, 4, 10, QLatin1Char('0')))
                           .toStdString();
    terminal["name"] = optionalString(body, "name", 200)
                           .value_or(QStringLiteral("Касса %1").arg(number))
                           .toStdString();
    // The organisation name is copied into the terminal, so a later change in the settings does
    // not rename terminals that already exist.
    terminal["organization_name"] = optionalString(body, "organization", 200)
                                        .value_or(_settings.text("organization_name"))
                                        .toStdString();
    terminal["disabled"] = false;
    terminal["disabled_message"] = nullptr;
    terminal["revoked"] = false;
    terminal["install_id"] = nullptr;
    terminal["created_at"] = Time::now();
    // Null has to be stored here, since adminView reads last_seen_at without checking that it
    // exists.
    terminal["last_seen_at"] = nullptr;
    terminal["app_update_requested"] = nullptr;
    // issueKey must get the stored record that put returns; the local object is a separate copy,
    // and a hash written there would not be saved.
    Json &stored = _store.put(terminalKind, id, terminal);
    return issueKey(stored);
}

// Connects a pending request to an existing terminal when terminal_id is given, otherwise to a new
// one. Either way a fresh key is issued, so a terminal that is bound again stops accepting its old
// key.
Json TerminalService::bind(const QString &code, const Json &body)
{
    Json *request = nullptr;
    // registerPairing refuses a code that another pending request holds, so at most one candidate
    // matches.
    for (Json *candidate : _store.all(pairingKind)) {
        if (str(*candidate, "status") == "pending" && str(*candidate, "code") == code)
            request = candidate;
    }
    if (!request)
        throw pairingNotFound();
    Json answer;
    if (const std::optional<QString> existing = JsonInput::optionalString(body, "terminal_id")) {
        // An unknown id throws here, before the request or a terminal has been changed.
        Json &target = terminal(*existing);
        answer = issueKey(target);
    } else {
        // The computer's name serves as the terminal's name only if the body has no name member;
        // createTerminal then falls back to the numbered default.
        Json named = body;
        if (!named.contains("name") && !str(*request, "computer_name").isEmpty())
            named["name"] = (*request)["computer_name"];
        answer = createTerminal(named);
    }
    const QString terminalId = QString::fromStdString(answer["terminal"]["id"].get<std::string>());
    Json &target = terminal(terminalId);
    target["install_id"] = (*request)["install_id"];
    _store.save(terminalKind, terminalId);
    // The view inside the answer was made before install_id was set, so it is made again.
    answer["terminal"] = adminView(target);
    (*request)["status"] = "bound";
    (*request)["terminal_id"] = terminalId.toStdString();
    (*request)["token"] = answer["token"];
    (*request)["updated_at"] = Time::now();
    // The request now holds the plain token for pollPairing to deliver. It stays there until
    // authenticate or revoke clears it.
    _store.save(pairingKind, str(*request, "install_id"));
    // Both records are saved by now, so a listener sees the finished binding.
    emit _events.terminalBound(terminalId);
    return answer;
}

// Finds a terminal by the hash of its key and returns null for a missing, malformed or unknown
// one. It does not look at the disabled flag; authenticate decides about that.
Json *TerminalService::terminalOfKey(const QByteArray &authorization)
{
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // 7 is the length of "Bearer " with its space.
    const QByteArray token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = Crypto::sha256Hex(token).toLatin1();
    // A revoked terminal has a null token_hash, which reads as empty and cannot equal the 64 hex
    // digits of a SHA-256.
    for (Json *terminal : _store.all(terminalKind)) {
        if (Crypto::equalConstantTime(str(*terminal, "token_hash").toLatin1(), hash))
            return terminal;
    }
    return nullptr;
}

// The order of the checks matters: a disabled terminal is refused before the pairing token is
// cleared and before last_seen_at moves, so neither changes while it is disabled.
Json &TerminalService::authenticate(const QByteArray &authorization)
{
    Json *terminal = terminalOfKey(authorization);
    if (!terminal || terminal->value("revoked", false))
        throw ApiError::unauthenticated();
    if (terminal->value("disabled", false)) {
        // The terminal's own message wins; without one, the organisation-wide text from the
        // settings is used.
        const QString message = str(*terminal, "disabled_message");
        throw ApiError(403, "terminal_disabled",
                       message.isEmpty() ? _settings.text("disabled_message") : message);
    }
    const QString id = str(*terminal, "id");
    // The key has reached its terminal: the pairing request no longer needs to hold it.
    for (Json *request : _store.all(pairingKind)) {
        // The scan goes on after a match, because bind accepts an existing terminal_id and several
        // requests can therefore name the same terminal.
        if (str(*request, "terminal_id") == id && (*request)["token"].is_string()) {
            (*request)["token"] = nullptr;
            (*request)["status"] = "consumed";
            _store.save(pairingKind, str(*request, "install_id"));
        }
    }
    (*terminal)["last_seen_at"] = Time::now();
    _store.save(terminalKind, id);
    return *terminal;
}

Json TerminalService::me(const Json &terminal) const
{
    Json data;
    data["id"] = terminal["id"];
    Json terminalObject;
    terminalObject["id"] = terminal["id"];
    terminalObject["code"] = terminal["code"];
    terminalObject["name"] = terminal["name"];
    data["terminal"] = terminalObject;
    Json organization;
    organization["name"] = terminal["organization_name"];
    data["organization"] = organization;
    data["settings"] = _settings.sessionSettings();
    data["realtime"] = _settings.realtime();
    // The app_update member is present only while a version is set, so its absence means that no
    // update is offered.
    if (const std::optional<QString> version = _settings.optionalText("app_update_version")) {
        Json update;
        update["version"] = version->toStdString();
        data["app_update"] = update;
    }
    return data;
}

// Records which version the terminal asked for, taken from the settings and not from the client.
// The value is a copy, so changing the offer later leaves the request as it was; a repeated call
// replaces it.
Json TerminalService::requestAppUpdate(Json &terminal)
{
    const std::optional<QString> version = _settings.optionalText("app_update_version");
    if (!version)
        throw ApiError(409, "no_update_offered", "Сейчас обновлений для этой кассы нет");
    Json request;
    request["version"] = version->toStdString();
    request["requested_at"] = Time::iso(Time::now()).toStdString();
    terminal["app_update_requested"] = request;
    _store.save(terminalKind, str(terminal, "id"));
    Json answer;
    answer["status"] = "scheduled";
    answer["version"] = version->toStdString();
    return answer;
}

// Allows a terminal its own channel and the channels of its own tickets; other names are refused,
// including the plain settings channel.
Json TerminalService::authorizeChannel(const Json &terminal, const QString &socketId,
                                       const QString &channel)
{
    static const QRegularExpression socketPattern(QStringLiteral("^\\d+\\.\\d+$"));
    if (!socketPattern.match(socketId).hasMatch())
        throw ApiError::invalid("socket_id", "Некорректный socket_id");
    const QString terminalId = str(terminal, "id");
    bool allowed = channel == EventBus::terminalChannel(terminalId);
    if (!allowed && channel.startsWith(QStringLiteral("private-ticket."))) {
        // 15 is the length of "private-ticket.", so what remains is the ticket id. The ticket's
        // stored terminal_id decides, not the name of the channel.
        const Json *ticket = _store.find(ticketKind, channel.mid(15));
        allowed = ticket && str(*ticket, "terminal_id") == terminalId;
    }
    if (!allowed)
        throw ApiError(403, "channel_forbidden", "Нет доступа к этому каналу");
    const QString key = _settings.text("realtime_key");
    // Both the socket id and the channel are signed, for example "12.34:private-terminal.trm_7",
    // so the result does not fit another connection or channel.
    const QString signature = Crypto::hmacSha256Hex(_settings.text("realtime_secret").toUtf8(),
                                                    (socketId + ':' + channel).toUtf8());
    Json answer;
    answer["auth"] = (key + ':' + signature).toStdString();
    return answer;
}

// Returns the stored record itself: callers edit it in place and then have to save it under the
// same id.
Json &TerminalService::terminal(const QString &id)
{
    Json *found = _store.find(terminalKind, id);
    if (!found)
        throw ApiError::notFound(QStringLiteral("касса ") + id);
    return *found;
}

Json TerminalService::terminals()
{
    Json list = Json::array();
    for (const Json *terminal : _store.all(terminalKind))
        list.push_back(adminView(*terminal));
    return list;
}

Json TerminalService::adminView(const Json &terminal) const
{
    Json view;
    // token_hash is deliberately not in the list. Members that a record lacks are shown as null.
    for (const char *name : {"id", "code", "name", "organization_name", "disabled",
                             "disabled_message", "revoked", "install_id", "app_update_requested"})
        view[name] = terminal.contains(name) ? terminal[name] : Json(nullptr);
    view["created_at"] = Time::iso(terminal.value("created_at", qint64(0))).toStdString();
    view["last_seen_at"] =
        terminal["last_seen_at"].is_number()
            ? Json(Time::iso(terminal["last_seen_at"].get<qint64>()).toStdString())
            : Json(nullptr);
    return view;
}

// Blocks access but keeps the key, so enable restores the terminal without a new pairing.
Json TerminalService::disable(const QString &id, const Json &body)
{
    Json &target = terminal(id);
    target["disabled"] = true;
    const std::optional<QString> message = JsonInput::optionalString(body, "message", 1000);
    // Null makes authenticate fall back to the message in the settings.
    target["disabled_message"] = message ? Json(message->toStdString()) : Json(nullptr);
    _store.save(terminalKind, id);
    return adminView(target);
}

// Lifts only the disabled flag. A revoked terminal stays revoked and needs a new bind to get a
// key.
Json TerminalService::enable(const QString &id)
{
    Json &target = terminal(id);
    target["disabled"] = false;
    target["disabled_message"] = nullptr;
    _store.save(terminalKind, id);
    return adminView(target);
}

// Ends the key for good by dropping its hash, but keeps the record, so the terminal remains in the
// list and can be bound again under the same id.
Json TerminalService::revoke(const QString &id)
{
    Json &target = terminal(id);
    target["revoked"] = true;
    target["token_hash"] = nullptr;
    _store.save(terminalKind, id);
    // A key that was issued but not yet collected must go too, otherwise the request would go on
    // holding a plain token that no longer works.
    for (Json *request : _store.all(pairingKind)) {
        if (str(*request, "terminal_id") == id && str(*request, "status") != "pending") {
            (*request)["token"] = nullptr;
            (*request)["status"] = "consumed";
            _store.save(pairingKind, str(*request, "install_id"));
        }
    }
    Json payload;
    payload["terminal_id"] = id.toStdString();
    // Sent after the records are saved, so a client that reacts by calling the server is already
    // refused.
    _events.toTerminal(id, "TerminalUnpaired", payload);
    return adminView(target);
}

/*
 * Decides whether this client is too old for the server and passes on the user's request to
 * update. Both checkOnStartup() and markOutdated() ask /ping and store their finding in _required,
 * which the view's getters read; no path here clears it. Failures of /ping are swallowed, so they
 * neither close the gate nor open it. The update request runs separately, guarded by _updating,
 * and ends in a text for the user. The ApiClient passed to the two checks must outlive their
 * tasks.
 */
#include "features/update/ClientUpdateController.h"

#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/ServerBounds.h"
#include "core/Tasks.h"
#include "features/update/VersionGate.h"

#include <QJSEngine>
#include <QPointer>

namespace {

struct PingAnswer
{
    std::optional<QString> minSupportedClient;
    std::optional<QString> supportEmail;
};

/// GET /ping; throws on a failed request or an answer of the wrong shape.
QCoro::Task<PingAnswer> ping(ApiClient &api)
{
    const QString path = QStringLiteral("/ping");
    ApiResponse response = co_await api.get(path);
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    // A null body, or an object without "data", leaves data an empty object, so both fields come
    // back unset without an error. Any other body that is not an object throws.
    if (response.body.is_object()) {
        if (const auto it = response.body.find("data"); it != response.body.end())
            data = std::move(*it);
    } else if (!response.body.is_null()) {
        throw std::runtime_error("ответ /ping не является объектом");
    }
    if (!data.is_object())
        throw std::runtime_error("data в ответе /ping не объект");
    auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = data.find(key);
        if (it == data.end())
            return std::nullopt;
        // An absent key is allowed, but a key holding anything other than a string, JSON null
        // included, fails the whole answer.
        if (!it->is_string())
            throw std::runtime_error(std::string(key) + " в ответе /ping не текст");
        // Both are shown on the update screen.
        return ServerBounds::cut(QString::fromStdString(it->get<std::string>()),
                                 ServerBounds::longestName);
    };
    PingAnswer answer;
    answer.minSupportedClient = text("min_supported_client");
    answer.supportEmail = text("support_email");
    co_return answer;
}

} // namespace

const QString ClientUpdateController::builtInSupportEmail = QStringLiteral("help@kestrava.ru");

ClientUpdateController::ClientUpdateController(std::function<ApiClient &()> api, QObject *parent)
    : QObject(parent)
    , _api(std::move(api))
{}

QString ClientUpdateController::supportEmail() const
{
    // The server's address counts only while an update is required and when it is not empty;
    // otherwise the built-in one is shown.
    if (_required && _required->supportEmail && !_required->supportEmail->isEmpty())
        return *_required->supportEmail;
    return builtInSupportEmail;
}

void ClientUpdateController::setRequired(UpdateRequired required)
{
    _required = std::move(required);
    emit changed();
}

QCoro::Task<> ClientUpdateController::checkOnStartup(ApiClient &api)
{
    QPointer<ClientUpdateController> self(this);
    try {
        const PingAnswer answer = co_await ping(api);
        if (!self || !answer.minSupportedClient)
            co_return;
        // The support address is stored only together with the requirement; for a version that is
        // recent enough the answer is discarded.
        if (isOutdated(AppConfig::version, *answer.minSupportedClient))
            setRequired(UpdateRequired{*answer.minSupportedClient, answer.supportEmail});
    } catch (...) {
        // The client keeps working until a request is refused as outdated.
    }
}

// The version is taken by value because the coroutine still needs it after the wait, when the
// caller's string may be gone.
QCoro::Task<> ClientUpdateController::markOutdated(ApiClient &api, QString minVersion)
{
    QPointer<ClientUpdateController> self(this);
    // Set before the request, so the screen changes at once and even if /ping fails. An existing
    // record is left alone here, which keeps a support address already learned on show during the
    // wait.
    if (!_required)
        setRequired(UpdateRequired{minVersion, std::nullopt});
    try {
        const PingAnswer answer = co_await ping(api);
        // Replaces the whole record: the version comes from the refusal, not from /ping, and an
        // answer without an address brings back the built-in one.
        if (self)
            setRequired(UpdateRequired{minVersion, answer.supportEmail});
    } catch (...) {
        // The record set above (or an earlier one) stays.
    }
}

ClientUpdateController *ClientUpdateController::create(QQmlEngine *, QJSEngine *)
{
    ClientUpdateController *controller = &AppContainer::current().get<ClientUpdateController>();
    // The container owns the controller; without this the QML engine could take ownership of the
    // singleton and delete it.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void ClientUpdateController::requestUpdate()
{
    // A QCoro task runs at once up to its first suspension, so runUpdate() has set the flag before
    // a second click can get here.
    if (_updating)
        return;
    startDetached(runUpdate(), QStringLiteral("обновление приложения"));
}

QCoro::Task<> ClientUpdateController::runUpdate()
{
    QPointer<ClientUpdateController> self(this);
    setUpdating(true);
    // Stands as the answer when no API source was given. After a request, a returned text is shown
    // as it is, and no text means the update was accepted, which gives the message about
    // installing.
    std::optional<QString> message = QStringLiteral("Что-то пошло не так. Попробуйте ещё раз");
    if (_api)
        message = co_await ::requestAppUpdate(_api());
    if (!self)
        co_return;
    // Lowered before the answer is emitted, so a handler of updateAnswered can already start
    // another request.
    setUpdating(false);
    emit updateAnswered(message.value_or(
        QStringLiteral("Обновление ставится — приложение закроется и откроется само")));
}

void ClientUpdateController::setUpdating(bool updating)
{
    if (updating == _updating)
        return;
    _updating = updating;
    emit updatingChanged();
}

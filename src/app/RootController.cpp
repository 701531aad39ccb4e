#include "app/RootController.h"

#include "app/Heartbeat.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/auth/presentation/AuthController.h"
#include "features/update/ClientUpdateController.h"

#include <QJSEngine>
#include <QTimer>

namespace {
QPointer<RootController> current;
}

RootController::RootController(AppContainer &container, QObject *parent)
    : QObject(parent)
    , _container(container)
    , _update(&container.get<ClientUpdateController>())
{
    connect(_update, &ClientUpdateController::changed, this, &RootController::recompute);
    attachAuth();
}

RootController *RootController::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(current);
    QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
    return current;
}

void RootController::setInstance(RootController *instance)
{
    current = instance;
}

QString RootController::fullVersion() const
{
    return AppConfig::fullVersion();
}

void RootController::attachAuth()
{
    _auth = &_container.get<AuthController>();
    connect(_auth, &AuthController::stateChanged, this, &RootController::onAuthStateChanged);
    emit authChanged();
    _auth->start();
    onAuthStateChanged();
}

void RootController::retry()
{
    _retryingAfterFailure = _auth && _auth->status() == AuthController::Status::Failed;
    if (_auth)
        disconnect(_auth, nullptr, this, nullptr);
    // The session starts over with it: whatever lived with the old one closes.
    _container.invalidate<AuthController>();
    _container.invalidate<SessionFlow>();
    attachAuth();
}

void RootController::rootShown()
{
    // In the background: the root does not wait for the answer.
    startDetached(_update->checkOnStartup(_container.get<ApiClient>()),
                  QStringLiteral("проверка версии"));
}

void RootController::onAuthStateChanged()
{
    if (_auth->status() != AuthController::Status::Loading)
        _retryingAfterFailure = false;
    const AuthController::Variant next = _auth->variant();
    if (next != AuthController::Variant::None) {
        if (_lastVariant != AuthController::Variant::None && next != _lastVariant) {
            // Close dialogs and pushed pages once the frame that shows the change is done.
            QTimer::singleShot(0, this, &RootController::closePushedPages);
        }
        _lastVariant = next;
    }
    recompute();
}

void RootController::recompute()
{
    Heartbeat::count(QStringLiteral("корень"));
    const auto screen =
        HomeScreen::choose(_update->isUpdateRequired(), _auth->status(), _auth->variant(),
                           _retryingAfterFailure, _auth->pairingPending());
    if (screen == _homeScreen)
        return;
    _homeScreen = screen;
    // Support reads the log to learn what the cashier was looking at when something went wrong.
    AppLog::info(QStringLiteral("ui"),
                 QStringLiteral("экран: %1").arg(HomeScreen::screenName(screen)));
    emit homeScreenChanged();
}

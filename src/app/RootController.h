#pragma once

#include "app/HomeScreen.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "features/auth/presentation/AuthController.h"
#include "features/update/ClientUpdateController.h"

class AppContainer;
class QJSEngine;
class QQmlEngine;

/// What the root view shows: one home screen chosen from the version gate and the authorization
/// state. Follows the authorization controller across re-creations.
class RootController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(HomeScreen::Screen homeScreen READ homeScreen NOTIFY homeScreenChanged)
    Q_PROPERTY(AuthController *auth READ auth NOTIFY authChanged)
    Q_PROPERTY(ClientUpdateController *update READ update CONSTANT)
    Q_PROPERTY(QString fullVersion READ fullVersion CONSTANT)

public:
    explicit RootController(AppContainer &container, QObject *parent = nullptr);

    static RootController *create(QQmlEngine *, QJSEngine *);
    static void setInstance(RootController *instance);

    HomeScreen::Screen homeScreen() const { return _homeScreen; }
    AuthController *auth() const { return _auth; }
    ClientUpdateController *update() const { return _update; }
    QString fullVersion() const;

    /// Throws the authorization controller away and computes the state again from the beginning.
    Q_INVOKABLE void retry();
    /// Called once when the root view first appears.
    Q_INVOKABLE void rootShown();

signals:
    void homeScreenChanged();
    void authChanged();
    /// Pages pushed above the home screen must close: the authorization variant changed.
    void closePushedPages();

private:
    void attachAuth();
    void onAuthStateChanged();
    void recompute();

    AppContainer &_container;
    QPointer<AuthController> _auth;
    ClientUpdateController *_update = nullptr;
    HomeScreen::Screen _homeScreen = HomeScreen::Splash;
    AuthController::Variant _lastVariant = AuthController::Variant::None;
    bool _retryingAfterFailure = false;
};

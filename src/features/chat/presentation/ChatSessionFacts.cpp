/*
 * Derives what the screen tells about the signed-in session from the sign-in state and the clock.
 * One method recomputes all of it: at construction, on each change of the sign-in state, and every
 * minute, because working hours begin and end without any signal.
 */
#include "features/chat/presentation/ChatSessionFacts.h"

#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/presentation/SupportHoursRule.h"

#include <QTime>

ChatSessionFacts::ChatSessionFacts(QObject *parent)
    : QObject(parent)
{
    // Looked up only here: if there is no sign-in controller yet, the facts stay blank.
    if (AppContainer *container = AppContainer::instance())
        _auth = container->peek<AuthController>();
    if (_auth)
        connect(_auth, &AuthController::stateChanged, this, &ChatSessionFacts::recheck);
    _minute.setInterval(60 * 1000);
    connect(&_minute, &QTimer::timeout, this, &ChatSessionFacts::recheck);
    _minute.start();
    recheck();
}

QString ChatSessionFacts::version() const
{
    return AppConfig::fullVersion();
}

void ChatSessionFacts::recheck()
{
    std::optional<Session> session;
    if (_auth && _auth->state()) {
        const auto *signedIn = std::get_if<SignedIn>(&*_auth->state());
        if (signedIn && signedIn->session)
            session = *signedIn->session;
    }
    _terminalLabel = session ? session->terminalLabel() : QString();
    _organizationName = session ? session->organizationName.value_or(QString()) : QString();
    _updateVersion = session ? session->updateVersion.value_or(QString()) : QString();
    _offhoursNotice = session ? session->offhoursNotice : QString();
    const QTime now = QTime::currentTime();
    // The time is passed as minutes since local midnight: 18:30 becomes 18 * 60 + 30 = 1110.
    // Without a notice text the flag stays false at any hour.
    _offHours =
        session && !_offhoursNotice.isEmpty() &&
        !SupportHoursRule::isWorkingTime(session->supportHours, now.hour() * 60 + now.minute());
    emit changed();
}

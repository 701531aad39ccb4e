/*
 * Derives display values from an optional session and the clock. A new session and a one-minute
 * timer lead to the same recomputation, which refreshes the cached fields behind the getters and
 * then emits one shared change signal.
 */
#include "features/chat/presentation/panel/ChatSessionFacts.h"

#include "core/AppConfig.h"
#include "features/chat/presentation/panel/SupportHoursRule.h"

#include <QTime>

ChatSessionFacts::ChatSessionFacts(QObject *parent)
    : QObject(parent)
{
    _minute.setInterval(60 * 1000);
    connect(&_minute, &QTimer::timeout, this, &ChatSessionFacts::recheck);
    _minute.start();
    recheck();
}

QString ChatSessionFacts::version() const
{
    return AppConfig::fullVersion();
}

void ChatSessionFacts::setSession(std::optional<Session> session)
{
    _session = std::move(session);
    recheck();
}

void ChatSessionFacts::recheck()
{
    const std::optional<Session> &session = _session;
    _terminalLabel = session ? session->terminalLabel() : QString();
    _organizationName = session ? session->organizationName.value_or(QString()) : QString();
    _updateVersion = session ? session->updateVersion.value_or(QString()) : QString();
    _offhoursNotice = session ? session->offhoursNotice : QString();
    const QTime now = QTime::currentTime();
    // The clock is turned into minutes since midnight, so 18:30 is 18 * 60 + 30 = 1110. Without a
    // session or a notice the hours are not consulted.
    _offHours =
        session && !_offhoursNotice.isEmpty() &&
        !SupportHoursRule::isWorkingTime(session->supportHours, now.hour() * 60 + now.minute());
    emit changed();
}

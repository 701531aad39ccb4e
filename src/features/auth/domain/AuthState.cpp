/*
 * Turns a session state into one log line, adding the unreachable and rejected-key notes only
 * while unpaired.
 */
#include "features/auth/domain/AuthState.h"

QString describe(const AuthState &state)
{
    if (const auto *signedIn = std::get_if<SignedIn>(&state))
        return QStringLiteral("в чате, терминал %1").arg(signedIn->session->terminalCode);
    if (const auto *disabled = std::get_if<Disabled>(&state))
        return QStringLiteral("касса отключена: %1").arg(*disabled->message);
    // Reached only when the state is neither signed in nor disabled; a new alternative in
    // AuthState needs its own branch above.
    const auto &unpaired = std::get<Unpaired>(state);
    QString text = QStringLiteral("ждём привязку, код %1").arg(unpaired.code);
    if (unpaired.serverUnreachable)
        text += QStringLiteral(", сервер недоступен");
    if (unpaired.keyRejected)
        text += QStringLiteral(", прежний ключ отвергнут");
    return text;
}

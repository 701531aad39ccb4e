/*
 * Turns the gathered facts into labelled rows, and rows into plain text for copying. Both
 * functions work from their arguments alone, and the order of the appends is the order shown. A
 * missing fact either keeps its row with a placeholder, as the organization does, or drops the
 * row, as the clock check does.
 */
#include "features/diagnostics/DiagnosticRows.h"

#include <QStringList>

QList<DiagnosticRow> diagnosticRows(const DiagnosticFacts &facts)
{
    const auto &session = facts.session;
    // A terminal file without a token counts as no key. The key row and the pairing code row both
    // rest on this one value, so they cannot contradict each other.
    const bool keyStored = facts.terminalFile && facts.terminalFile->hasToken;
    QList<DiagnosticRow> rows;
    rows.append({QStringLiteral("Версия приложения"), facts.fullVersion});
    rows.append({QStringLiteral("Сервер"), facts.serverUrl});
    rows.append({QStringLiteral("Компьютер"), facts.hostName});
    rows.append({QStringLiteral("Система"), facts.osDescription});
    rows.append({QStringLiteral("Терминал (сервер)"),
                 session ? session->terminalLabel : QStringLiteral("не привязан")});
    if (session) {
        rows.append({QStringLiteral("Организация"),
                     session->organizationName.value_or(QStringLiteral("—"))});
    }
    rows.append({QStringLiteral("Каталог кассы"), facts.terminalDirectory.value_or(QStringLiteral(
                                                      "не используется на этой платформе"))});
    if (facts.terminalDirectory) {
        rows.append({QStringLiteral("Ключ кассы"),
                     keyStored
                         ? QStringLiteral("есть, терминал %1")
                               .arg(facts.terminalFile->terminalCode.value_or(QStringLiteral("—")))
                         : QStringLiteral("нет — касса ждёт привязки")});
    }
    // Once a token is stored, a pairing code still present in the facts gets no row. The check
    // stands outside the directory block, so a code shows even without a directory.
    if (facts.pairingCode && !keyStored)
        rows.append({QStringLiteral("Код привязки"), *facts.pairingCode});
    rows.append({QStringLiteral("Агент удалённой поддержки"), facts.agentStatus});
    if (session && session->realtimeStatus)
        rows.append({QStringLiteral("Связь с сервером"), *session->realtimeStatus});
    if (session && session->updateVersion)
        rows.append({QStringLiteral("Доступно обновление"), *session->updateVersion});
    rows.append(
        {QStringLiteral("Последняя ошибка"), facts.lastError.value_or(QStringLiteral("нет"))});
    rows.append({QStringLiteral("Журнал"), facts.logPath.value_or(QStringLiteral("не пишется"))});
    rows.append({QStringLiteral("Время"), facts.time});
    rows.append({QStringLiteral("Прокси"), facts.proxy});
    if (facts.clockCheck)
        rows.append({QStringLiteral("Часы"), *facts.clockCheck});
    if (facts.captureShortcut)
        rows.append({QStringLiteral("Снимок экрана по клавишам"), *facts.captureShortcut});
    return rows;
}

QString diagnosticsText(const QList<DiagnosticRow> &rows)
{
    QStringList lines;
    for (const DiagnosticRow &row : rows)
        lines << row.label + QStringLiteral(": ") + row.value;
    // No rows give an empty text; a value that itself holds line feeds spans several lines.
    return lines.join(u'\n');
}

/*
 * Gathers facts about the installation into rows, copies them as text, and turns them into a
 * report that is previewed and then handed to an injected sender. collect() comes first: until
 * gather() finishes, _loading keeps a report from being prepared. After that readReport() fills
 * _report, the preview getters read it, and deliverReport() writes it to files and clears it once
 * the sender has accepted them. _reportBusy keeps these two steps and dropReport() from
 * overlapping. File work runs on a worker thread, and a QPointer tells each coroutine after a wait
 * whether the controller still exists.
 */
#include "features/diagnostics/DiagnosticsController.h"

#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/diagnostics/Diagnostics.h"
#include "platform/AgentStatus.h"
#include "platform/OsVersion.h"
#include "platform/TempCopies.h"
#include "platform/TerminalConfig.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent>

namespace {

// A function-local static is built on first use, so the setter works however early startup code
// calls it. All controllers share it; while it is empty, gather() takes it that nobody is signed
// in.
DiagnosticsController::SessionSource &sessionSource()
{
    static DiagnosticsController::SessionSource source;
    return source;
}

// Shared in the same way. While it is empty, canSend() is false and deliverReport() returns at
// once.
DiagnosticsController::ReportSender &reportSender()
{
    static DiagnosticsController::ReportSender sender;
    return sender;
}

const QString tag = QStringLiteral("diagnostics");

// Below 1024 * 1024 bytes the size is rounded up to whole kilobytes and is at least 1, so 0 gives
// "1 КБ" and 1025 gives "2 КБ". From there on it has one decimal with the Russian comma: 1572864
// gives "1,5 МБ".
QString sizeText(qsizetype bytes)
{
    const QLocale russian(QLocale::Russian);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg(std::max<qsizetype>(1, (bytes + 1023) / 1024));
    return russian.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
}

QString proxyText(const QString &serverUrl)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(serverUrl)));
    // The system may offer several candidates; the first that names a real proxy is shown. Any
    // type other than SOCKS5 is labelled HTTP, and a list with no real proxy gives "нет".
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            continue;
        const QString kind = proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("SOCKS5")
                                                                        : QStringLiteral("HTTP");
        return QStringLiteral("%1 %2:%3").arg(kind, proxy.hostName()).arg(proxy.port());
    }
    return QStringLiteral("нет");
}

} // namespace

DiagnosticsController::DiagnosticsController(QObject *parent)
    : QObject(parent)
{
    _noticeTimer.setSingleShot(true);
    _noticeTimer.setInterval(noticeDuration);
    connect(&_noticeTimer, &QTimer::timeout, this, [this] {
        _notice.clear();
        emit noticeChanged();
    });
}

void DiagnosticsController::setSessionSource(SessionSource source)
{
    sessionSource() = std::move(source);
}

void DiagnosticsController::setReportSender(ReportSender sender)
{
    reportSender() = std::move(sender);
}

// QML rereads this on rowsChanged, which setReportSender() does not emit, so the sender has to be
// set before gather() ends for the view to see it.
bool DiagnosticsController::canSend() const
{
    return !_loading && _signedIn && bool(reportSender());
}

QString DiagnosticsController::reportLog() const
{
    if (!_report)
        return {};
    const QString &log = _report->logText;
    if (log.size() <= logPreviewLength)
        return log;
    // The newest lines, from a line's start.
    QString end = log.right(logPreviewLength);
    // The cut can fall inside a line, so everything through the first newline goes: with the
    // newline at index 40 the text starts at 41. A tail without a newline is kept whole, so that
    // one huge line still shows something.
    const qsizetype lineEnd = end.indexOf(QLatin1Char('\n'));
    return QStringLiteral("…\n") + (lineEnd < 0 ? end : end.mid(lineEnd + 1));
}

QString DiagnosticsController::reportLogTitle() const
{
    if (!_report || _report->logName.isEmpty())
        return {};
    // Measured in UTF-8 bytes, as the file will hold them: a Cyrillic letter is one QChar but two
    // bytes.
    QString title =
        _report->logName + QStringLiteral(", ") + sizeText(_report->logText.toUtf8().size());
    if (_report->logCut)
        title += QStringLiteral(" (последние 2 МБ)");
    return title;
}

// For changes of the flag alone. Where _report changes too, the flag is set directly and one
// reportChanged covers both.
void DiagnosticsController::setReportBusy(bool busy)
{
    if (_reportBusy == busy)
        return;
    _reportBusy = busy;
    emit reportChanged();
}

void DiagnosticsController::showNotice(const QString &text)
{
    _notice = text;
    emit noticeChanged();
    // Starting a running timer restarts it, so a second notice gets its full four seconds and is
    // not cleared by the first one's timeout.
    _noticeTimer.start();
}

void DiagnosticsController::prepareReport()
{
    startDetached(readReport(), QStringLiteral("диагностика для поддержки"));
}

void DiagnosticsController::sendReport()
{
    startDetached(deliverReport(), QStringLiteral("диагностика для поддержки"));
}

void DiagnosticsController::dropReport()
{
    // A report being read or delivered cannot be dropped; deliverReport() clears it itself on
    // success.
    if (_reportBusy || !_report)
        return;
    _report.reset();
    emit reportChanged();
}

QCoro::Task<> DiagnosticsController::readReport()
{
    if (_loading || _reportBusy)
        co_return;
    QPointer<DiagnosticsController> self(this);
    setReportBusy(true);
    _report.reset();
    // The worker gets its own copies of the text, the log path and the time, so it does not touch
    // the controller, which may be changed or destroyed meanwhile.
    auto work = [text = diagnosticsText(_rows), log = AppLog::path(),
                 now = QDateTime::currentDateTime()] {
        return DiagnosticsReport::build(text, log, now);
    };
    DiagnosticsReport report = co_await QtConcurrent::run(std::move(work));
    if (!self)
        co_return;
    AppLog::info(tag, QStringLiteral("диагностика для поддержки собрана: журнал %1 байт")
                          .arg(report.logText.toUtf8().size()));
    // The report and the flag both change before the signal, so a view reacting to it finds the
    // report ready and no longer busy.
    _report = std::move(report);
    _reportBusy = false;
    emit reportChanged();
}

QCoro::Task<> DiagnosticsController::deliverReport()
{
    if (!_report || _reportBusy || !reportSender())
        co_return;
    QPointer<DiagnosticsController> self(this);
    setReportBusy(true);
    // A copy, because the worker and the last log line need the report even if the controller is
    // gone by then.
    const DiagnosticsReport report = *_report;
    // Carries the worker's outcome as plain data. Empty paths mean failure, since a successful
    // write names at least the diagnostics file; failure is the text for the notice, reason the
    // detail for the log.
    struct Written
    {
        QStringList paths;
        QString failure;
        QString reason;
    };
    auto work = [report, folder = TempCopies::folder()]() -> Written {
        try {
            return {report.write(folder), {}, {}};
        } catch (const AppException &error) {
            return {{}, error.message(), describeCurrentException()};
        } catch (...) {
            return {{},
                    QStringLiteral("Не удалось подготовить диагностику"),
                    describeCurrentException()};
        }
    };
    const Written written = co_await QtConcurrent::run(std::move(work));
    if (written.paths.isEmpty()) {
        AppLog::warn(tag, QStringLiteral("диагностика не записана: %1").arg(written.reason));
        if (self) {
            self->setReportBusy(false);
            self->showNotice(written.failure);
        }
        co_return;
    }
    // The outbox owns the files from here: they go once delivered or withdrawn.
    bool stored = true;
    try {
        co_await reportSender()(written.paths);
    } catch (...) {
        stored = false;
        AppLog::warn(tag, QStringLiteral("диагностика не передана в очередь: %1")
                              .arg(describeCurrentException()));
    }
    if (!stored) {
        // Done before looking at self, so the files are released even when the controller is gone.
        // _report stays set, so the user can send again without preparing it anew.
        for (const QString &path : written.paths)
            TempCopies::release(path);
        if (self) {
            self->setReportBusy(false);
            self->showNotice(QStringLiteral("Не удалось отправить диагностику"));
        }
        co_return;
    }
    AppLog::info(tag, QStringLiteral("диагностика передана в очередь: %1 файла, журнал %2 байт")
                          .arg(written.paths.size())
                          .arg(report.logText.toUtf8().size()));
    if (!self)
        co_return;
    // Cleared only now that the files are handed over; the failing exits above keep the report for
    // another try.
    _report.reset();
    _reportBusy = false;
    emit reportChanged();
    showNotice(QStringLiteral("Диагностика отправлена в чат поддержки"));
    emit reportSent();
}

QVariantList DiagnosticsController::rowsForView() const
{
    QVariantList list;
    for (const DiagnosticRow &row : _rows)
        list.append(QVariantMap{{QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), row.value}});
    return list;
}

void DiagnosticsController::collect()
{
    if (_started)
        return;
    // Set before the task starts and not reset afterwards, so one controller gathers once, and
    // fresh facts need a new controller.
    _started = true;
    startDetached(gather(), QStringLiteral("диагностика"));
}

QCoro::Task<> DiagnosticsController::gather()
{
    QPointer<DiagnosticsController> self(this);
    DiagnosticFacts facts;
    // Without a container the terminal and pairing facts stay unset, and the rest is still
    // gathered.
    if (AppContainer *container = AppContainer::instance()) {
        TerminalConfig &config = container->get<TerminalConfig>();
        facts.terminalDirectory = config.directory();
        // An unreadable file counts as none, as it does for signing in.
        std::optional<TerminalFile> terminal;
        try {
            terminal = co_await config.read(true);
        } catch (...) {
        }
        if (!self)
            co_return;
        // Just the presence of a token is recorded: a missing and an empty one both give false,
        // and the token itself does not enter the facts.
        if (terminal)
            facts.terminalFile = DiagnosticFacts::TerminalFileFacts{
                terminal->terminalCode, terminal->token && !terminal->token->isEmpty()};
        std::optional<PairingFile> pairing;
        // Has its own try, so a failed pairing read does not lose the terminal facts already held.
        try {
            pairing = co_await config.readPairing();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (pairing)
            facts.pairingCode = pairing->code;
    }
    facts.agentStatus = co_await agent::meshAgentStatus();
    if (!self)
        co_return;
    // Asked after the waits, so it tells who is signed in when the rows are built, not when
    // collect() was called.
    if (sessionSource())
        facts.session = sessionSource()();
    _signedIn = facts.session.has_value();
    facts.fullVersion = AppConfig::fullVersion();
    facts.serverUrl = AppConfig::serverUrl();
    facts.hostName = QSysInfo::machineHostName();
    facts.osDescription = platform::describeOperatingSystem(platform::systemVersionText());
    facts.lastError = Diagnostics::lastError();
    facts.logPath = AppLog::path();
    facts.time = AppLog::timestamp(std::chrono::system_clock::now());
    facts.proxy = proxyText(facts.serverUrl);
    facts.clockCheck = clockCheckText(Diagnostics::clockOffsetSeconds());
    facts.captureShortcut = Diagnostics::captureShortcut();
    _rows = diagnosticRows(facts);
    // Changed before the signal, because loading, rows and canSend all notify through rowsChanged.
    _loading = false;
    emit rowsChanged();
}

void DiagnosticsController::copy()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(diagnosticsText(_rows));
    showNotice(QStringLiteral("Скопировано — вставьте в чат с поддержкой"));
}

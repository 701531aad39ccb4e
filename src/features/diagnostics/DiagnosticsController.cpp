#include "features/diagnostics/DiagnosticsController.h"

#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/diagnostics/Diagnostics.h"
#include "platform/AgentStatus.h"
#include "platform/OsVersion.h"
#include "platform/TerminalConfig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSysInfo>

namespace {

DiagnosticsController::SessionSource &sessionSource()
{
    static DiagnosticsController::SessionSource source;
    return source;
}

QString proxyText(const QString &serverUrl)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(serverUrl)));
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
    _started = true;
    startDetached(gather(), QStringLiteral("диагностика"));
}

QCoro::Task<> DiagnosticsController::gather()
{
    QPointer<DiagnosticsController> self(this);
    DiagnosticFacts facts;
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
        if (terminal)
            facts.terminalFile = DiagnosticFacts::TerminalFileFacts{
                terminal->terminalCode, terminal->token && !terminal->token->isEmpty()};
        std::optional<PairingFile> pairing;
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
    if (sessionSource())
        facts.session = sessionSource()();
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
    _loading = false;
    emit rowsChanged();
}

void DiagnosticsController::copy()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(diagnosticsText(_rows));
    _notice = QStringLiteral("Скопировано — вставьте в чат с поддержкой");
    emit noticeChanged();
    _noticeTimer.start();
}

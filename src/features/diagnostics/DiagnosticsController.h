#pragma once

#include "features/diagnostics/DiagnosticRows.h"
#include "features/diagnostics/DiagnosticsReport.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

/// Feeds the diagnostics screen: collects the rows once, in the background, copies them as plain
/// text for the chat with support, or sends them with the newest part of the log, masked, as one
/// message to support.
class DiagnosticsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY rowsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    /// A terminal is signed in, so there is a chat to send the diagnostics to.
    Q_PROPERTY(bool canSend READ canSend NOTIFY rowsChanged)
    /// The report is being read, or written and handed to the outbox.
    Q_PROPERTY(bool reportBusy READ reportBusy NOTIFY reportChanged)
    /// What will go, for the cashier to look at before "Отправить": both texts, masked.
    Q_PROPERTY(QString reportDiagnostics READ reportDiagnostics NOTIFY reportChanged)
    Q_PROPERTY(QString reportLog READ reportLog NOTIFY reportChanged)
    /// "help-user.log, 1,3 МБ (последние 2 МБ)"; empty without a log.
    Q_PROPERTY(QString reportLogTitle READ reportLogTitle NOTIFY reportChanged)

public:
    using SessionSource = std::function<std::optional<DiagnosticFacts::SessionFacts>()>;
    /// Sends one message holding `files` to support through the outbox; returns once it is
    /// stored, not when it is delivered.
    using ReportSender = std::function<QCoro::Task<>(QStringList files)>;
    /// The preview shows at most this many characters of the log's end: the file carries it all.
    static constexpr qsizetype logPreviewLength = 64 * 1024;

    static constexpr std::chrono::seconds noticeDuration{4};

    explicit DiagnosticsController(QObject *parent = nullptr);

    /// Where the signed-in terminal's facts come from; none while nobody is signed in. Set once by
    /// the application's composition.
    static void setSessionSource(SessionSource source);
    static void setReportSender(ReportSender sender);

    bool loading() const { return _loading; }
    const QList<DiagnosticRow> &rows() const { return _rows; }
    QVariantList rowsForView() const;
    QString notice() const { return _notice; }
    bool canSend() const;
    bool reportBusy() const { return _reportBusy; }
    QString reportDiagnostics() const { return _report ? _report->diagnosticsText : QString(); }
    QString reportLog() const;
    QString reportLogTitle() const;

    /// Gathers the facts and builds the rows; later calls do nothing.
    Q_INVOKABLE void collect();
    /// Puts the rows on the clipboard as text and shows the notice.
    Q_INVOKABLE void copy();
    /// Reads what "Отправить диагностику в поддержку" would send, for the confirmation.
    Q_INVOKABLE void prepareReport();
    /// "Отправить": the prepared report goes to support as one message.
    Q_INVOKABLE void sendReport();
    /// "Отмена": the prepared report is dropped.
    Q_INVOKABLE void dropReport();

    /// The steps as tasks (tests await them).
    QCoro::Task<> readReport();
    QCoro::Task<> deliverReport();

signals:
    void rowsChanged();
    void noticeChanged();
    void reportChanged();
    /// The report is in the outbox; it goes like any message.
    void reportSent();

private:
    QCoro::Task<> gather();
    void showNotice(const QString &text);
    void setReportBusy(bool busy);

    QList<DiagnosticRow> _rows;
    QString _notice;
    QTimer _noticeTimer;
    bool _loading = true;
    bool _started = false;
    bool _signedIn = false;
    bool _reportBusy = false;
    std::optional<DiagnosticsReport> _report;
};

#pragma once

#include "features/diagnostics/DiagnosticRows.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

/// Feeds the diagnostics screen: collects the rows once, in the background, and copies them as
/// plain text for the chat with support.
class DiagnosticsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY rowsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    using SessionSource = std::function<std::optional<DiagnosticFacts::SessionFacts>()>;

    static constexpr std::chrono::seconds noticeDuration{4};

    explicit DiagnosticsController(QObject *parent = nullptr);

    /// Where the signed-in terminal's facts come from; none while nobody is signed in. Set once by
    /// the application's composition.
    static void setSessionSource(SessionSource source);

    bool loading() const { return _loading; }
    const QList<DiagnosticRow> &rows() const { return _rows; }
    QVariantList rowsForView() const;
    QString notice() const { return _notice; }

    /// Gathers the facts and builds the rows; later calls do nothing.
    Q_INVOKABLE void collect();
    /// Puts the rows on the clipboard as text and shows the notice.
    Q_INVOKABLE void copy();

signals:
    void rowsChanged();
    void noticeChanged();

private:
    QCoro::Task<> gather();

    QList<DiagnosticRow> _rows;
    QString _notice;
    QTimer _noticeTimer;
    bool _loading = true;
    bool _started = false;
};

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

/// Tells when what a screen waits for is built and when it first reaches the glass, for the
/// start-up figures and for support. Attached to the screen's item: each new value of `shows`
/// (empty, false and null show nothing yet) is one build, however many of its parts changed in
/// that turn of the event loop; the first frame swapped after it is its frame. `builtNote` and
/// `drawnNote`, when set, go to the log as they happen; with `once` only the first build counts.
class FrameProbe : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached to a screen: FrameProbe.shows")
    QML_ATTACHED(FrameProbe)

    Q_PROPERTY(QVariant shows READ shows WRITE setShows NOTIFY showsChanged)
    Q_PROPERTY(bool once READ once WRITE setOnce NOTIFY settingsChanged)
    Q_PROPERTY(QString builtNote READ builtNote WRITE setBuiltNote NOTIFY settingsChanged)
    Q_PROPERTY(QString drawnNote READ drawnNote WRITE setDrawnNote NOTIFY settingsChanged)

public:
    explicit FrameProbe(QObject *attachee);
    static FrameProbe *qmlAttachedProperties(QObject *attachee);

    QVariant shows() const { return _shows; }
    void setShows(const QVariant &shows);
    Q_SIGNAL void showsChanged();

    bool once() const { return _once; }
    void setOnce(bool once);
    QString builtNote() const { return _builtNote; }
    void setBuiltNote(const QString &note);
    QString drawnNote() const { return _drawnNote; }
    void setDrawnNote(const QString &note);
    Q_SIGNAL void settingsChanged();

    /// A build was noted; its frame follows.
    Q_SIGNAL void built();
    /// The first frame after a build was swapped.
    Q_SIGNAL void drawn();

private:
    void noteBuild();
    void watchWindow();
    void frameSwapped();

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _frame;
    QVariant _shows;
    QString _builtNote;
    QString _drawnNote;
    bool _once = false;
    bool _done = false;
    /// A build waits for its frame.
    bool _armed = false;
    /// A build was noted in this turn of the event loop.
    bool _notedThisTurn = false;
};

#include "platform/FrameProbe.h"

#include "core/AppLog.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool showsNothing(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::Bool)
        return !value.toBool();
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

} // namespace

FrameProbe::FrameProbe(QObject *attachee)
    : QObject(attachee)
    , _item(qobject_cast<QQuickItem *>(attachee))
{
    if (_item)
        connect(_item, &QQuickItem::windowChanged, this, &FrameProbe::watchWindow);
}

FrameProbe *FrameProbe::qmlAttachedProperties(QObject *attachee)
{
    return new FrameProbe(attachee);
}

void FrameProbe::setShows(const QVariant &shows)
{
    if (shows == _shows)
        return;
    _shows = shows;
    emit showsChanged();
    if (!showsNothing(_shows))
        noteBuild();
}

void FrameProbe::setOnce(bool once)
{
    if (once == _once)
        return;
    _once = once;
    emit settingsChanged();
}

void FrameProbe::setBuiltNote(const QString &note)
{
    if (note == _builtNote)
        return;
    _builtNote = note;
    emit settingsChanged();
}

void FrameProbe::setDrawnNote(const QString &note)
{
    if (note == _drawnNote)
        return;
    _drawnNote = note;
    emit settingsChanged();
}

void FrameProbe::noteBuild()
{
    if (_once && (_done || _armed))
        return;
    _armed = true;
    watchWindow();
    if (_notedThisTurn)
        return;
    // One change of state may reach the screen as several properties, one after the other.
    _notedThisTurn = true;
    QTimer::singleShot(0, this, [this] { _notedThisTurn = false; });
    if (!_builtNote.isEmpty())
        AppLog::info(QStringLiteral("ui"), _builtNote);
    emit built();
}

void FrameProbe::watchWindow()
{
    QQuickWindow *window = _item ? _item->window() : nullptr;
    if (window != _window) {
        QObject::disconnect(_frame);
        _window = window;
        if (_window) {
            // With the threaded render loop it comes from the render thread and is taken here on
            // this object's thread; with the others it comes here directly, as the frame is
            // swapped.
            _frame = connect(_window, &QQuickWindow::frameSwapped, this, &FrameProbe::frameSwapped);
        }
    }
    // A build that changed nothing on the glass still gets its frame.
    if (_armed && _window)
        _window->update();
}

void FrameProbe::frameSwapped()
{
    if (!_armed)
        return;
    _armed = false;
    if (_once)
        _done = true;
    if (!_drawnNote.isEmpty())
        AppLog::info(QStringLiteral("ui"), _drawnNote);
    emit drawn();
}

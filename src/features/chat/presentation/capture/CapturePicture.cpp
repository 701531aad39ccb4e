/*
 * Shows a picture owned by a CaptureEditor, stretched over the whole item. A new editor, a new
 * screen index or the editor's own screen change only schedules a repaint; paint() then asks the
 * editor for the picture again.
 */
#include "features/chat/presentation/capture/CapturePicture.h"

#include "features/chat/presentation/capture/CaptureEditor.h"

#include <QPainter>

CapturePicture::CapturePicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Opaque painting promises that paint() covers every pixel, hence the black fill when there is
    // no editor.
    setOpaquePainting(true);
    setAntialiasing(false);
}

void CapturePicture::setEditor(CaptureEditor *editor)
{
    if (_editor == editor)
        return;
    // Without this, a replaced editor would go on triggering repaints here.
    disconnect(_follow);
    _editor = editor;
    if (_editor)
        _follow = connect(_editor, &CaptureEditor::screenChanged, this, [this] { update(); });
    emit editorChanged();
    update();
}

void CapturePicture::setScreen(int screen)
{
    if (_screen == screen)
        return;
    _screen = screen;
    emit screenChanged();
    update();
}

void CapturePicture::paint(QPainter *painter)
{
    const QRectF target(0, 0, width(), height());
    if (!_editor) {
        painter->fillRect(target, Qt::black);
        return;
    }
    const QImage &picture = _editor->picture(_screen < 0 ? _editor->currentScreen() : _screen);
    // Smoothed when shrunk, so that small text stays legible for the cashier to judge.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, picture);
}

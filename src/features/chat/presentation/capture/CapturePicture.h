#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CaptureEditor;
Q_MOC_INCLUDE("features/chat/presentation/capture/CaptureEditor.h")

/// Draws one grabbed screen of a capture, scaled to the item's size. The picture stays in the
/// editor's memory; nothing is handed to an image cache or written anywhere to show it.
class CapturePicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CaptureEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// The screen to draw; -1 (the default) follows the editor's current one.
    Q_PROPERTY(int screen READ screen WRITE setScreen NOTIFY screenChanged)

public:
    explicit CapturePicture(QQuickItem *parent = nullptr);

    CaptureEditor *editor() const { return _editor; }
    void setEditor(CaptureEditor *editor);
    int screen() const { return _screen; }
    void setScreen(int screen);

    void paint(QPainter *painter) override;

signals:
    void editorChanged();
    void screenChanged();

private:
    QPointer<CaptureEditor> _editor;
    QMetaObject::Connection _follow;
    int _screen = -1;
};

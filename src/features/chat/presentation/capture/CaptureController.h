#pragma once

#include "features/chat/presentation/capture/CaptureEditor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>

/// A picture of the register's screen for support, from start to the composer: the client's own
/// windows leave the screen, every screen is grabbed, the window comes back with the editor
/// open, and the finished picture (marks burnt in, crop applied) is written where a pasted
/// screenshot is and handed to the composer. Started by the composer's camera button, the tray
/// menu and the system-wide shortcut (both through the desktop shell).
class CaptureController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// The editor while the cashier works on a capture; none otherwise.
    Q_PROPERTY(CaptureEditor *editor READ editor NOTIFY editorChanged)
    /// The screen is being grabbed, or the finished picture written.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit CaptureController(QObject *parent = nullptr);
    ~CaptureController() override;

    CaptureEditor *editor() const { return _editor; }
    bool busy() const { return _busy; }

    /// Starts a capture; ignored while one is under way (the window is brought up instead).
    Q_INVOKABLE void start();
    /// "Прикрепить": writes the finished picture and announces it with `attached`.
    Q_INVOKABLE void attach();
    /// "Отмена": the capture is thrown away.
    Q_INVOKABLE void cancel();

    /// The capture as a task (tests await it).
    QCoro::Task<> capture();
    /// Opens the editor on pictures already taken, searching them with `search`: the capture's
    /// last step.
    void open(ScreenPictures pictures, CaptureEditor::Search search);
    /// The attaching as a task (tests await it).
    QCoro::Task<> finish();

signals:
    void editorChanged();
    void busyChanged();
    /// The finished picture is on disk, ready for the composer.
    void attached(const QUrl &file);
    /// Nothing came of it; `message` tells the cashier why.
    void failed(const QString &message);

private:
    void setBusy(bool busy);
    void closeEditor();

    QPointer<CaptureEditor> _editor;
    bool _busy = false;
    // When the capture was asked for (a picture opened directly: when the controller was made).
    std::chrono::steady_clock::time_point _requested = std::chrono::steady_clock::now();
};

#pragma once

#include <QQuickView>

/// The one top-level window, "Kestrava Help", 1024 × 720. It stays invisible until its first frame
/// has been drawn, so the cashier never sees an empty white window.
class MainWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit MainWindow(QQmlEngine *engine);

    void showAfterFirstFrame();

    static constexpr const char *title = "Kestrava Help";
};

#pragma once

#include "app/AppMain.h"

#include <QQuickView>

/// The one main window, "Kestrava Help", 1024 × 720. It stays invisible until its first frame has
/// been drawn, so the cashier never sees an empty white window. A native host may take it into a
/// window of its own (`embedding`); the host then shows it at its first frame.
class MainWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit MainWindow(QQmlEngine *engine, WindowEmbedding embedding = nullptr);

    void showAfterFirstFrame();

    static constexpr const char *title = "Kestrava Help";

private:
    bool _embedded = false;
};

#include "app/MainWindow.h"

#include <QGuiApplication>

MainWindow::MainWindow(QQmlEngine *engine, WindowEmbedding embedding)
    : QQuickView(engine, nullptr)
{
    setTitle(QString::fromLatin1(title));
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(1024, 720);
    setMinimumSize(QSize(1024, 720));
    setColor(Qt::white);
    if (embedding) {
        embedding(this);
        _embedded = true;
    }
}

void MainWindow::showAfterFirstFrame()
{
    // A window cannot render before it is mapped, so it is mapped fully transparent and turned
    // opaque once the first frame has been swapped.
    const QString platform = QGuiApplication::platformName();
    // A host that holds the window hides its own until then.
    const bool canFade = !_embedded && platform != QLatin1String("offscreen") &&
                         platform != QLatin1String("minimal");
    if (!canFade) {
        show();
        return;
    }
    setOpacity(0.0);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        this, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            disconnect(*connection);
            setOpacity(1.0);
        },
        Qt::QueuedConnection);
    show();
}

// The baseline of the start-up and memory figures: a bare Qt Quick window of the client's size
// with one line of text, nothing else. Prints the wall-clock time of its first frame in
// milliseconds since the epoch and stays open until killed.
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Rectangle { anchors.fill: parent; color: \"white\"\n"
                      "    Text { anchors.centerIn: parent; text: \"Kestrava\" } }",
                      QUrl());
    QQuickWindow window;
    window.setTitle(QStringLiteral("bare"));
    window.resize(1024, 720);
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [] {
            std::printf("frame %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    window.show();
    return app.exec();
}

#pragma once

#include "app/RootController.h"
#include "core/AppContainer.h"
#include "support/ClientRig.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

/// The real root view over the real services, in an offscreen window of the main window's size.
/// Tests add their own ways of finding items on top.
struct RootScreen
{
    explicit RootScreen(const QUrl &apiBase)
        : rig(apiBase, 0.025)
        , root(rig.container)
    {
        AppContainer::setInstance(&rig.container);
        RootController::setInstance(&root);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1024, 720);
        view->setColor(Qt::white);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/HelpdeskApp.qml")));
        view->show();
    }
    ~RootScreen()
    {
        view.reset();
        AppContainer::setInstance(nullptr);
    }

    void clickItem(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }
    /// Saved for a person to look at when KESTRAVA_SCREENSHOTS names a folder.
    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KESTRAVA_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(100);
        QDir().mkpath(folder);
        view->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    ClientRig rig;
    RootController root;
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
};

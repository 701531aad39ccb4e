#include "app/AppMain.h"

#include "app/AfterFirstScreen.h"
#include "app/GuardedApplication.h"
#include "app/Heartbeat.h"
#include "app/HomeScreen.h"
#include "app/MainWindow.h"
#include "app/RootController.h"
#include "app/Services.h"
#include "core/AppConfig.h"
#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/HeapRelease.h"
#include "core/NetworkProxy.h"
#include "core/Tasks.h"
#include "core/TrustGate.h"
#include "platform/DesktopShell.h"
#include "platform/OsInfo.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QThreadPool>
#include <QtConcurrentRun>
#include <exception>

namespace {

void routeUncaughtErrors()
{
    // Coroutines started through startDetached log their own escapes, and the application object
    // catches what escapes an event handler or a slot; this is the last line for anything thrown
    // outside an event's delivery (before the event loop runs, or on another thread).
    std::set_terminate([] {
        AppLog::error(QStringLiteral("uncaught"), std::current_exception()
                                                      ? describeCurrentException()
                                                      : QStringLiteral("terminate"));
        std::abort();
    });
}

// Each start-up step handles its own failures; this is the net below them, so that one broken
// step is logged and the rest of start-up still runs.
template <typename Step> void runStep(const char *name, Step &&step)
{
    try {
        step();
    } catch (...) {
        AppLog::error(QStringLiteral("start"),
                      QStringLiteral("шаг «%1» не удался: %2")
                          .arg(QLatin1String(name), describeCurrentException()));
    }
}

/// "Segoe UI" where it is installed, else the first of the usual Linux families that is; Qt takes
/// the first available family of the list when it loads a font, so none is looked up here.
QFont uiFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
    return font;
}

} // namespace

int appMain(int argc, char *argv[], WindowEmbedding embedding)
{
    // Before any thread exists: the allocator's settings for a program that stays resident.
    HeapRelease::tuneAllocator();
    // 1. The toolkit comes first: nothing may touch the engine before it.
    GuardedApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // One copy per user: a second start brings the running copy's window up and leaves before it
    // opens the log or the store.
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim();
    if (!instance)
        return 0;

    // Reading the system's fonts (fontconfig) is the longest wait before the first text is laid
    // out: a worker fills the font database while the window and its screens are built.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    // 2–4. Log, toolkit errors, uncaught errors.
    QStringList logFolders{platform::programDataDirectory()};
    if (const auto local = platform::localAppDataDirectory())
        logFolders << *local;
    AppLog::init(platform::osVersionText(), logFolders);
    AppLog::routeToolkitErrors();
    routeUncaughtErrors();

    // Every connection (API, storage upload, realtime) goes through the system's proxy, if any.
    useSystemProxySettings();

    // 5. Trusted roots.
    // Reading the bundled roots is the slowest step of start-up: it runs beside the window's
    // construction, and connections wait for it (TrustGate).
    AppLog::info(QStringLiteral("start"), QStringLiteral("корни сертификатов…"));
    TrustGate::holdUntil(QtConcurrent::run([] {
        runStep("корни сертификатов", Services::addTrustedRoots);
        AppLog::info(QStringLiteral("start"), QStringLiteral("корни сертификатов добавлены"));
    }));

    // 6. Version from the executable.
    try {
        AppConfig::setFromProductVersion(platform::executableProductVersion());
    } catch (const std::exception &e) {
        AppLog::warn(QStringLiteral("start"),
                     QStringLiteral("версия не прочитана: %1").arg(QString::fromUtf8(e.what())));
    }

    // 7.
    AppLog::info(QStringLiteral("start"),
                 QStringLiteral("версия %1, сервер %2, каталог кассы %3")
                     .arg(AppConfig::versionWithBuild(), AppConfig::serverUrl(),
                          Services::terminalDirectory().value_or(QStringLiteral("нет"))));

    // 8. Window and tray. Started with the session (the autostart entry), the window waits in the
    // tray, so the tray must be there before the window is shown or not. Otherwise the tray and
    // notifications come once the first screen is drawn (below); the window's own options and
    // its close button are set up now.
    const bool startHidden = app.arguments().contains(QStringLiteral("--hidden"));
    AppLog::info(QStringLiteral("start"), QStringLiteral("окно и трей…"));
    bool trayLater = false;
    if (startHidden)
        runStep("окно и трей", Services::initDesktopShell);
    else
        runStep("окно", [&] { trayLater = DesktopShell::instance().initWindowHandling(); });

    // 9. The root view inside the service container.
    AppLog::info(QStringLiteral("start"), QStringLiteral("запуск интерфейса"));
    QApplication::setFont(uiFont());
    AppContainer container;
    AppContainer::setInstance(&container);
    Services::registerAll(container);
    RootController root(container);
    RootController::setInstance(&root);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    MainWindow window(&engine, embedding);
    window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/HelpdeskApp.qml")));
    DesktopShell &shell = DesktopShell::instance();
    shell.attachWindow(&window);
    QObject::connect(instance.get(), &SingleInstance::showRequested, &shell, &DesktopShell::show);
    runStep("клавиши снимка экрана", Services::grabCaptureShortcut);
    // When each home screen first reaches the glass, the first one included (it may have been
    // chosen before the window existed): what start-up figures and support read.
    QMetaObject::Connection nextFrame;
    const auto logNextFrame = [&] {
        QObject::disconnect(nextFrame);
        nextFrame = QObject::connect(
            &window, &QQuickWindow::frameSwapped, &root,
            [&root] {
                AppLog::info(QStringLiteral("ui"),
                             QStringLiteral("кадр экрана: %1")
                                 .arg(HomeScreen::screenName(root.homeScreen())));
                // Building a screen leaves garbage behind (compiled bindings, the first pages of
                // the feed, parsed answers): give it back once the screen has settled.
                HeapRelease::releaseSoon();
            },
            Qt::SingleShotConnection);
    };
    QObject::connect(&root, &RootController::homeScreenChanged, &window, logNextFrame);
    logNextFrame();
    // The tray's menu is a widget with its style, and the notification service is asked over the
    // session bus: neither is needed to draw the first screen. A second after the window was
    // shown at the latest, should the splash stay up that long.
    std::unique_ptr<AfterFirstScreen> tray;
    if (trayLater) {
        tray = std::make_unique<AfterFirstScreen>(&window, std::chrono::seconds(1), [&shell] {
            startDetached(shell.initTray(), QStringLiteral("трей и уведомления"));
        });
        const auto chosen = [&root, screen = tray.get()] {
            screen->screenChosen(root.homeScreen() != HomeScreen::Splash);
        };
        QObject::connect(&root, &RootController::homeScreenChanged, tray.get(), chosen);
        chosen();
    }
    // Started with the session: wait in the tray until the cashier or a support reply opens the
    // window. Without a tray nothing could open it, so it shows anyway.
    if (startHidden && shell.trayReady())
        AppLog::info(QStringLiteral("start"), QStringLiteral("окно ждёт в трее"));
    else
        window.showAfterFirstFrame();

    // 10.
    Heartbeat::start(&window);

    const int code = app.exec();
    container.dispose();
    return code;
}

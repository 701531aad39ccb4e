/*
 * Checks which screen the app opens for a given state, and how the start-up error page tries
 * again. The choice of screen is a plain function, tried row by row from a table. The error page
 * is loaded from the app's QML resources into a real window, with the app's own services behind it
 * through the shared RootController. A retry is seen from outside, as the container making the
 * session flow anew.
 */
#include "app/HomeScreen.h"
#include "app/RootController.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "features/auth/SessionFlow.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using Status = AuthController::Status;
using Variant = AuthController::Variant;

// Test data columns pass through Qt's metatype system, which these declarations make the two enums
// known to.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Variant)

namespace {

// Searches the whole tree below `root`, not only its direct children, and gives null when nothing
// has that object name and type, so callers check the result before use. T is QObject for things
// that are not drawn, such as a timer.
template <typename T = QQuickItem> T *findByName(QObject *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

class RootViewTest : public QObject
{
    Q_OBJECT

private slots:
    // The first five columns are the arguments of HomeScreen::choose in their order, the last is
    // the screen it must give. The rows fix an order of precedence: a required update wins over
    // everything tried with it, a retry wins over a pending pairing, and a pending pairing wins
    // over the splash.
    void homeScreenTable_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<Status>("status");
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("retrying");
        QTest::addColumn<bool>("pairingPending");
        QTest::addColumn<int>("screen");

        QTest::newRow("update beats loading") << true << Status::Loading << Variant::None << false
                                              << false << int(HomeScreen::UpdateRequired);
        QTest::newRow("update beats failure") << true << Status::Failed << Variant::None << false
                                              << false << int(HomeScreen::UpdateRequired);
        QTest::newRow("update beats chat") << true << Status::Ready << Variant::SignedIn << false
                                           << false << int(HomeScreen::UpdateRequired);
        QTest::newRow("update beats a pairing on its way")
            << true << Status::Loading << Variant::None << false << true
            << int(HomeScreen::UpdateRequired);
        QTest::newRow("loading") << false << Status::Loading << Variant::None << false << false
                                 << int(HomeScreen::Splash);
        // An Unpaired value left from before does not count while loading: the splash stays. The
        // same value with status Ready, further down, gives the pairing screen.
        QTest::newRow("loading with an older value")
            << false << Status::Loading << Variant::Unpaired << false << false
            << int(HomeScreen::Splash);
        QTest::newRow("loading, bound for pairing") << false << Status::Loading << Variant::None
                                                    << false << true << int(HomeScreen::Pairing);
        QTest::newRow("retry after failure keeps the error page")
            << false << Status::Loading << Variant::None << true << false
            << int(HomeScreen::StartupError);
        // With both flags set the error page has to stay. Without `retrying`, the row for a
        // pending pairing above leads to the pairing screen.
        QTest::newRow("retry after failure keeps it, even bound for pairing")
            << false << Status::Loading << Variant::None << true << true
            << int(HomeScreen::StartupError);
        QTest::newRow("failed") << false << Status::Failed << Variant::None << false << false
                                << int(HomeScreen::StartupError);
        QTest::newRow("unpaired") << false << Status::Ready << Variant::Unpaired << false << false
                                  << int(HomeScreen::Pairing);
        QTest::newRow("disabled") << false << Status::Ready << Variant::Disabled << false << false
                                  << int(HomeScreen::Disabled);
        QTest::newRow("signed in") << false << Status::Ready << Variant::SignedIn << false << false
                                   << int(HomeScreen::Chat);
    }
    void homeScreenTable()
    {
        QFETCH(bool, update);
        QFETCH(Status, status);
        QFETCH(Variant, variant);
        QFETCH(bool, retrying);
        QFETCH(bool, pairingPending);
        QFETCH(int, screen);
        QCOMPARE(int(HomeScreen::choose(update, status, variant, retrying, pairingPending)),
                 screen);
    }

    void startupErrorRetriesOnItsOwnAndOnDemand()
    {
        AppContainer container;
        Services::registerAll(container);
        RootController root(container);
        // Set before the page is loaded, so that what the page asks of the shared controller
        // reaches this container.
        RootController::setInstance(&root);
        int recreations = 0;
        // Each retry starts the session over: its flow is made anew (the controller with it).
        connect(&container, &AppContainer::recreated, this, [&](const QByteArray &name) {
            // The signal names whichever service was made again, so other classes are left out and
            // one retry counts as one.
            if (name == SessionFlow::staticMetaObject.className())
                ++recreations;
        });

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 600);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/StartupError.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        // The click below is aimed at a place in the window, so the window has to be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QObject *timer = findByName<QObject>(view.rootObject(), "retryTimer");
        QVERIFY(timer);
        QCOMPARE(timer->property("interval").toInt(), 15000);
        QVERIFY(timer->property("running").toBool());
        QVERIFY(timer->property("repeat").toBool());

        auto *button = findByName(view.rootObject(), "retryButton");
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Повторить"));
        // mapToScene turns the button's own centre into window coordinates, which mouseClick
        // expects, so the click lands on it wherever the layout put it.
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          button->mapToScene(button->boundingRect().center()).toPoint());
        // Compared at once, without a waiting macro: the retry has to happen within the click
        // itself. The timer, at 15 seconds, is too slow to add to the count here.
        QCOMPARE(recreations, 1);
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          button->mapToScene(button->boundingRect().center()).toPoint());
        QCOMPARE(recreations, 2);
        // Pressing the button neither stops the page's one timer nor adds another.
        QVERIFY(timer->property("running").toBool());
        QCOMPARE(view.rootObject()->findChildren<QObject *>("retryTimer").size(), 1);

        // Its own ticks retry too (shortened here so the test does not wait 15 seconds).
        timer->setProperty("interval", 50);
        // The two clicks brought the count to 2, so reaching 4 takes at least two ticks. A single
        // tick would not show that the timer goes on after a retry.
        QTRY_VERIFY_WITH_TIMEOUT(recreations >= 4, 2000);

        auto *text = findByName(view.rootObject(), "startupErrorText");
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Нет связи с сервером поддержки"));
    }
};

QTEST_MAIN(RootViewTest)
#include "tst_rootview.moc"

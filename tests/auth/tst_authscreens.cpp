/*
 * Drives the real root view against a test server and checks what the user sees outside normal
 * chatting: the pairing code, the disabled notice, a failed start, the update offer and the forced
 * update. Server behaviour is set through the desk's admin calls, a key is written with a
 * short-lived ClientRig, and a Screen built on the same API address then picks both up. Order
 * matters: keys, settings and faults that shape the start must be in place before the Screen
 * exists. Results arrive through the event loop, so most first checks of a new state poll with a
 * timeout and the plain compares follow them.
 */
#include "DeskFixture.h"
#include "app/RootController.h"
#include "core/AppConfig.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LocalServer.h"
#include "support/LogWatch.h"
#include "support/RootScreen.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// A value of another type gives an empty string, where get<std::string>() would throw. This covers
// a member missing from an admin answer too, because operator[] on a non-const Json adds it as
// null.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

/// The root view, with items found through the object tree (popups included).
struct Screen : RootScreen
{
    using RootScreen::RootScreen;

    // The search is recursive and goes by objectName. It returns null when nothing matches, and an
    // item that exists but is hidden still counts as found.
    QQuickItem *find(const QString &name) const
    {
        // From the window's content item, so popups (parented there) are found too.
        return view->contentItem()->findChild<QQuickItem *>(name);
    }
    // A missing item and an item with empty text both give an empty string, so comparing with ""
    // alone does not prove the item is there.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    /// Pages on the root navigator.
    int depth() const { return find(QStringLiteral("navigator"))->property("depth").toInt(); }
    // isVisible() is the effective state, so an item inside a hidden parent does not count as
    // shown. The negated form also passes when the item does not exist at all.
    bool shows(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        // On failure QVERIFY2 marks the test as failed and returns from click() only; the test
        // function that called it carries on with its next line.
        QVERIFY2(item, qPrintable(name));
        clickItem(item);
    }
};

// Leaves a key file where the next client will look for it. The token goes into the JSON
// unescaped, so it must hold no quotes or backslashes. The file is closed when the function
// returns, so the contents are on disk before a Screen is built.
void writeKey(ClientRig &rig, const QString &token)
{
    // QFile::open() does not create missing folders, and a rig that has never run may not have its
    // own yet.
    QDir().mkpath(rig.directory);
    QFile file(rig.terminalPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(R"({"terminal_code":"K-1","token":")") + token.toUtf8() + "\"}");
}

} // namespace

class AuthScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }
    // QtTest calls this before each test function, while initTestCase() runs once. The pairing
    // tests write no key themselves and rely on starting without one.
    void init() { forgetTerminal(); }

    void pairingScreenShowsTheCodeAndOpensDiagnostics()
    {
        DeskFixture desk;
        // Created before the screen, so that lines logged while the first page is being built are
        // counted too.
        LogWatch log;
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("pairingScreen"), 5000);
        // The page can be on show before its code has arrived, so the two are awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.root.auth()->code().isEmpty(), 5000);
        // Kept as a copy because the bind request further down needs the code after other pages
        // have been opened.
        const QString code = screen.root.auth()->code();
        QCOMPARE(screen.textOf("pairing-code"), code);
        QVERIFY(!screen.shows("pairingPending"));
        QCOMPARE(screen.textOf("pairingInstruction"),
                 "Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам.");
        QVERIFY(!screen.shows("pairingWarning"));
        QCOMPARE(screen.textOf("versionLabel"), "Версия " + AppConfig::fullVersion());
        // The frame line comes only after rendering, hence the polling. Once it is there the build
        // line must already be logged, and a count of exactly 1 shows that the page was not built
        // twice.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("INFO [ui] экран кода: кадр нарисован") == 1, 2000);
        QCOMPARE(log.count("INFO [ui] экран кода: строим"), 1);
        screen.shoot("pairing");

        screen.click("diagnosticsButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("diagnosticsScreen"), 2000);
        QCOMPARE(screen.depth(), 2);
        // The new page already counts in depth while its transition may still run. Going back
        // waits until the navigator is no longer busy.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.find("navigator")->property("busy").toBool(), 2000);
        QCOMPARE(screen.find("diagnosticsScreen")->property("title").toString(), "Диагностика");
        screen.click("backButton");
        QTRY_COMPARE_WITH_TIMEOUT(screen.depth(), 1, 2000);

        // Bound at the desk: the chat opens by itself, and pushed pages close.
        screen.click("diagnosticsButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("diagnosticsScreen"), 2000);
        // Diagnostics is open at this moment, so the depth is 2. With no further click the chat
        // has to appear and the depth has to fall back to 1.
        desk.admin("POST", "/admin/pairing-requests/" + code + "/bind");
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("chatScreen"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.depth(), 1, 2000);
    }

    // With no key the first state can only be Unpaired: the screen is up before the server has
    // taken the request, and only the code waits (the server may still hand out another one).
    void pairingScreenWaitsForItsRegisteredCode()
    {
        DeskFixture desk;
        // Holds back the first pairing answer for 400 ms. The checks down to the log count of 0
        // have to run inside that gap, while the page is up and the code is not.
        desk.admin("POST", "/admin/faults",
                   Json{{"method", "POST"}, {"path", "/pairing"}, {"delay_ms", 400}, {"count", 1}});
        LogWatch log;
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("pairingScreen"), 1000);
        QCOMPARE(screen.root.auth()->status(), AuthController::Status::Loading);
        QVERIFY(screen.shows("pairingPending"));
        QCOMPARE(screen.textOf("pairing-code"), "");
        QCOMPARE(screen.textOf("pairingInstruction"),
                 "Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам.");
        QVERIFY(!screen.shows("pairingWarning"));
        QVERIFY(!screen.shows("splash"));
        // Measured while the code is still pending and compared again once it is shown: the code's
        // arrival must not shift the layout.
        const qreal codeHeight = screen.find("pairing-code")->height();
        QVERIFY(codeHeight >= 72);
        // The build line belongs to the page with its code, so the waiting page has not logged it
        // yet.
        QCOMPARE(log.count("INFO [ui] экран кода: строим"), 0);

        QTRY_VERIFY_WITH_TIMEOUT(screen.root.auth()->status() == AuthController::Status::Ready,
                                 5000);
        // Reads the pairing the client saved on this computer, so the text on screen is checked
        // against the stored code and not just against the controller.
        const auto registered = await(screen.rig.config().readPairing());
        QVERIFY(registered);
        QTRY_COMPARE(screen.textOf("pairing-code"), registered->code);
        QVERIFY(!screen.shows("pairingPending"));
        QCOMPARE(screen.find("pairing-code")->height(), codeHeight);
        QTRY_VERIFY_WITH_TIMEOUT(log.count("INFO [ui] экран кода: кадр нарисован") == 1, 2000);
        QCOMPARE(log.count("INFO [ui] экран кода: строим"), 1);
        QCOMPARE(log.count("INFO [ui] экран: код привязки"), 1);
    }

    void pairingScreenWithBothWarnings()
    {
        DeskFixture desk;
        {
            // A key the server rejects, and a server that cannot take the new request.
            ClientRig setup(desk.apiUrl());
            // The inner scope ends the setup rig before the Screen starts its own client on the
            // same key file.
            writeKey(setup, "rejected-key");
        }
        // A count of 1000 outlasts the client's retries, so the failure holds until the test
        // deletes the fault itself.
        desk.admin(
            "POST", "/admin/faults",
            Json{{"method", "POST"}, {"path", "/pairing"}, {"status", 503}, {"count", 1000}});
        LogWatch log;
        Screen shown(desk.apiUrl());
        Screen *screen = &shown;
        QTRY_VERIFY_WITH_TIMEOUT(screen->shows("pairingWarning"), 5000);
        // The code and both flags came at once: one build.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("INFO [ui] экран кода: кадр нарисован") == 1, 2000);
        QCOMPARE(log.count("INFO [ui] экран кода: строим"), 1);
        QCOMPARE(screen->textOf("pairingWarning"), "Нет связи с сервером, пробуем снова");
        // The first sentence is what a rejected key adds; the rest is the instruction a register
        // without a key gets.
        QCOMPARE(screen->textOf("pairingInstruction"),
                 "Касса отвязана от терминала. Сообщите этот код в поддержку Kestrava. После "
                 "привязки чат откроется сам.");
        QVERIFY(!screen->textOf("pairing-code").isEmpty());
        // The rejected key is removed from disk, so the next start does not try it again.
        QVERIFY(!QFile::exists(screen->rig.terminalPath()));
        screen->shoot("pairing-warnings");

        // The screen on show follows the state: once the server takes the request, the warning
        // goes and the unbound wording stays.
        desk.admin("DELETE", "/admin/faults");
        // No click is needed here: the client's own retry has to get through and clear the
        // warning. The code is then compared with the controller's current one, since the server
        // may have handed out another.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->shows("pairingWarning"), 5000);
        QCOMPARE(screen->textOf("pairing-code"), screen->root.auth()->code());
        QVERIFY(screen->textOf("pairingInstruction").startsWith("Касса отвязана от терминала."));
    }

    void disabledScreenShowsTheServersMessage()
    {
        DeskFixture desk;
        // The answer carries the new terminal's id, needed to disable it, and the token that
        // serves as the client's key.
        Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 2"}});
        desk.admin("POST", "/admin/terminals/" + text(made["terminal"]["id"]) + "/disable",
                   Json{{"message", "Касса отключена за неуплату. Позвоните 8 800 000-00-00"}});
        {
            ClientRig setup(desk.apiUrl());
            writeKey(setup, text(made["token"]));
        }
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("disabledScreen"), 5000);
        // The server's wording is shown unchanged, including the phone number.
        QCOMPARE(screen.textOf("disabledMessage"),
                 "Касса отключена за неуплату. Позвоните 8 800 000-00-00");
        QCOMPARE(screen.textOf("versionLabel"), "Версия " + AppConfig::fullVersion());
        screen.shoot("disabled");
        screen.click("diagnosticsButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("diagnosticsScreen"), 2000);
    }

    // The server accepts the key but the chat history cannot be opened: the page says so, not
    // that the server is out of reach.
    void storeFailureIsNotCalledANetworkFailure()
    {
        DeskFixture desk;
        Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 3"}});
        {
            ClientRig setup(desk.apiUrl());
            writeKey(setup, text(made["token"]));
        }
        QTemporaryDir folder;
        // A plain file stands where the store's path expects a folder. Neither that folder nor
        // chat.sqlite inside it can then be created, whatever rights the test runs with.
        QFile blocker(folder.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        const QString path = folder.filePath("not-a-folder/chat.sqlite");
        Screen screen(desk.apiUrl());
        // Still before the first answer: the store is opened only once /me has answered.
        screen.rig.container.provide<ChatDatabase>(
            [path](AppContainer &) { return std::make_unique<ChatDatabase>(path); });
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("startupErrorText"), 10000);
        QCOMPARE(screen.textOf("startupErrorText"),
                 "Не удалось открыть историю чата на этом компьютере");
        QCOMPARE(screen.textOf("startupErrorReason"), "Причина: папка истории недоступна");
        QVERIFY(screen.shows("retryButton"));
        screen.shoot("store-failure");
    }

    void updateButtonAsksFirstAndReportsTheOutcome()
    {
        DeskFixture desk;
        desk.admin("PATCH", "/admin/settings", Json{{"app_update_version", "1.5.0"}});
        Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 3"}});
        {
            ClientRig setup(desk.apiUrl());
            writeKey(setup, text(made["token"]));
        }
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("chatScreen"), 5000);

        // The chat's side panel offers the update the server names; its outcome is the screen's
        // bottom notice.
        screen.click("appUpdateButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("appUpdateConfirm"), 2000);
        // Looked up as a QObject because a Qt Quick popup is not a QQuickItem, so find() would not
        // return it. The items inside the popup are found as usual.
        QObject *dialog = screen.view->contentItem()->findChild<QObject *>("appUpdateDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), "Обновить до версии 1.5.0?");

        // "Позже" sends nothing.
        screen.click("appUpdateLater");
        QTRY_VERIFY_WITH_TIMEOUT(!screen.shows("appUpdateConfirm"), 2000);
        // The server's own request log is asked, so a request sent without any visible effect
        // would be noticed too.
        QCOMPARE(desk.admin("GET", "/admin/requests?path=/api/v1/me/app-update").size(), 0u);

        screen.click("appUpdateButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("appUpdateConfirm"), 2000);
        screen.click("appUpdateConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(screen.textOf("notice"),
                                  "Обновление ставится — приложение закроется и откроется само",
                                  3000);
        // Once the outcome is shown the button must be usable again, not left in its waiting
        // state.
        QCOMPARE(screen.find("appUpdateButton")->property("busy").toBool(), false);
        // The dialog was opened twice and confirmed once, so exactly one request may have reached
        // the server.
        QCOMPARE(desk.admin("GET", "/admin/requests?path=/api/v1/me/app-update").size(), 1u);
    }

    // The server's versions and address on the update screens are text: an <img> in them once
    // made Qt fetch what it named.
    void serverWordsOnTheUpdateScreensAreText()
    {
        // Answers any request with an image and records it. If some text were rendered as markup,
        // the fetch would succeed and show up in requests().
        LocalServer images([](const LocalServer::Request &) {
            return LocalServer::answer(200, "GIF89a", "image/gif");
        });
        const std::string img = "<img src=\"" + images.url().toStdString() + "/x.gif\">";
        DeskFixture desk;
        desk.admin("PATCH", "/admin/settings", Json{{"app_update_version", "1.5.0" + img}});
        Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 4"}});
        {
            ClientRig setup(desk.apiUrl());
            writeKey(setup, text(made["token"]));
        }
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("chatScreen"), 5000);
        // Only has to exist: its format and text can be read without opening the tip.
        QQuickItem *tip = screen.find("appUpdateTipText");
        QVERIFY(tip);
        // Both halves matter: the format rules out markup, and the text compare shows that the tag
        // is kept as characters and not stripped.
        QCOMPARE(tip->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(tip->property("text").toString(),
                 QString::fromStdString("Установить обновление 1.5.0" + img));
        screen.click("appUpdateButton");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("appUpdateDialogTitle"), 2000);
        QCOMPARE(screen.find("appUpdateDialogTitle")->property("textFormat").toInt(),
                 int(Qt::PlainText));
        QCOMPARE(screen.textOf("appUpdateDialogTitle"),
                 QString::fromStdString("Обновить до версии 1.5.0" + img + "?"));
        screen.click("appUpdateLater");

        // The version floor and the address come with the refusal and the ping.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/ping"},
                        {"count", 10},
                        {"body", Json{{"data",
                                       {{"min_supported_client", "99.0.0 " + img},
                                        {"support_email", img + "kassa@kestrava.ru"}}}}
                                     .dump()}});
        // A second client starts while the first is still alive. The fault's count of 10 leaves
        // room for pings from both.
        Screen outdated(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(outdated.shows("updateRequiredScreen"), 5000);
        for (const char *name : {"updateRequiredText", "updateRequiredVersions"})
            QCOMPARE(outdated.find(name)->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(outdated.textOf("updateRequiredText")
                    .contains(QString::fromStdString(img + "kassa@kestrava.ru")));
        QVERIFY(outdated.textOf("updateRequiredVersions")
                    .contains(QString::fromStdString("99.0.0 " + img)));
        outdated.shoot("update-required-markup");
        // Checked last, so it covers both screens, the dialog and the forced update page.
        QCOMPARE(images.requests().size(), 0);
    }

    void updateRequiredBeatsEverything()
    {
        DeskFixture desk;
        // No key is written here, so the client would otherwise end on the pairing screen. The
        // version floor of 99.0.0 has to win over that.
        desk.admin("PATCH", "/admin/settings",
                   Json{{"min_version", "99.0.0"}, {"support_email", "kassa@kestrava.ru"}});
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows("updateRequiredScreen"), 5000);
        QCOMPARE(screen.textOf("updateRequiredText"),
                 "Эта версия больше не поддерживается. Обновление на кассе ставит поддержка — "
                 "напишите на kassa@kestrava.ru или позвоните, мы установим новую версию.");
        QCOMPARE(screen.textOf("updateRequiredVersions"),
                 "У вас " + AppConfig::fullVersion() + ", нужна 99.0.0 или новее");
        screen.shoot("update-required");
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(AuthScreensTest)
#include "tst_authscreens.moc"

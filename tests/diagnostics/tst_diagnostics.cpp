// Diagnostics: which rows show in which situation, the copied text, the clock check and how
// errors are described; then the real screen over the pairing screen against the desk.
#include "DeskFixture.h"
#include "app/RootController.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "core/AppLog.h"
#include "features/diagnostics/DiagnosticRows.h"
#include "features/diagnostics/Diagnostics.h"
#include "features/diagnostics/PlatformFailure.h"
#include "support/ClientRig.h"
#include "support/RootScreen.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimeZone>

namespace {

// The facts of a terminal with nothing special going on. Session, terminal file, pairing code,
// last error and clock check stay unset, and each test fills in those whose rows it is about.
DiagnosticFacts baseFacts()
{
    DiagnosticFacts facts;
    facts.fullVersion = QStringLiteral("1.4.2 (57)");
    facts.serverUrl = QStringLiteral("https://help.example");
    facts.hostName = QStringLiteral("KASSA-1");
    facts.osDescription = QStringLiteral("Windows 11 Pro · сборка 22631");
    facts.terminalDirectory = QStringLiteral("C:/ProgramData/Kestrava");
    facts.agentStatus = QStringLiteral("работает");
    facts.logPath = QStringLiteral("C:/ProgramData/Kestrava/logs/help-kassa.log");
    facts.time = QStringLiteral("2026-12-14T22:05:00.000000+03:00");
    facts.proxy = QStringLiteral("нет");
    return facts;
}

// The second value, the organisation, is left out on purpose: withSession() expects its row to
// stay, with a dash.
DiagnosticFacts::SessionFacts session()
{
    return {QStringLiteral("K-0100 · Касса у окна"), std::nullopt, QStringLiteral("1.5.0"),
            QStringLiteral("connected")};
}

// Keeps the order of the rows, so comparing the whole list checks their order and also that no
// other row has slipped in.
QStringList labels(const QList<DiagnosticRow> &rows)
{
    QStringList list;
    for (const DiagnosticRow &row : rows)
        list << row.label;
    return list;
}

QString valueOf(const QList<DiagnosticRow> &rows, const QString &label)
{
    for (const DiagnosticRow &row : rows) {
        if (row.label == label)
            return row.value;
    }
    // A marker instead of an empty string, so that a missing row differs from a row with an empty
    // value. The tables in pairingRows_data() use it to say that a row must not show.
    return QStringLiteral("<absent>");
}

/// Items of the view by name, through the visual tree (list delegates are not QObject children).
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // A parent is added before its children and siblings in child order, so find() returns the
    // first match from the top and findAll() lists the values in tree order.
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

/// The root view, with items found through the visual tree (list delegates included).
struct Screen : RootScreen
{
    using RootScreen::RootScreen;

    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(view->contentItem(), name, found);
        return found;
    }
    // Null when there is no such item yet, which lets the QTRY checks poll for an item to appear
    // or to go.
    QQuickItem *find(const QString &name) const
    {
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    /// The values shown once the rows have been collected.
    QStringList waitForRows()
    {
        // The QTRY macros leave the enclosing function with a bare return, which a function
        // returning a list does not allow, so they sit in a lambda without a result. After a
        // failure there the values are still read, but the test is already marked as failed.
        QStringList values;
        [&] {
            // First wait for the indicator to exist, then for it to hide. Checking only that it is
            // hidden would dereference null before the page is there.
            QTRY_VERIFY_WITH_TIMEOUT(find("diagnosticsLoading"), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!find("diagnosticsLoading")->isVisible(), 5000);
            // The stack takes no input while the page slides in.
            QTRY_VERIFY_WITH_TIMEOUT(!find("navigator")->property("busy").toBool(), 2000);
        }();
        for (QQuickItem *item : findAll("diagnosticsValue"))
            values << item->property("text").toString();
        return values;
    }
    /// Presses the copy button and answers the clipboard's text.
    QString copy()
    {
        QQuickItem *button = find("copyDiagnosticsButton");
        // Cleared first, so that text left by an earlier copy cannot pass for the result of this
        // click.
        QGuiApplication::clipboard()->clear();
        clickItem(button);
        return QGuiApplication::clipboard()->text();
    }
};

// A template because make_exception_ptr() copies the static type of its argument: through a base
// reference the derived part, such as an error's code and details, would be cut off.
template <typename E> QString describeThrown(const E &error)
{
    return Diagnostics::describe(std::make_exception_ptr(error));
}

} // namespace

class DiagnosticsTest : public QObject
{
    Q_OBJECT

private slots:
    // The log must be running before the later tests: sendsToSupportFromThePanel() writes to it
    // and dereferences its path.
    void initTestCase() { AppLog::init(); }

    void withoutSession()
    {
        DiagnosticFacts facts = baseFacts();
        // A key file without a session: the key row names the terminal while the server row still
        // says it is not paired, since the two come from different facts.
        facts.terminalFile = DiagnosticFacts::TerminalFileFacts{QStringLiteral("K-0100"), true};
        const QList<DiagnosticRow> rows = diagnosticRows(facts);
        // Twelve rows: organisation, connection, update, pairing code and clock are left out
        // altogether rather than shown empty.
        QCOMPARE(labels(rows), (QStringList{"Версия приложения", "Сервер", "Компьютер", "Система",
                                            "Терминал (сервер)", "Каталог кассы", "Ключ кассы",
                                            "Агент удалённой поддержки", "Последняя ошибка",
                                            "Журнал", "Время", "Прокси"}));
        QCOMPARE(valueOf(rows, "Терминал (сервер)"), "не привязан");
        QCOMPARE(valueOf(rows, "Ключ кассы"), "есть, терминал K-0100");
        QCOMPARE(valueOf(rows, "Последняя ошибка"), "нет");
    }

    void withSession()
    {
        DiagnosticFacts facts = baseFacts();
        facts.session = session();
        // A key file that does not tell its terminal code still counts as a key, with a dash in
        // place of the code.
        facts.terminalFile = DiagnosticFacts::TerminalFileFacts{std::nullopt, true};
        facts.lastError = QStringLiteral("Нет связи с сервером");
        // 420 seconds is over the one-minute limit, so a text comes back and adds the clock row at
        // the end. For a small difference there would be no text and no row.
        facts.clockCheck = clockCheckText(7 * 60);
        const QList<DiagnosticRow> rows = diagnosticRows(facts);
        QCOMPARE(
            labels(rows),
            (QStringList{"Версия приложения", "Сервер", "Компьютер", "Система", "Терминал (сервер)",
                         "Организация", "Каталог кассы", "Ключ кассы", "Агент удалённой поддержки",
                         "Связь с сервером", "Доступно обновление", "Последняя ошибка", "Журнал",
                         "Время", "Прокси", "Часы"}));
        QCOMPARE(valueOf(rows, "Организация"), "—");
        QCOMPARE(valueOf(rows, "Ключ кассы"), "есть, терминал —");
        QCOMPARE(valueOf(rows, "Связь с сервером"), "connected");
        QCOMPARE(valueOf(rows, "Часы"), "Часы кассы расходятся с сервером на 7 мин");
    }

    void pairingRows_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<bool>("keyStored");
        QTest::addColumn<bool>("pairingFile");
        QTest::addColumn<QString>("key");  // row 8
        QTest::addColumn<QString>("code"); // row 9
        QTest::newRow("waiting for pairing") << true << false << true << "нет — касса ждёт привязки"
                                             << "0042";
        // Once a key is stored the pairing code is hidden, even though its file is still there.
        QTest::newRow("key stored: no code") << true << true << true << "есть, терминал K-7"
                                             << "<absent>";
        QTest::newRow("nothing yet") << true << false << false << "нет — касса ждёт привязки"
                                     << "<absent>";
        // Without a terminal folder the key row goes, but the pairing code does not depend on the
        // folder and still shows.
        QTest::newRow("no terminal folder on this platform") << false << false << true << "<absent>"
                                                             << "0042";
    }

    void pairingRows()
    {
        QFETCH(bool, directory);
        QFETCH(bool, keyStored);
        QFETCH(bool, pairingFile);
        QFETCH(QString, key);
        QFETCH(QString, code);
        DiagnosticFacts facts = baseFacts();
        // baseFacts() sets a folder, so this case has to take it away.
        if (!directory)
            facts.terminalDirectory.reset();
        if (keyStored)
            facts.terminalFile = DiagnosticFacts::TerminalFileFacts{QStringLiteral("K-7"), true};
        if (pairingFile)
            facts.pairingCode = QStringLiteral("0042");
        const QList<DiagnosticRow> rows = diagnosticRows(facts);
        QCOMPARE(valueOf(rows, "Ключ кассы"), key);
        QCOMPARE(valueOf(rows, "Код привязки"), code);
        // Unlike the key row, the folder row stays and explains itself.
        if (!directory)
            QCOMPARE(valueOf(rows, "Каталог кассы"), "не используется на этой платформе");
    }

    void copiedTextStartsWithVersionThenServer()
    {
        const QString text = diagnosticsText(diagnosticRows(baseFacts()));
        QVERIFY(text.startsWith("Версия приложения: 1.4.2 (57)\nСервер: https://help.example\n"));
        QVERIFY(!text.endsWith('\n'));
        // One line break between rows and none after the last: n rows give n - 1. A line break
        // inside a value would spoil the count as well.
        QCOMPARE(text.count('\n'), diagnosticRows(baseFacts()).size() - 1);
    }

    void clockCheck_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<int>("receivedAfterSeconds");
        QTest::addColumn<QString>("text");
        const QByteArray date = "Mon, 14 Dec 2026 22:05:00 GMT";
        // A positive number means the till received the answer later by its own clock than the
        // server says it was sent, so the till is fast. The text gives only the size of the
        // difference, not its direction.
        QTest::newRow("7 minutes fast")
            << date << 7 * 60 << "Часы кассы расходятся с сервером на 7 мин";
        // 430 seconds is still 7 minutes: the odd 10 seconds do not show.
        QTest::newRow("7 minutes slow")
            << date << -7 * 60 - 10 << "Часы кассы расходятся с сервером на 7 мин";
        QTest::newRow("within a minute") << date << 59 << "";
        // The limit itself is still accepted; a warning needs more than 60 seconds.
        QTest::newRow("exactly a minute") << date << 60 << "";
        // 600 seconds would be reported if the date could be read. With an unreadable one there is
        // nothing to compare, so there is no text.
        QTest::newRow("unreadable date") << QByteArray("yesterday") << 600 << "";
    }

    void clockCheck()
    {
        QFETCH(QByteArray, date);
        QFETCH(int, receivedAfterSeconds);
        QFETCH(QString, text);
        // The offset is static and outlives a row of the table. Without the reset, a row whose
        // date cannot be read could be judged by the offset of an earlier one.
        Diagnostics::reset();
        // The same moment as in the table's date header, so the seconds added below are exactly
        // the offset under test.
        const QDateTime server(QDate(2026, 12, 14), QTime(22, 5), QTimeZone::utc());
        Diagnostics::noteServerDate(date, server.addSecs(receivedAfterSeconds));
        // No text and an empty text are treated alike here, which lets the table write "" for no
        // warning.
        QCOMPARE(clockCheckText(Diagnostics::clockOffsetSeconds()).value_or(QString()), text);
    }

    void describe()
    {
        // With no code, request id or details, the message stands alone, without separators.
        QCOMPARE(describeThrown(AppException(AppErrorKind::network, "Нет связи с сервером")),
                 "Нет связи с сервером");
        // Details are written without quotes, in the order given here, after the code and the
        // request id.
        nlohmann::ordered_json details = {{"field", "body"}, {"max", 4000}};
        QCOMPARE(describeThrown(AppException(AppErrorKind::validation, "Слишком длинное сообщение",
                                             QStringLiteral("too_long"), QStringLiteral("req_7"),
                                             details)),
                 "Слишком длинное сообщение · код: too_long · запрос: req_7 · детали: {field: "
                 "body, max: 4000}");
        // The parts of a platform failure that are unset are skipped; the next check has all
        // three, separated by spaces.
        QCOMPARE(describeThrown(PlatformFailure("clipboard_empty", std::nullopt, std::nullopt)),
                 "Платформа: clipboard_empty");
        QCOMPARE(describeThrown(
                     PlatformFailure("E42", QStringLiteral("нет доступа"), QStringLiteral("C:/x"))),
                 "Платформа: E42 нет доступа C:/x");
        // An exception of a foreign type is shown with its type name before its message.
        QCOMPARE(describeThrown(std::runtime_error("boom")), "std::runtime_error: boom");
    }

    void recordKeepsTheLastError()
    {
        Diagnostics::reset();
        QVERIFY(!Diagnostics::lastError());
        Diagnostics::record(std::make_exception_ptr(std::runtime_error("first")));
        Diagnostics::record(std::make_exception_ptr(AppException(AppErrorKind::network, "второй")));
        // Only the latest error is kept, as its description, so the first one is gone.
        QCOMPARE(Diagnostics::lastError().value_or(QString()), "второй");
    }

    void screenFromPairingShowsCodeAndCopies()
    {
        Diagnostics::reset();
        // The pairing screen is expected below, so a terminal left by an earlier test must not be
        // picked up.
        forgetTerminal();
        // Declared before the screen, so it is destroyed after it and the client does not outlive
        // its server.
        DeskFixture desk;
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(
            screen.find("pairingScreen") && screen.find("pairingScreen")->isVisible(), 5000);
        // The screen comes up while its code is still being registered.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.root.auth()->code().isEmpty(), 5000);
        // Read before leaving the pairing screen, to compare with both the rows and the copied
        // text.
        const QString code = screen.root.auth()->code();
        screen.clickItem(screen.find("diagnosticsButton"));
        const QStringList values = screen.waitForRows();
        QVERIFY(values.contains("не привязан"));
        QVERIFY(values.contains("нет — касса ждёт привязки"));
        QVERIFY2(values.contains(code), qPrintable(values.join(" | ")));
        // The value can be selected with the mouse but not edited.
        QVERIFY(screen.find("diagnosticsValue")->property("readOnly").toBool());
        QVERIFY(screen.find("diagnosticsValue")->property("selectByMouse").toBool());

        const QString copied = screen.copy();
        QVERIFY2(copied.startsWith("Версия приложения: " + AppConfig::fullVersion() +
                                   "\nСервер: " + AppConfig::serverUrl() + "\n"),
                 qPrintable(copied));
        // The line breaks on both sides make this match a whole line, not part of another value.
        QVERIFY(copied.contains("\nТерминал (сервер): не привязан\n"));
        QVERIFY(copied.contains("\nКод привязки: " + code + "\n"));
        // Rows that need a session must not reach the clipboard either.
        QVERIFY(!copied.contains("Организация"));
        QVERIFY(!copied.contains("Связь с сервером"));
        QTRY_VERIFY(screen.find("diagnosticsNotice")->isVisible());
        // The notice item itself has no text to compare; it is read from the first item found
        // inside it.
        QCOMPARE(screen.find("diagnosticsNotice")
                     ->findChild<QQuickItem *>()
                     ->property("text")
                     .toString(),
                 "Скопировано — вставьте в чат с поддержкой");
        screen.shoot("diagnostics-pairing");
    }

    void screenFromChatShowsTheTerminal()
    {
        Diagnostics::reset();
        forgetTerminal();
        DeskFixture desk;
        auto made = desk.admin("POST", "/admin/terminals",
                               {{"name", "Касса у окна"}, {"organization", "Ромашка"}});
        const QString token = QString::fromStdString(made["token"].get<std::string>());
        const QString folder = QDir::home().filePath("ProgramData/Kestrava");
        QDir().mkpath(folder);
        QFile key(folder + "/terminal.json");
        QVERIFY(key.open(QIODevice::WriteOnly));
        // The raw string ends with the opening quote of the token, and the last piece closes the
        // quote and the object: {"terminal_code":"K-0100","token":"…"}.
        key.write(QByteArray(R"({"terminal_code":"K-0100","token":")") + token.toUtf8() + "\"}");
        // Closing flushes the file, which has to be complete before the screen below starts and
        // looks for a key.
        key.close();
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("chatScreen"), 5000);
        // The side panel's button belongs to the chat; the navigator is what it calls.
        QQmlComponent opener(&screen.engine);
        opener.setData("import QtQml\nimport Kestrava.Help\n"
                       "QtObject { Component.onCompleted: AppNavigator.openDiagnostics() }",
                       QUrl());
        // Creating the object runs its onCompleted handler, and that call opens the page. A null
        // result means the snippet did not load, and errorString() tells why.
        std::unique_ptr<QObject> opened(opener.create());
        QVERIFY2(opened, qPrintable(opener.errorString()));
        const QStringList values = screen.waitForRows();
        QVERIFY2(values.contains("есть, терминал K-0100"), qPrintable(values.join(" | ")));
        const QString copied = screen.copy();
        // The server's name for the terminal is not fixed here, only that the row exists and does
        // not say it is unpaired.
        QVERIFY2(copied.contains("\nТерминал (сервер): ") &&
                     !copied.contains("Терминал (сервер): не привязан"),
                 qPrintable(copied));
        QVERIFY(copied.contains("\nОрганизация: "));
        QVERIFY(!copied.contains("Код привязки"));
        screen.shoot("diagnostics-chat");
    }

    // From the side panel: the confirmation shows what will go, masked; "Отправить" puts one
    // message with both files into the outbox, the desk gets it, and the chat comes back.
    void sendsToSupportFromThePanel()
    {
        Diagnostics::reset();
        forgetTerminal();
        DeskFixture desk;
        auto made = desk.admin("POST", "/admin/terminals", {{"name", "Касса у окна"}});
        const QString token = QString::fromStdString(made["token"].get<std::string>());
        const QString terminal = QString::fromStdString(made["terminal"]["id"].get<std::string>());
        const QString folder = QDir::home().filePath("ProgramData/Kestrava");
        QDir().mkpath(folder);
        QFile key(folder + "/terminal.json");
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(QByteArray(R"({"terminal_code":"K-0100","token":")") + token.toUtf8() + "\"}");
        key.close();
        // Written before the report is opened, so that the log shown for confirmation has a token
        // to mask.
        AppLog::info("test", "Authorization: Bearer SEKRET-0a1b2c3d");
        Screen screen(desk.apiUrl());
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("chatScreen"), 5000);
        // Clicks made while the navigator is still moving would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.find("navigator")->property("busy").toBool(), 2000);
        screen.clickItem(screen.find("panelSendDiagnostics"));

        // The confirmation is a popup: its items, not the popup, are in the scene.
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("confirmReportButton") &&
                                     screen.find("confirmReportButton")->isVisible(),
                                 5000);
        // The button can be visible before it is enabled, and a click in between would send
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(screen.find("confirmReportButton")->isEnabled(), 5000);
        const QString shown = screen.find("reportDiagnostics")->property("text").toString();
        QVERIFY2(shown.startsWith("Версия приложения: "), qPrintable(shown));
        const QString log = screen.find("reportLog")->property("text").toString();
        // Both checks are needed: this one shows that the line reached the report and was masked,
        // the next that the token is nowhere else in it.
        QVERIFY(log.contains("Authorization: Bearer ***"));
        QVERIFY(!log.contains("SEKRET"));
        QVERIFY(screen.find("reportLogTitle")
                    ->property("text")
                    .toString()
                    .startsWith("Журнал: " + QFileInfo(*AppLog::path()).fileName()));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.find("navigator")->property("busy").toBool(), 2000);
        screen.shoot("diagnostics-confirmation");

        screen.clickItem(screen.find("confirmReportButton"));
        QStringList names;
        // The lambda is called anew on each retry and asks the desk again, because the message
        // passes through the outbox and arrives some time after the click.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each try lists the attachments from the start. Without clearing, one file seen
                // in two tries would count as two.
                names.clear();
                for (const auto &message :
                     desk.admin("GET", "/admin/terminals/" + terminal + "/messages")) {
                    for (const auto &file : message["attachments"])
                        names << QString::fromStdString(file["name"].get<std::string>());
                }
                return names.size() == 2;
            }(),
            10000);
        // The order matters: the diagnostics text is attached first and the log second, under its
        // own file name.
        QVERIFY2(names.first().startsWith("diagnostics-") && names.first().endsWith(".txt"),
                 qPrintable(names.join(", ")));
        QCOMPARE(names.last(), QFileInfo(*AppLog::path()).fileName());
        // Back on the chat, where the message shows in the feed.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.find("diagnosticsScreen"), 5000);
    }
};

// Builds a GUI application, which the clipboard and the Qt Quick view need; a guiless main would
// not do here.
QTEST_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"

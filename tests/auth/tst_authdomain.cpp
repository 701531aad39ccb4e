/*
 * Checks the pairing and sign-in building blocks by value: random request data, the JSON sent and
 * received, state comparison, descriptions and version comparison. Values are built in place and
 * compared at once, so no server takes part. A slot whose name ends in `_data` fills a table, and
 * Qt Test runs the slot of the same name once for each row. The tests share no state, so they can
 * run singly or in any order.
 */
#include "core/AppConfig.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/data/PairingGenerator.h"
#include "features/auth/domain/AuthState.h"
#include "features/auth/domain/Session.h"
#include "features/update/VersionGate.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Json = nlohmann::ordered_json;

class AuthDomainTest : public QObject
{
    Q_OBJECT

private slots:
    // The pattern admits only lower-case version 4 UUIDs without braces: the fixed `4` is the
    // version digit and `[89ab]` the variant digit. Braces or capitals in an install id would fail
    // here.
    void randomValuesHaveTheirShape()
    {
        PairingGenerator generator;
        const QRegularExpression uuid(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        // 64 hex digits stand for 32 bytes.
        const QRegularExpression hex("^[0-9a-f]{64}$");
        const QRegularExpression code("^[0-9]{4}$");
        QSet<QString> ids;
        for (int i = 0; i < 500; ++i) {
            const PairingFile file = generator.fresh();
            QVERIFY2(uuid.match(file.installId).hasMatch(), qPrintable(file.installId));
            QVERIFY(hex.match(file.secret).hasMatch());
            QVERIFY2(code.match(file.code).hasMatch(), qPrintable(file.code));
            ids.insert(file.installId);
        }
        // A set drops duplicates, so a size below 500 means that some install id came up twice.
        QCOMPARE(ids.size(), 500);
    }

    void codesKeepLeadingZeros_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("text");
        // Codes are text padded on the left to four digits: 42 becomes "0042". Treating them as
        // numbers anywhere would lose the zeros.
        QTest::newRow("zero") << 0u << "0000";
        QTest::newRow("two digits") << 42u << "0042";
        QTest::newRow("largest") << 9999u << "9999";
    }
    void codesKeepLeadingZeros()
    {
        QFETCH(quint32, value);
        QFETCH(QString, text);
        QCOMPARE(PairingGenerator::formatCode(value), text);
    }

    void codesCoverTheirWholeRange()
    {
        // A seeded source, so the run is repeatable: 40 000 draws reach the low codes too.
        QRandomGenerator seeded(20240501);
        // The generator is handed the address of `seeded`, which is declared first and so outlives
        // it.
        PairingGenerator generator(&seeded);
        bool belowHundred = false;
        // "00" starts the codes 0000 to 0099, one in a hundred of the range, so an even source
        // gives about 400 hits in 40 000 draws. A range that began at 1000 would give none. The
        // loop ends at the first hit.
        for (int i = 0; i < 40000 && !belowHundred; ++i)
            belowHundred = generator.code().startsWith(QLatin1String("00"));
        QVERIFY(belowHundred);
    }

    void pairingBodyNamesThisPlatform()
    {
        const Json body = AuthRepository::pairingBody(PairingFile{"id", "sec", "0042"});
        QStringList keys;
        // `ordered_json` keeps insertion order, so the comparison below pins the order of the keys
        // as well as their names.
        for (const auto &[key, value] : body.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"install_id", "secret", "code", "computer_name", "os",
                                    "app_version"}));
        QCOMPARE(QString::fromStdString(body["app_version"].get<std::string>()),
                 AppConfig::versionWithBuild());
        // Only the leading platform word and its space are pinned; what follows depends on the
        // machine running the test.
        const QString os = QString::fromStdString(body["os"].get<std::string>());
#ifdef Q_OS_WIN
        QVERIFY2(os.startsWith("windows "), qPrintable(os));
#else
        QVERIFY2(os.startsWith("linux "), qPrintable(os));
#endif
    }

    // In rows with `ok` false the columns after it are fillers: the test returns before comparing
    // them.
    void sessionFromMe_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("realtimePath");
        QTest::addColumn<bool>("hours");

        QTest::newRow("full") << QByteArray(R"({"terminal":{"id":"t-1","code":"K-7","name":"Касса"},
            "organization":{"name":"Ромашка"},"settings":{"offhours_notice":"ночь",
            "support_hours":{"from":"09:00","to":"21:00"}},"realtime":{"key":"rk","path":"/app"},
            "app_update":{"version":"1.5.0"}})")
                              << true << "t-1"
                              << "K-7 · Касса"
                              << "/app" << true;
        // With no terminal, code and name are empty, which leaves just the separator in the label.
        // The realtime path falls back to "/ws".
        QTest::newRow("top-level id, defaults") << QByteArray(R"({"id":"t-2"})") << true << "t-2"
                                                << " · "
                                                << "/ws" << false;
        // A null id counts as absent, yet the code and name are still taken from the same terminal
        // object.
        QTest::newRow("terminal id null falls back to the top-level id")
            << QByteArray(R"({"id":"t-3","terminal":{"id":null,"code":"K-3","name":"Касса"}})")
            << true << "t-3"
            << "K-3 · Касса"
            << "/ws" << false;
        // 300 letters become 254 plus the ellipsis, 255 characters in all. The limit applies to
        // the name alone, since the whole label here is longer by "K-4 · ".
        QTest::newRow("a long terminal name is cut")
            << QByteArray(R"({"id":"t-4","terminal":{"code":"K-4","name":")" +
                          QByteArray(300, 'x') + R"("}})")
            << true << "t-4"
            << "K-4 · " + QString(254, u'x') + QChar(0x2026) << "/ws" << false;
        // Unlike a long name, a long id is refused, not cut: 201 characters fail the whole
        // decoding.
        QTest::newRow("an id longer than any id")
            << QByteArray(R"({"id":")" + QByteArray(201, 'x') + R"("})") << false << ""
            << ""
            << "" << false;
        QTest::newRow("data not an object") << QByteArray(R"([1])") << false << ""
                                            << ""
                                            << "" << false;
        // A number is an error and is not turned into the text "17".
        QTest::newRow("id not text") << QByteArray(R"({"terminal":{"id":17}})") << false << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("no id at all") << QByteArray(R"({"terminal":{}})") << false << ""
                                      << ""
                                      << "" << false;
        // An object that lacks one end of the range fails the whole session, while the next row
        // shows that a value of another type just means no support hours.
        QTest::newRow("support hours without to")
            << QByteArray(R"({"id":"t","settings":{"support_hours":{"from":"09:00"}}})") << false
            << ""
            << ""
            << "" << false;
        QTest::newRow("support hours not an object is none")
            << QByteArray(R"({"id":"t","settings":{"support_hours":"all day"}})") << true << "t"
            << " · "
            << "/ws" << false;
    }
    void sessionFromMe()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, realtimePath);
        QFETCH(bool, hours);
        // Parsed outside the exception check, so a typing mistake in a row's JSON shows up as a
        // parse error and cannot pass for the expected DecodingError.
        const Json json = Json::parse(data.toStdString());
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(DecodingError, Session::fromMe(json));
            return;
        }
        const Session session = Session::fromMe(json);
        QCOMPARE(session.id, id);
        QCOMPARE(session.terminalLabel(), label);
        QCOMPARE(session.realtimePath, realtimePath);
        QCOMPARE(session.supportHours.has_value(), hours);
    }

    // The notice and the terminal name may change without making a different session, while a new
    // realtime path does make one. The hashes must agree whenever the sessions are equal, or
    // hashed containers would miss entries.
    void sessionEqualityUsesIdentityFieldsOnly()
    {
        Session a;
        a.id = "t";
        a.realtimeKey = "k";
        Session b = a;
        b.offhoursNotice = "другой текст";
        b.terminalName = "другое имя";
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.realtimePath = "/other";
        QVERIFY(!(a == b));
    }

    // `Unpaired` compares by its values. `SignedIn` and `Disabled` compare by the particular
    // object that `with` made: two calls with the same argument differ, while copies of one result
    // are equal.
    void statesCompareAsTheirKind()
    {
        QVERIFY(AuthState(Unpaired{"0042", true, false}) ==
                AuthState(Unpaired{"0042", true, false}));
        QVERIFY(!(AuthState(Unpaired{"0042", true, false}) ==
                  AuthState(Unpaired{"0042", false, false})));
        Session session;
        session.id = "t";
        QVERIFY(!(AuthState(SignedIn::with(session)) == AuthState(SignedIn::with(session))));
        const auto signedIn = SignedIn::with(session);
        QVERIFY(AuthState(signedIn) == AuthState(signedIn));
        QVERIFY(!(AuthState(Disabled::with("x")) == AuthState(Disabled::with("x"))));
    }

    // The flow tests look for these same words in the log after "состояние: ", so a change of
    // wording here has to be made there too.
    void descriptions()
    {
        Session session;
        session.terminalCode = "K-7";
        QCOMPARE(describe(SignedIn::with(session)), "в чате, терминал K-7");
        QCOMPARE(describe(Disabled::with("долг")), "касса отключена: долг");
        QCOMPARE(describe(Unpaired{"0042", false, false}), "ждём привязку, код 0042");
        QCOMPARE(describe(Unpaired{"0042", true, true}),
                 "ждём привязку, код 0042, сервер недоступен, прежний ключ отвергнут");
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("outdated");
        // As numbers 2 is below 10, so the client is outdated; compared as text, "1.4.2" would
        // come after "1.4.10".
        QTest::newRow("numbers, not text") << "1.4.2"
                                           << "1.4.10" << true;
        QTest::newRow("build part ignored, equal is fine") << "1.4.2+99"
                                                           << "1.4.2" << false;
        QTest::newRow("missing component is 0") << "1.4"
                                                << "1.4.0" << false;
        QTest::newRow("fourth component ignored") << "2.0.0.1"
                                                  << "2.0.0.5" << false;
        // The third part "1-beta" is not a number and counts as 0, so 1.5.0 is compared with 1.5.1
        // and the client is outdated.
        QTest::newRow("non-numeric part is 0") << "1.5.1-beta"
                                               << "1.5.1" << true;
        QTest::newRow("newer major") << "2.0.0"
                                     << "1.9.9" << false;
        QTest::newRow("older minor") << "1.3.9"
                                     << "1.4.0" << true;
        QTest::newRow("blanks trimmed") << " 1 . 4 . 2"
                                        << "1.4.2" << false;
        // With no minimum given, no update is demanded.
        QTest::newRow("empty minimum") << "1.0.0"
                                       << "" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, current);
        QFETCH(QString, minimum);
        QFETCH(bool, outdated);
        QCOMPARE(isOutdated(current, minimum), outdated);
    }
};

// Creates a QCoreApplication only, so the test needs no display. The .moc file is included below
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(AuthDomainTest)
#include "tst_authdomain.moc"

// The pure rules behind the attachment tiles, the off-hours notice and the composer's draft: size
// and length texts, the name proposed for saving, which server addresses may be fetched, when the
// desk is working, and the draft's stored form.
#include "features/chat/presentation/ComposerDraft.h"
#include "features/chat/presentation/attachments/AttachmentTexts.h"
#include "features/chat/presentation/panel/SupportHoursRule.h"

#include <QTest>

using Hours = std::optional<Session::SupportHours>;

// Table-driven checks of static functions that take plain values and return plain values, so no
// chat screen, store or server is set up. Qt Test pairs each slot with the one of the same name
// ending in _data: that one fills a table, and the slot then runs once per row, fetching its
// inputs and the expected value by column name. The slots share no state and can run in any order.
// Two of them lean on another rule: the working-time check turns its clock text into minutes with
// the parser tested just before it, and the round trip feeds the draft encoder's output to the
// decoder.
class ChatTilesTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix an order of precedence: deleted status first, then failed, then an id starting
    // with "local:", and only after those the attachment's own kind. Reordering the checks in
    // tileKind shows up here, because the first two rows carry a local id together with a stronger
    // status.
    void tileKinds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deleted beats everything") << "local:1"
                                                  << "image"
                                                  << "deleted"
                                                  << "deleted";
        QTest::newRow("failed beats local") << "local:1"
                                            << "video"
                                            << "failed"
                                            << "failed";
        QTest::newRow("local upload") << "local:1"
                                      << "image"
                                      << "uploading"
                                      << "local";
        // A finished upload still has its local id, so it stays a local tile: the id decides here,
        // not the uploaded status.
        QTest::newRow("local, uploaded, not sent") << "local:1"
                                                   << "document"
                                                   << "uploaded"
                                                   << "local";
        QTest::newRow("server picture") << "att_1"
                                        << "image"
                                        << "ready"
                                        << "image";
        QTest::newRow("server video") << "att_1"
                                      << "video"
                                      << "ready"
                                      << "video";
        QTest::newRow("document") << "att_1"
                                  << "document"
                                  << "ready"
                                  << "document";
        // A kind other than image or video falls back to the document tile, so a kind this client
        // doesn't know still gets one.
        QTest::newRow("unknown kind") << "att_1"
                                      << "archive"
                                      << "ready"
                                      << "document";
    }
    void tileKinds()
    {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QCOMPARE(AttachmentTexts::tileKind(id, kind, status), expected);
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Kilobyte sizes have a floor of 1: 0 bytes, and 300 bytes (about 0.29), would otherwise
        // round to 0.
        QTest::newRow("empty file") << qint64(0) << "1 КБ";
        QTest::newRow("a few bytes") << qint64(300) << "1 КБ";
        QTest::newRow("half rounds up") << qint64(1536) << "2 КБ";
        QTest::newRow("below half") << qint64(2047) << "2 КБ";
        // The unit is picked from the byte count before rounding. 1048575 / 1024 is 1023.999,
        // which rounds to 1024 but keeps the smaller unit; one byte more switches to megabytes
        // with one decimal.
        QTest::newRow("just below a mebibyte") << qint64(1048575) << "1024 КБ";
        QTest::newRow("one mebibyte") << qint64(1048576) << "1.0 МБ";
        QTest::newRow("two and a half") << qint64(2621440) << "2.5 МБ";
        QTest::newRow("a large video") << qint64(524288000) << "500.0 МБ";
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(AttachmentTexts::sizeText(bytes), expected);
    }

    void lengths_data()
    {
        QTest::addColumn<std::optional<qint64>>("seconds");
        QTest::addColumn<QString>("expected");
        // An absent length and a length of zero are different inputs: the first gives a word, the
        // second a clock text.
        QTest::newRow("unknown") << std::optional<qint64>() << "видео";
        QTest::newRow("zero") << std::optional<qint64>(0) << "00:00";
        QTest::newRow("five seconds") << std::optional<qint64>(5) << "00:05";
        QTest::newRow("minute and a quarter") << std::optional<qint64>(75) << "01:15";
        // Minutes are not carried into hours: 3600 / 60 gives 60, with 0 seconds left.
        QTest::newRow("an hour stays in minutes") << std::optional<qint64>(3600) << "60:00";
    }
    void lengths()
    {
        QFETCH(std::optional<qint64>, seconds);
        QFETCH(QString, expected);
        QCOMPARE(AttachmentTexts::lengthText(seconds), expected);
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "чек 15.pdf"
                               << "чек 15.pdf";
        // Both slash styles count as separators whatever the platform, and only the part after the
        // last one is kept.
        QTest::newRow("unix path") << "../../etc/passwd"
                                   << "passwd";
        QTest::newRow("windows path") << "C:\\Users\\a\\отчёт.xlsx"
                                      << "отчёт.xlsx";
        QTest::newRow("forbidden characters") << "a<b>c:d\"e|f?g*h.txt"
                                              << "abcdefgh.txt";
        QTest::newRow("control characters") << QString("a\nb\tc\x01.png") << "abc.png";
        QTest::newRow("right-to-left override hiding an executable")
            << QString::fromUtf16(u"счёт\u202Egpj.exe") << QStringLiteral("счётgpj.exe");
        QTest::newRow("every bidirectional control")
            << QString::fromUtf16(
                   u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069.png")
            << QStringLiteral("abcdefgh.png");
        QTest::newRow("zero-width and other invisible marks")
            << QString::fromUtf16(u"ак\u200Bт\u200E\u200F\u2060\uFEFF.pdf")
            << QStringLiteral("акт.pdf");
        // Nothing is left after the separator, so the fallback name is used. The same happens to
        // ".." and to an empty name.
        QTest::newRow("only a separator") << "dir/"
                                          << "файл";
        QTest::newRow("dots") << ".."
                              << "файл";
        QTest::newRow("empty") << ""
                               << "файл";
        QTest::newRow("trailing dots and spaces") << "акт.pdf. ."
                                                  << "акт.pdf";
        QTest::newRow("device name") << "CON"
                                     << "_CON";
        // Windows reserves device names even when an extension follows, so the part before the
        // first dot is what matters, in any letter case. Com1.tar.gz is prefixed for that reason,
        // while console.txt is not, since the match must cover the whole part.
        QTest::newRow("device name with a type") << "nul.txt"
                                                 << "_nul.txt";
        QTest::newRow("numbered device, two types") << "Com1.tar.gz"
                                                    << "_Com1.tar.gz";
        QTest::newRow("device name inside a word") << "console.txt"
                                                   << "console.txt";
        // The name is shortened but its type survives: 236 letters plus the 4 bytes of ".pdf" make
        // 240 bytes.
        QTest::newRow("300 latin characters")
            << QString(300, 'x') + ".pdf" << QString(236, 'x') + ".pdf";
        // The limit counts UTF-8 bytes, not characters. This letter takes 2 bytes, so 118 of them
        // fill the same 236 bytes before ".pdf".
        QTest::newRow("300 cyrillic characters")
            << QString(300, QChar(0x44F)) + ".pdf" << QString(118, QChar(0x44F)) + ".pdf";
        QTest::newRow("long name, no type") << QString(300, 'x') << QString(240, 'x');
        // A very long tail after the dot is not protected as a type; the name is cut as a whole, 2
        // + 238 = 240 bytes.
        QTest::newRow("long tail is no type")
            << "a." + QString(300, 'x') << "a." + QString(238, 'x');
    }
    void saveNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString proposed = AttachmentTexts::saveName(name);
        QCOMPARE(proposed, expected);
        // Checked for each row, so the byte limit also holds where the fallback name or the
        // underscore prefix was added.
        QVERIFY(proposed.toUtf8().size() <= AttachmentTexts::maxSaveNameBytes);
    }

    void fetchableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetchable");
        QTest::newRow("https") << "https://files.example.com/a.png?sig=1" << true;
        QTest::newRow("http") << "http://127.0.0.1:18765/files/a" << true;
        // QUrl lowercases the scheme while parsing, so the letter case of the input makes no
        // difference.
        QTest::newRow("upper case scheme") << "HTTPS://files.example.com/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "/files/a.png" << false;
        // An accepted scheme is not enough: the address must also name a host.
        QTest::newRow("no host") << "http:///a.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fetchableUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetchable);
        QCOMPARE(AttachmentTexts::isFetchableUrl(QUrl(url)), fetchable);
    }

    void minutes_data()
    {
        using Minutes = std::optional<qint64>;
        QTest::addColumn<QString>("text");
        QTest::addColumn<Minutes>("expected");
        // 9 * 60 + 30 = 570. Minutes may be missing, as in the next row, where 18 * 60 = 1080.
        QTest::newRow("hours and minutes") << "9:30" << Minutes(570);
        QTest::newRow("bare hours") << "18" << Minutes(1080);
        QTest::newRow("seconds ignored") << "08:05:59" << Minutes(485);
        // Text that can't be read gives an empty optional rather than 0, which would mean
        // midnight.
        QTest::newRow("a point") << "09.00" << Minutes();
        QTest::newRow("empty") << "" << Minutes();
        QTest::newRow("words") << "nine:00" << Minutes();
        // Past what an int holds once counted in minutes: read, not overflowed.
        QTest::newRow("huge hours") << "2147483647:59" << Minutes(2147483647LL * 60 + 59);
        // The LL suffix makes the expected product 64-bit; -128849018880 doesn't fit in 32 bits.
        QTest::newRow("huge negative") << "-2147483648:00" << Minutes(-2147483648LL * 60);
    }
    void minutes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(SupportHoursRule::minutesOf(text), expected);
    }

    void workingTime_data()
    {
        QTest::addColumn<Hours>("hours");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("working");
        const Hours day = Session::SupportHours{"09:00", "18:00"};
        const Hours night = Session::SupportHours{"20:00", "08:00"};
        QTest::newRow("before opening") << day << "08:59" << false;
        QTest::newRow("opening minute") << day << "09:00" << true;
        // The opening minute belongs to the working time and the closing minute doesn't: 17:59 is
        // 1079, below 1080, while 18:00 is 1080 and already closed.
        QTest::newRow("last minute") << day << "17:59" << true;
        QTest::newRow("closing minute") << day << "18:00" << false;
        // When opening is later than closing, the hours are not wrapped around midnight: these
        // three rows all expect closed.
        QTest::newRow("over midnight, evening") << night << "21:00" << false;
        QTest::newRow("over midnight, morning") << night << "07:00" << false;
        QTest::newRow("over midnight, noon") << night << "12:00" << false;
        QTest::newRow("equal ends")
            << Hours(Session::SupportHours{"09:00", "09:00"}) << "09:00" << false;
        // Missing or unreadable hours count as working time, so bad settings never make the desk
        // look closed.
        QTest::newRow("no hours at night") << Hours() << "03:00" << true;
        QTest::newRow("unreadable hours")
            << Hours(Session::SupportHours{"9.00", "18.00"}) << "03:00" << true;
        QTest::newRow("empty hours") << Hours(Session::SupportHours{"", ""}) << "12:00" << true;
    }
    void workingTime()
    {
        QFETCH(Hours, hours);
        QFETCH(QString, now);
        QFETCH(bool, working);
        // The optional is dereferenced unchecked, so the "now" text of each row must be readable.
        // A time of day is at most 1439 minutes, so the cast to int loses nothing.
        const int minute = int(*SupportHoursRule::minutesOf(now));
        QCOMPARE(SupportHoursRule::isWorkingTime(hours, minute), working);
    }

    void drafts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing stored") << ""
                                        << "" << QStringList();
        QTest::newRow("not json") << "Здравствуйте"
                                  << "" << QStringList();
        QTest::newRow("a list") << "[1,2]"
                                << "" << QStringList();
        // The fields are read independently: a "files" value of the wrong type is dropped while
        // the text survives.
        QTest::newRow("files not a list") << R"({"text":"a","files":"b"})"
                                          << "a" << QStringList();
        // Entries are filtered one by one: the number and the empty string go, the valid path
        // stays.
        QTest::newRow("odd file entries dropped") << R"({"text":"","files":["/tmp/a.png",3,""]})"
                                                  << "" << QStringList{"/tmp/a.png"};
    }
    void drafts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        const auto [readText, readFiles] = ComposerDraft::decode(stored);
        QCOMPARE(readText, text);
        QCOMPARE(readFiles, files);
    }

    void draftRoundTrip()
    {
        // The line break, quotes and angle brackets would come back changed if encoding missed an
        // escape or treated the text as markup.
        const QString text = QStringLiteral("Касса не печатает\n\"чек\" <b>");
        const QStringList files{QStringLiteral("/tmp/скрин 1.png"), QStringLiteral("/tmp/b.pdf")};
        const auto [readText, readFiles] =
            ComposerDraft::decode(ComposerDraft::encode(text, files));
        QCOMPARE(readText, text);
        QCOMPARE(readFiles, files);
        // A draft without text or files encodes to an empty string, not to a JSON object with
        // empty fields.
        QCOMPARE(ComposerDraft::encode(QString(), {}), QString());
    }
};

// This main creates no application object, so a test added here can't rely on an event loop or on
// anything else that needs one.
QTEST_APPLESS_MAIN(ChatTilesTest)
#include "tst_chat_tiles.moc"

// The texts of a search result's line, as tables: the snippet around the match (escaped, the
// matched words in bold, cut at words) and the day.
#include "features/chat/presentation/search/SearchTexts.h"

#include <QTest>

class SearchTextsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs snippet() once for each row made here. The values of a row go to the columns by
    // position, so a new column needs a value in every row.
    void snippet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("html");
        // The search words are given in lower case and with plain е, while the texts keep their
        // own spelling; a word is marked whole even when only its beginning matches.
        const QStringList printer{QStringLiteral("принт")};
        QTest::newRow("a beginning in any case") << "Замените ПРИНТЕР и принтеру" << printer
                                                 << "Замените <b>ПРИНТЕР</b> и <b>принтеру</b>";
        QTest::newRow("ё found by е") << "Всё ещё не работает" << QStringList{"все", "еще"}
                                      << "<b>Всё</b> <b>ещё</b> не работает";
        // Everything taken from the message is escaped, quotes included, so the only real tags in
        // the result are the bold ones put around matches.
        QTest::newRow("a server's markup stays text")
            << "<b>принтер</b> & <a href=\"x\">ссылка</a>" << printer
            << "&lt;b&gt;<b>принтер</b>&lt;/b&gt; &amp; &lt;a "
               "href=&quot;x&quot;&gt;ссылка&lt;/a&gt;";
        QTest::newRow("only whole words that begin so")
            << "запринтерить принтер" << printer << "запринтерить <b>принтер</b>";
        QTest::newRow("white space as one line")
            << "первая\n\n  принтер\tвторая" << printer << "первая <b>принтер</b> вторая";
        QTest::newRow("no match: the beginning")
            << "Файл: отчёт.pdf" << printer << "Файл: отчёт.pdf";
        // The match comes after 240 characters. Six words (36 characters) are kept before it and
        // twelve (72 characters) after it, with an ellipsis set directly against the text at both
        // cut ends.
        QTest::newRow("cut around a late match")
            << QString("слово ").repeated(40) + "принтер " + QString("хвост ").repeated(40)
            << printer
            << "…" + QString("слово ").repeated(6) + "<b>принтер</b>" +
                   QString(" хвост").repeated(12) + "…";
    }

    void snippet()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QString, html);
        QCOMPARE(SearchTexts::snippetHtml(text, words), html);
    }

    void day_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
        QTest::newRow("today") << QDateTime(QDate(2026, 3, 10), QTime(0, 5)) << "Сегодня";
        // This is only 9 hours and 1 minute before the fixed present of 9:00, yet it counts as
        // yesterday: the calendar date decides, not the time passed.
        QTest::newRow("yesterday late") << QDateTime(QDate(2026, 3, 9), QTime(23, 59)) << "Вчера";
        QTest::newRow("earlier") << QDateTime(QDate(2025, 12, 31), QTime(12, 0)) << "31.12.2025";
    }

    void day()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        // The present moment is passed in, so the result does not depend on the day the test runs.
        QCOMPARE(SearchTexts::dayText(at, QDateTime(QDate(2026, 3, 10), QTime(9, 0))), text);
    }
};

QTEST_GUILESS_MAIN(SearchTextsTest)
#include "tst_search_texts.moc"

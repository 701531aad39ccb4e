/*
 * Checks the sentences that stand for a chat message, an attachment and a numeric code when they
 * are spoken. Each table function fills rows, and Qt Test runs the function of the same name once
 * per row, fetching the columns by name. The time, the file name and the file size go in as ready
 * text, so the expected sentences depend on neither clock nor locale. The rows share no state and
 * can be added or reordered freely.
 */
#include "app/components/Speech.h"
#include "features/chat/presentation/common/SpokenTexts.h"

#include <QTest>

class SpokenTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void message_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("spoken");

        QTest::newRow("support") << "Анна" << false << "Перезагрузите кассу"
                                 << "read" << false << 0 << "Анна: Перезагрузите кассу. 10:15";
        // An empty author is replaced by the general word for support. The status is left out,
        // because the state is spoken only for the cashier's own messages.
        QTest::newRow("support without a name")
            << "" << false << "Добрый день"
            << "sent" << false << 0 << "Поддержка: Добрый день. 10:15";
        // The cashier's own: never their stored name, always the state.
        QTest::newRow("own queued")
            << "Касса 1" << true << "Не печатает"
            << "queued" << false << 0 << "Вы: Не печатает. 10:15, ждёт отправки";
        // Queued and sending share one wording: for the listener the message has not left yet in
        // both cases.
        QTest::newRow("own sending") << "" << true << "а"
                                     << "sending" << false << 0 << "Вы: а. 10:15, ждёт отправки";
        QTest::newRow("own sent") << "" << true << "а"
                                  << "sent" << false << 0 << "Вы: а. 10:15, отправлено";
        // Delivered is spoken like sent; only read has a wording of its own beyond that.
        QTest::newRow("own delivered") << "" << true << "а"
                                       << "delivered" << false << 0 << "Вы: а. 10:15, отправлено";
        QTest::newRow("own read") << "" << true << "а"
                                  << "read" << false << 0 << "Вы: а. 10:15, прочитано";
        QTest::newRow("own failed") << "" << true << "а"
                                    << "failed" << false << 0 << "Вы: а. 10:15, не отправлено";
        // Runs of line breaks become one space and the trailing spaces go, so the full stop
        // follows the last word directly.
        QTest::newRow("lines read as one")
            << "" << true << "первая\n\nвторая  "
            << "sent" << false << 0 << "Вы: первая вторая. 10:15, отправлено";
        // With no text the count of files takes its place, without the comma that joins the two
        // when both are there.
        QTest::newRow("files only") << "" << true << ""
                                    << "sent" << false << 2 << "Вы: вложений: 2. 10:15, отправлено";
        // A body that already ends its sentence gets no second full stop; the question mark in the
        // next row counts as an ending too.
        QTest::newRow("own full stop kept single")
            << "" << true << "Касса не печатает чек."
            << "sent" << false << 0 << "Вы: Касса не печатает чек. 10:15, отправлено";
        QTest::newRow("question") << "Анна" << false << "Что на экране?"
                                  << "" << false << 0 << "Анна: Что на экране? 10:15";
        // The count comes after the text and before the full stop, so both read as one sentence.
        QTest::newRow("text and a file")
            << "Анна" << false << "Вот инструкция"
            << "" << false << 1 << "Анна: Вот инструкция, вложений: 1. 10:15";
        // A deleted message says so and nothing of what it held.
        QTest::newRow("deleted") << "Анна" << false << "секрет"
                                 << "" << true << 1 << "Анна: Сообщение удалено. 10:15";
    }
    void message()
    {
        QFETCH(QString, author);
        QFETCH(bool, mine);
        QFETCH(QString, body);
        QFETCH(QString, status);
        QFETCH(bool, deleted);
        QFETCH(int, files);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenTexts::message(author, mine, body, QStringLiteral("10:15"), status, deleted,
                                      files),
                 spoken);
    }

    void attachment_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("spoken");

        // A ready or uploaded file has nothing left to report, so only kind, name and size are
        // spoken.
        QTest::newRow("picture ready") << "image"
                                       << "ready" << 0 << "Картинка a.png, 12 КБ";
        QTest::newRow("video uploaded") << "video"
                                        << "uploaded" << 0 << "Видео a.png, 12 КБ";
        QTest::newRow("file waiting") << "document"
                                      << "pending" << 0 << "Файл a.png, 12 КБ, ждёт отправки";
        // The percentage is spoken only while uploading; the other rows pass 0 and expect no
        // number for it.
        QTest::newRow("uploading")
            << "image"
            << "uploading" << 40 << "Картинка a.png, 12 КБ, загружается, 40 %";
        QTest::newRow("failed") << "image"
                                << "failed" << 0 << "Картинка a.png, 12 КБ, не загружен";
        // An empty kind falls back to the general word for a file, the same one a document gets.
        QTest::newRow("deleted") << ""
                                 << "deleted" << 0 << "Файл a.png, 12 КБ, удалён";
    }
    void attachment()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(int, progress);
        QFETCH(QString, spoken);
        // Name and size are the same for all rows, which leaves kind, status and progress as the
        // only things that vary.
        QCOMPARE(SpokenTexts::attachment(kind, QStringLiteral("a.png"), QStringLiteral("12 КБ"),
                                         status, progress),
                 spoken);
    }

    void digits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("four digits") << "4071"
                                     << "4 0 7 1";
        // Spaces in the code are dropped before the digits are spread, so "40 71" and "4071" are
        // spoken alike.
        QTest::newRow("spaced") << "40 71"
                                << "4 0 7 1";
        // An empty code gives an empty text, with no stray spaces.
        QTest::newRow("none yet") << ""
                                  << "";
    }
    void digits()
    {
        QFETCH(QString, code);
        QFETCH(QString, spoken);
        QCOMPARE(Speech::digits(code), spoken);
    }
};

// No application object is created here, so the functions under test have to work without one and
// without an event loop.
QTEST_APPLESS_MAIN(SpokenTextsTest)
#include "tst_spoken_texts.moc"

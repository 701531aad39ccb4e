// What counts as private on a picture of the till: card numbers (Luhn), Russian phone numbers and
// e-mail addresses as tables of lines, their places among the words read, and the real text
// reader on a picture drawn here.
#include "core/AppLog.h"
#include "features/chat/presentation/capture/PrivateText.h"
#include "platform/TextReader.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTest>

using PrivateText::Kind;

namespace {

/// "text of each span|kind" for a line, left to right.
QStringList found(const QString &line)
{
    QStringList spans;
    for (const PrivateText::Span &span : PrivateText::find(line)) {
        // Whatever is neither card nor phone falls into the last branch, so a kind added to the
        // enum would be printed here as an email.
        const char *kind = span.kind == Kind::card    ? "card"
                           : span.kind == Kind::phone ? "phone"
                                                      : "email";
        // A span is an offset and a length within the line passed in, so mid() returns the text as
        // written, separators included. The rows below therefore check where a span starts and
        // ends as well as its kind, and comparing lists also fixes the order of the spans.
        spans << line.mid(span.start, span.length) + QLatin1Char('|') + QLatin1String(kind);
    }
    return spans;
}

// Lays the words of a line out as a reader might report them: 12 pixels a character, 20 high, 10
// between words. "Заказ" at x = 10 is 60 wide, so the next word starts at 80.
ReadLine words(const QString &line, int y)
{
    ReadLine read;
    int x = 10;
    for (const QString &word : line.split(QLatin1Char(' '))) {
        read.append(ReadWord{word, QRect(x, y, 12 * int(word.size()), 20)});
        x += 12 * int(word.size()) + 10;
    }
    return read;
}

/// Where `text`'s ink is on `image` drawn by `draw` alone (its bounding box).
QRect inkOf(QSize size, const std::function<void(QPainter &)> &draw)
{
    // The text is drawn alone on white and anything not exactly white counts, so the faint edge
    // pixels of smoothed letters belong to the ink too.
    QImage alone(size, QImage::Format_RGB32);
    alone.fill(Qt::white);
    QPainter painter(&alone);
    draw(painter);
    painter.end();
    // A null rectangle united with another gives the other, so the first inked pixel starts the
    // box. If nothing was drawn, the box stays null.
    QRect box;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            if (alone.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Cuts each mark out of the area and asks whether anything is left, so several marks may cover it
// together. An empty area counts as covered, so callers need to pass ink that was really drawn.
bool covered(const QRect &area, const QList<QRect> &marks)
{
    QRegion rest(area);
    for (const QRect &mark : marks)
        rest -= mark;
    return rest.isEmpty();
}

} // namespace

class PrivateTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void luhn_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("passes");
        QTest::newRow("visa test") << "4111111111111111" << true;
        QTest::newRow("mir") << "2200150123456789" << true;
        // Doubling every second digit from the right gives 41 and the other digits add 41, so the
        // sum is 82, not a multiple of ten. With a final 7 it would be 80 and pass, as in the card
        // rows below.
        QTest::newRow("one digit off") << "4276380123456789" << false;
        QTest::newRow("13 digits") << "4222222222222" << true;
        // An odd length shifts which digits are doubled when counted from the left, so the 13 and
        // 19 digit rows fail if the doubling does not start from the right end. This one sums to
        // 60, and the next row to 61.
        QTest::newRow("19 digits") << "2200150123456789017" << true;
        QTest::newRow("19 digits, one off") << "2200150123456789018" << false;
        QTest::newRow("not digits") << "4111-1111" << false;
        QTest::newRow("empty") << "" << false;
    }
    void luhn()
    {
        QFETCH(QString, digits);
        QFETCH(bool, passes);
        QCOMPARE(PrivateText::passesLuhn(digits), passes);
    }

    // Each row gives a line and the spans expected in it, in the form found() writes them. An
    // empty list means that nothing in the line may be marked.
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("spans");
        QTest::newRow("card in groups")
            << "Карта 4276 3801 2345 6787 принята" << QStringList{"4276 3801 2345 6787|card"};
        QTest::newRow("card in one piece")
            << "PAN:4111111111111111." << QStringList{"4111111111111111|card"};
        QTest::newRow("card with dashes")
            << "5469-3800-4117-9762" << QStringList{"5469-3800-4117-9762|card"};
        QTest::newRow("13 digits") << "4222 2222 22222" << QStringList{"4222 2222 22222|card"};
        QTest::newRow("failing Luhn") << "Заказ 4276 3801 2345 6789" << QStringList{};
        // The date is split off by the check: the 16 digits sum to 30 and pass, while 18 digits
        // with the "12" sum to 34 and do not.
        QTest::newRow("card beside a date")
            << "4111 1111 1111 1111 12 27" << QStringList{"4111 1111 1111 1111|card"};
        // The same at the left end: with the "15" in front the sum is 37, so the span has to begin
        // at the later group.
        QTest::newRow("card among numbers")
            << "Чек 15 4111 1111 1111 1111" << QStringList{"4111 1111 1111 1111|card"};
        // The first 16 digits pass the check on their own as well, so this row requires the longer
        // of two valid readings. Stopping at the first would leave "017" uncovered.
        QTest::newRow("19 digits")
            << "2200 1501 2345 6789 017" << QStringList{"2200 1501 2345 6789 017|card"};
        // The run starts with the 16 digits of a valid card, yet no part may be cut out of an
        // unbroken longer number.
        QTest::newRow("too long for a card") << "41111111111111111111111" << QStringList{};
        QTest::newRow("amount") << "Итого 1 250,00 руб." << QStringList{};
        QTest::newRow("phone +7 brackets")
            << "Тел. +7 (912) 345-67-89" << QStringList{"+7 (912) 345-67-89|phone"};
        QTest::newRow("phone 8 spaces")
            << "8 912 345 67 89" << QStringList{"8 912 345 67 89|phone"};
        QTest::newRow("phone 8 dashes")
            << "8-800-555-35-35" << QStringList{"8-800-555-35-35|phone"};
        QTest::newRow("phone in one piece")
            << "89123456789, +79123456789"
            << QStringList{"89123456789|phone", "+79123456789|phone"};
        QTest::newRow("phone +7 no space")
            << "+7(495)1234567" << QStringList{"+7(495)1234567|phone"};
        QTest::newRow("too few digits") << "+7 912 345 67 8" << QStringList{};
        // From the second digit on this is a well-formed 8 912 number. The digit before it has to
        // rule it out.
        QTest::newRow("inside a longer number") << "189123456789" << QStringList{};
        QTest::newRow("not Russian") << "+1 912 345 67 89" << QStringList{};
        QTest::newRow("e-mail") << "Почта: ivan.petrov@mail.ru."
                                << QStringList{"ivan.petrov@mail.ru|email"};
        QTest::newRow("e-mail in Cyrillic")
            << "иван@почта.рф" << QStringList{"иван@почта.рф|email"};
        QTest::newRow("not an e-mail") << "@kassa and a@b" << QStringList{};
        QTest::newRow("all three")
            << "4111111111111111 +79123456789 a.b@c.ru"
            << QStringList{"4111111111111111|card", "+79123456789|phone", "a.b@c.ru|email"};
    }
    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, spans);
        QCOMPARE(found(line), spans);
    }

    // Each stretch becomes one rectangle around the words it touches, a little larger.
    void areasAroundWords()
    {
        // Three lines, 40 pixels apart. The middle one fails the check, so two areas are expected
        // and their order follows the lines.
        const QList<ReadLine> read{words(QStringLiteral("Оплата 4276 3801 2345 6787"), 10),
                                   words(QStringLiteral("Заказ 4276 3801 2345 6789"), 50),
                                   words(QStringLiteral("Тел: +7 (912) 345-67-89"), 90)};
        const QList<QRect> areas = PrivateText::areas(read);
        QCOMPARE(areas.size(), 2);
        QRect card;
        // Word 0 is "Оплата", so the card's box is the union of words 1 to 4.
        for (qsizetype i = 1; i < read[0].size(); ++i)
            card |= read[0][i].box;
        QVERIFY(areas[0].contains(card));
        QVERIFY(!areas[0].intersects(read[0][0].box.adjusted(0, 0, -4, 0)));
        QVERIFY(!areas[0].intersects(read[1][1].box));
        // The margin adds 6 pixels in height over the words' own box, 20 becoming 26.
        QCOMPARE(areas[0].height(), card.height() + 6);
        QRect phone = read[2][1].box | read[2][3].box;
        QVERIFY(areas[1].contains(phone));
    }

    // The real reader on a picture like a till's screen: the card, the phone and the e-mail are
    // covered, the number failing the Luhn check and the rest are not.
    void readsAPicture()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(26);
        const QSize size(1000, 420);
        const QStringList lines{"Оплата картой", "4276 3801 2345 6787",
                                "Телефон: +7 (912) 345-67-89", "Номер заказа 4276 3801 2345 6789",
                                "Почта ivan.petrov@mail.ru"};
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setFont(font);
        // The picture uses a dark grey like a real screen, while the ink below is measured in
        // black. Only the position of the ink is compared, so the colours need not match.
        painter.setPen(QColor(0x1c, 0x1c, 0x1c));
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(40, 60 + 80 * int(i), lines[i]);
        painter.end();
        // Finds where a part of a line lies by drawing just that part at the x where it starts:
        // the left margin of 40 plus the advance of the text before it. Font and baseline have to
        // match the loop above, or the boxes would describe other places than the ones read.
        const auto ink = [&](int line, const QString &part) {
            const QFontMetrics metrics(font);
            const int x =
                40 + metrics.horizontalAdvance(lines[line].left(lines[line].indexOf(part)));
            return inkOf(size, [&](QPainter &p) {
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(x, 60 + 80 * line, part);
            });
        };
        const QList<QRect> marks = PrivateText::areas(TextReader::read(picture));
        // Exactly three marks: with a looser count, an extra mark over an empty spot would pass
        // the checks below.
        QCOMPARE(marks.size(), 3);
        QVERIFY(covered(ink(1, QStringLiteral("4276 3801 2345 6787")), marks));
        QVERIFY(covered(ink(2, QStringLiteral("+7 (912) 345-67-89")), marks));
        QVERIFY(covered(ink(4, QStringLiteral("ivan.petrov@mail.ru")), marks));
        for (const QRect &mark : marks) {
            QVERIFY(!mark.intersects(ink(3, QStringLiteral("4276 3801 2345 6789"))));
            QVERIFY(!mark.intersects(ink(0, lines[0])));
        }
    }
};

QTEST_MAIN(PrivateTextTest)
#include "tst_private_text.moc"

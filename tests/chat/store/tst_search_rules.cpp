// How the cashier's search text is read, as tables: the expression built from it, and which of a
// few stored messages each text finds in a real store (case, "ё" and "е", word beginnings,
// punctuation, several words, quoted phrases, operators of the index typed as plain text, an
// empty text and a very long one).
#include "features/chat/domain/SearchTerms.h"
#include "features/chat/store/SearchRows.h"
#include "support/ChatStoreSupport.h"

#include <QTest>

using namespace ChatStoreSupport;

namespace {

// One fixture row, written as UTF-8 literals. A null body becomes a message without text and a
// null file adds no attachment, so the row "file" can be found only through its attachment's name.
struct Stored
{
    const char *id;
    const char *body;
    const char *file = nullptr;
};

// The ids expected in finds_data() hang on these exact words. A new row holding, say, "ошибка"
// could change what existing searches return.
const Stored conversation[] = {
    {"printer", "Принтер не печатает чеки"},
    {"cartridge", "Замените картридж ПРИНТЕРА; старый — в коробку."},
    {"yo", "Всё ещё не работает"},
    {"ye", "Ёлки-палки, опять ошибка"},
    {"punct", "Касса№3,  перезагрузите!!!"},
    {"order", "Печатает, но не всегда"},
    {"operators", "Сервер NEAR-1 недоступен (код -5), см. body:ошибка OR выше"},
    {"file", nullptr, "Инструкция_ФН.pdf"},
    {"latin", "Café de Paris: меню"},
};

} // namespace

// One store, filled once, serves all the tests. Qt Test runs the slots in the order they are
// declared, so the tests that only read must stand before the one that deletes and edits rows.
class SearchRulesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatDatabase> db;

    // Takes a text the whole way, from parsing to the ids found. The limit of 50 is above the nine
    // stored messages, so it cannot cut a result short.
    QStringList found(const QString &text)
    {
        const QString expression = SearchTerms::matchExpression(text);
        const SearchResult result = wait(
            db->run([expression](ChatStore &s) { return SearchRows::find(s, expression, 50); }));
        QStringList out;
        for (const SearchHit &hit : result.hits)
            out << hit.message.id;
        // Sorted like the expected lists, so the order in which the store returns its hits is not
        // checked.
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<ChatDatabase>(freshPath(QStringLiteral("rules.sqlite")));
        wait(db->transaction([](ChatStore &s) {
            int seq = 0;
            for (const Stored &m : conversation) {
                // The counter rises before use: "printer" gets sequence 1 and "latin" gets 9.
                MessagePatch row = serverMessage(QString::fromLatin1(m.id), ++seq);
                row.body = m.body ? std::optional(QString::fromUtf8(m.body)) : std::nullopt;
                MessageRows::insert(s, row);
                if (m.file) {
                    AttachmentPatch file =
                        attachment(QStringLiteral("a-") + QString::fromLatin1(m.id),
                                   QString::fromLatin1(m.id));
                    file.name = QString::fromUtf8(m.file);
                    AttachmentRows::insert(s, file);
                }
            }
        }));
    }

    void cleanupTestCase() { db.reset(); }

    // In the expected texts a star marks a word's beginning, a plus ties the words of a phrase
    // together, and a space between two terms asks for both.
    void expression_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expression");
        QTest::newRow("one word, by its beginning") << "принт"
                                                    << "\"принт\"*";
        QTest::newRow("case, ё and punctuation") << "Ёлка,ПАЛКА!"
                                                 << "\"елка\"* \"палка\"*";
        QTest::newRow("a phrase and a word") << "\"не печатает\" чек"
                                             << "\"не\"* + \"печатает\"* \"чек\"*";
        // The quote ends the word "a" and opens a phrase that is never closed. That phrase holds
        // only "b", so no plus appears.
        QTest::newRow("a quote inside a word") << "a\"b"
                                               << "\"a\"* \"b\"*";
        QTest::newRow("an unclosed quote runs to the end") << "чек \"не печ"
                                                           << "\"чек\"* \"не\"* + \"печ\"*";
        // Lower case and quotes turn NEAR, OR and the rest into ordinary words; bare, the index
        // could read them as its own syntax.
        QTest::newRow("operators are words") << "NEAR(a b) OR -c* ^d body:e"
                                             << "\"near\"* \"a\"* \"b\"* \"or\"* \"c\"* \"d\"* "
                                                "\"body\"* \"e\"*";
        QTest::newRow("nothing but marks") << "* \"\" - ( ) : ^ +"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
        // The emoji is a surrogate pair in a QString, so both of its halves have to act as
        // separators.
        QTest::newRow("emoji only separate words") << "чек😀касса"
                                                   << "\"чек\"* \"касса\"*";
        // "й" decomposes into "и" and a combining mark, just as "é" does into "e". Dropping every
        // mark would turn "йогурт" into "иогурт".
        QTest::newRow("accents of Latin letters, not й") << "Café йогурт"
                                                         << "\"cafe\"* \"йогурт\"*";
    }

    void expression()
    {
        QFETCH(QString, text);
        QFETCH(QString, expression);
        QCOMPARE(SearchTerms::matchExpression(text), expression);
    }

    void longTextKeepsItsFirstWords()
    {
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("w%1").arg(i);
        const std::vector<SearchTerms::Phrase> phrases =
            SearchTerms::parse(many.join(' ') + " \"x y\"");
        QCOMPARE(int(phrases.size()), SearchTerms::maxWords);
        // The last word kept is w15, counting from w0, which pins the limit at 16. Raising
        // maxWords means changing this line too.
        QCOMPARE(phrases.back().words, QStringList{QStringLiteral("w15")});
    }

    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        const auto list = [](std::initializer_list<const char *> names) {
            QStringList out;
            for (const char *name : names)
                out << QString::fromLatin1(name);
            out.sort();
            return out;
        };
        QTest::newRow("a beginning in any case") << "ПРИНТ" << list({"cartridge", "printer"});
        // A beginning matches one way only: the stored "Принтер" is shorter than the word searched
        // for, so "printer" is not found.
        QTest::newRow("a whole word") << "принтера" << list({"cartridge"});
        // "все" also begins "всегда" in "order", but that row has no "ещё", and both words are
        // required.
        QTest::newRow("е finds ё") << "все еще" << list({"yo"});
        QTest::newRow("ё finds е") << "ёлки" << list({"ye"});
        QTest::newRow("ё finds ё") << "Всё ещё" << list({"yo"});
        QTest::newRow("punctuation ignored") << "касса 3 перезагрузите." << list({"punct"});
        QTest::newRow("several words, all required") << "принтер чек" << list({"printer"});
        QTest::newRow("several words in any order") << "не печатает" << list({"order", "printer"});
        // "order" holds both words too, but apart and in the other order, so the quotes exclude
        // it.
        QTest::newRow("a phrase keeps its words together")
            << "\"не печатает\"" << list({"printer"});
        QTest::newRow("a phrase being typed") << "\"не печ" << list({"printer"});
        QTest::newRow("an attachment's name") << "инструкц" << list({"file"});
        // The underscore and the dot in "Инструкция_ФН.pdf" must separate words for this to match.
        QTest::newRow("words of an attachment's name") << "фн pdf" << list({"file"});
        QTest::newRow("Latin accents") << "cafe" << list({"latin"});
        QTest::newRow("NEAR as a word") << "NEAR" << list({"operators"});
        QTest::newRow("an unbalanced bracket") << "near(сервер" << list({"operators"});
        QTest::newRow("a minus") << "-5" << list({"operators"});
        // "ye" contains "ошибка" but no word "body", so its absence shows that the colon did not
        // act as a filter.
        QTest::newRow("a column filter") << "body:ошибка" << list({"operators"});
        QTest::newRow("OR as a word, all required") << "ошибка OR" << list({"operators"});
        QTest::newRow("AND NOT as words") << "принтер AND NOT" << list({});
        QTest::newRow("a caret") << "^принтер" << list({"cartridge", "printer"});
        QTest::newRow("a star alone") << "*" << list({});
        QTest::newRow("a lone quote") << "\"" << list({});
        QTest::newRow("a bare syntax error") << "\"при\"* AND" << list({});
        QTest::newRow("empty") << "" << list({});
        QTest::newRow("blank") << "   \n\t" << list({});
        QTest::newRow("10,000 characters of one word") << QString(10000, u'а') << list({});
        // Eight characters 1250 times make 10,000. The repeats ask for nothing new, so the result
        // is that of a single "принтер".
        QTest::newRow("10,000 characters of words")
            << QString("принтер ").repeated(1250) << list({"cartridge", "printer"});
    }

    void finds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QCOMPARE(found(text), ids);
    }

    // Changes the shared rows "ye" and "order", which finds() still expects in their first form,
    // so this test has to stay after it.
    void deletedAndEditedMessages()
    {
        // A deleted message leaves the index; an edit is found by its new text only.
        MessagePatch gone;
        gone.deleted = true;
        QCOMPARE(wait(jobs(*db).update(QStringLiteral("ye"), gone)), 1);
        QCOMPARE(found(QStringLiteral("ёлки")), QStringList());
        MessagePatch edit;
        edit.body = QStringLiteral("Теперь печатает");
        QCOMPARE(wait(jobs(*db).update(QStringLiteral("order"), edit)), 1);
        QCOMPARE(found(QStringLiteral("всегда")), QStringList());
        QCOMPARE(found(QStringLiteral("теперь")), QStringList{QStringLiteral("order")});
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output is included below, after
// the class.
QTEST_GUILESS_MAIN(SearchRulesTest)
#include "tst_search_rules.moc"

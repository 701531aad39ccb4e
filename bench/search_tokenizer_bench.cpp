// Which tokenizer the message index uses, measured. For unicode61 (accents removed), unicode61
// with prefix indexes of 2 and 3 characters, trigram, and unicode61 beside trigram, over the same
// 100,000 message texts (folded as the store folds them), it prints: the time to build the index,
// its size on disk, the median time of typical queries (every match counted), and how many cases
// of a table of Russian searches each gets right (case, ё/е, word beginnings, punctuation,
// several words, phrases, short words). Raw SQLite; no part of the store is used but the query
// rules for unicode61.
// Usage: search_tokenizer_bench [messages (100000)]
#include "SearchCorpus.h"
#include "features/chat/domain/SearchTerms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on a steady clock, so a change of the system time during a run cannot
// distort a figure.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the success codes of sqlite3_exec, sqlite3_prepare_v2 and sqlite3_step alike, so one
// helper can wrap them all. Anything else prints the connection's message and ends the process, so
// no figures follow a failed setup.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// One row of the printed table: a set of FTS5 tables built in a file of their own, and the way to
// query them.
struct Variant
{
    const char *name;
    /// The tables' declarations (one or two).
    QStringList tables;
    // Picks trigramExpression over SearchTerms::matchExpression. It describes the first table, the
    // one that is queried, so it is false for the pair although its second table is a trigram one.
    bool trigram;
};

/// A query for the trigram index: each word (or quoted phrase) a substring, all required.
QString trigramExpression(const QString &text)
{
    // Quoted pieces side by side are an implicit AND in FTS5: the words не печатает become "не"
    // "печатает", while the quoted phrase stays one piece, "не печатает", and must occur with its
    // single space. A lone piece under three characters, such as "фн", holds no trigram and finds
    // nothing.
    QStringList parts;
    for (const SearchTerms::Phrase &phrase : SearchTerms::parse(text))
        parts << u'"' + phrase.words.join(u' ') + u'"';
    return parts.join(u' ');
}

// unicode61 strips diacritics from Latin letters only, so ё has to be replaced in the text before
// it is indexed. Without this, "все еще" would miss "Всё ещё" under unicode61. The copy is needed
// because replace() works in place.
QString folded(const QString &text)
{
    return QString(text).replace(u'ё', u'е').replace(u'Ё', u'Е');
}

sqlite3 *open(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db);
    return db;
}

// Rowids are the list positions plus one, which is what lets the expected rows of `cases` be read
// as the numbers beside `fixture`.
void fill(sqlite3 *db, const QString &table, const QStringList &texts)
{
    // One transaction for all the rows; otherwise each insert would commit by itself and the build
    // time would mostly measure commits.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(db, ("INSERT INTO " + table + " (rowid, body) VALUES (?, ?)").toUtf8(),
                             -1, &s, nullptr),
          db);
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray utf8 = texts[i].toUtf8();
        sqlite3_bind_int64(s, 1, i + 1);
        // SQLite takes its own copy, since `utf8` is gone at the end of each turn while the
        // binding stays on the reused statement.
        sqlite3_bind_text(s, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

/// The rowids `expression` matches in `table`; -1 entries when the query failed.
QList<qint64> matches(sqlite3 *db, const QString &table, const QString &expression)
{
    QList<qint64> rows;
    sqlite3_stmt *s = nullptr;
    // A table name cannot be bound as a parameter, so it is joined into the SQL. Only the rowid is
    // read: the tables are contentless and could not give the text back.
    const QByteArray sql = ("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?").toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
        return {-1};
    const QByteArray utf8 = expression.toUtf8();
    sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        rows << sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    // The expression is bound, so a syntax error in it appears when stepping, not when preparing.
    // Rows gathered before an error are dropped; -1 is no fixture rowid, so a failed query counts
    // as a wrong case.
    if (rc != SQLITE_DONE)
        return {-1};
    return rows;
}

// A search and the exact set of fixture rows it must find; a missing row or an extra one makes the
// case wrong. `rows` must be ascending, because it is compared with a sorted result.
struct Case
{
    const char *text;
    QList<qint64> rows;
};

// The order matters: the numbers at the right are the rowids that `cases` refers to, so a text put
// in the middle shifts the expected rows after it.
const char *fixture[] = {
    "Принтер не печатает чеки",                        // 1
    "Замените картридж ПРИНТЕРА; старый — в коробку.", // 2
    "Всё ещё не работает",                             // 3
    "Ёлки-палки, опять ошибка",                        // 4
    "Касса№3,  перезагрузите!!!",                      // 5
    "Печатает, но не всегда",                          // 6
    "ФН заменили, ОФД видит",                          // 7
    "Café de Paris",                                   // 8
};

// For example, "не печатает" wants both words in any place, hence rows 1 and 6, while the quoted
// form wants them adjacent, hence row 1 alone. "принтера" must not find row 1, which has only
// "Принтер".
const Case cases[] = {
    {"ПРИНТ", {1, 2}}, {"принтера", {2}},    {"все еще", {3}},        {"ёлки", {4}},
    {"касса 3", {5}},  {"принтер чек", {1}}, {"не печатает", {1, 6}}, {"\"не печатает\"", {1}},
    {"фн", {7}},       {"cafe", {8}},        {"печат", {1, 6}},       {"перезагрузите.", {5}},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text = SearchCorpus::body(i);
        if (i % 10 == 0)
            text += u' ' + SearchCorpus::fileName(i);
        texts << folded(text);
    }
    QStringList fixtureTexts;
    for (const char *text : fixture)
        fixtureTexts << folded(QString::fromUtf8(text));
    // Counted after folding and with the file names, so that "Size / text" compares each index
    // with exactly what went into it.
    qint64 textBytes = 0;
    for (const QString &text : texts)
        textBytes += text.toUtf8().size();
    std::printf("%d message texts, %.1f MB of UTF-8\n", count, double(textBytes) / 1e6);

    // With content='' the index keeps no copy of the texts, so the file size is that of the index
    // itself; columnsize=0 also leaves out the per-row token counts. %1 takes further options, or
    // nothing.
    const QString unicode = QStringLiteral("fts5(body, tokenize='unicode61 remove_diacritics 2', "
                                           "content='', columnsize=0%1)");
    const QString trigram = QStringLiteral("fts5(body, tokenize='trigram', content='', "
                                           "columnsize=0)");
    const Variant variants[] = {
        {"unicode61", {unicode.arg(QString())}, false},
        {"unicode61, prefix 2 3", {unicode.arg(QStringLiteral(", prefix='2 3'"))}, false},
        {"trigram", {trigram}, true},
        {"unicode61 + trigram", {unicode.arg(QString()), trigram}, false},
    };
    const QStringList typical{QStringLiteral("принтер"),         QStringLiteral("не печатает"),
                              QStringLiteral("\"не печатает\""), QStringLiteral("фискальный накоп"),
                              QStringLiteral("отчет смен"),      QStringLiteral("пр")};

    std::printf("\n| Tokenizer | Build | Size | Size / text | ");
    for (const QString &q : typical)
        std::printf("«%s» | ", q.toUtf8().constData());
    std::printf("Cases right |\n|---|---|---|---|");
    for (qsizetype i = 0; i < typical.size(); ++i)
        std::printf("---|");
    std::printf("---|\n");

    int n = 0;
    for (const Variant &variant : variants) {
        const QString path = dir.filePath(QStringLiteral("v%1.sqlite").arg(++n));
        sqlite3 *db = open(path);
        QStringList tables;
        for (int t = 0; t < variant.tables.size(); ++t) {
            const QString table = QStringLiteral("t%1").arg(t);
            check(sqlite3_exec(db,
                               ("CREATE VIRTUAL TABLE " + table + " USING " + variant.tables[t])
                                   .toUtf8()
                                   .constData(),
                               nullptr, nullptr, nullptr),
                  db);
            tables << table;
        }
        // Creating the tables is left out of the time. For the pair, both fills are counted.
        const auto start = Clock::now();
        for (const QString &table : tables)
            fill(db, table, texts);
        const double build = msSince(start);
        // Moves everything from the write-ahead log into the main file; the size read next would
        // otherwise miss the pages still in the log.
        check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
        const double size = double(QFileInfo(path).size()) / 1e6;

        // The pair answers from its unicode61 table: what trigram adds to it is its size.
        const bool trigramOnly = variant.trigram;
        const QString table = tables.first();
        QStringList timings;
        for (const QString &query : typical) {
            const QString expression =
                trigramOnly ? trigramExpression(query) : SearchTerms::matchExpression(query);
            std::vector<double> runs;
            qsizetype found = 0;
            // Each run prepares the query and reads every match. Of the 15 sorted times, index 15
            // / 2 = 7 is the median, with seven on either side.
            for (int r = 0; r < 15; ++r) {
                const auto at = Clock::now();
                found = matches(db, table, expression).size();
                runs.push_back(msSince(at));
            }
            std::sort(runs.begin(), runs.end());
            timings
                << QStringLiteral("%1 ms (%2)").arg(runs[runs.size() / 2], 0, 'f', 1).arg(found);
        }

        // The table of cases, on a small index of the same kind.
        sqlite3 *small = open(path + QStringLiteral(".cases"));
        // The cases have a file of their own, so they add nothing to the size or the timings
        // above.
        check(sqlite3_exec(
                  small,
                  ("CREATE VIRTUAL TABLE c USING " + variant.tables.first()).toUtf8().constData(),
                  nullptr, nullptr, nullptr),
              small);
        fill(small, QStringLiteral("c"), fixtureTexts);
        int right = 0;
        QStringList wrong;
        for (const Case &c : cases) {
            const QString text = QString::fromUtf8(c.text);
            const QString expression =
                trigramOnly ? trigramExpression(text) : SearchTerms::matchExpression(text);
            QList<qint64> rows = matches(small, QStringLiteral("c"), expression);
            // The query has no ORDER BY, so the rows are put in the order `cases` lists them
            // before comparing.
            std::sort(rows.begin(), rows.end());
            if (rows == c.rows)
                ++right;
            else
                wrong << QStringLiteral("«%1»").arg(text);
        }
        sqlite3_close(small);
        sqlite3_close(db);

        // The cells must follow the order of the header printed above, with one timing per typical
        // query. The temporary byte arrays behind constData() live until the end of this whole
        // statement, so the call has to stay one expression.
        std::printf("| %s | %.0f ms | %.1f MB | %.2f× | %s | %d of %d%s |\n", variant.name, build,
                    size, size * 1e6 / double(textBytes),
                    timings.join(QStringLiteral(" | ")).toUtf8().constData(), right,
                    int(std::size(cases)),
                    wrong.isEmpty()
                        ? ""
                        : (QStringLiteral(" (wrong: ") + wrong.join(QStringLiteral(", ")) + u')')
                              .toUtf8()
                              .constData());
    }
    return 0;
}

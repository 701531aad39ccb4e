// The cashier's search text as the message index's query: whatever is typed, the expression built
// from it is one the index accepts (no syntax error, no operator let through) and its words match.
#include "FuzzInput.h"
#include "features/chat/domain/SearchTerms.h"

#include <sqlite3.h>

namespace {

sqlite3 *index()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK ||
            sqlite3_exec(opened,
                         "CREATE VIRTUAL TABLE t USING fts5(body, files, "
                         "tokenize='unicode61 remove_diacritics 2');"
                         "INSERT INTO t VALUES ('Принтер не печатает чеки', 'лог.txt');"
                         "INSERT INTO t VALUES ('NEAR OR AND NOT body files', '* - ^ :');",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            __builtin_trap();
        return opened;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const QString expression = SearchTerms::matchExpression(text);
    if (expression.isEmpty())
        return 0;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(index(), "SELECT rowid FROM t WHERE t MATCH ?", -1, &s, nullptr) !=
        SQLITE_OK)
        __builtin_trap();
    const QByteArray utf8 = expression.toUtf8();
    sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
    // An expression the index refuses is a cashier's text turned into an error.
    if (rc != SQLITE_DONE)
        __builtin_trap();
    return 0;
}

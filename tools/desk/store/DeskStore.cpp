/*
 * Keeps JSON documents in memory by kind and id and mirrors them in one SQLite table. The
 * constructor loads the whole table, and lookups then use memory alone. find and all return
 * pointers into that memory, so edits made through them reach the database only after save, while
 * put and remove change both sides. These three also raise the revision of the kind.
 */
#include "store/DeskStore.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {

// Finalizes its statement on scope exit, also when an exception passes. A failed prepare leaves
// the handle null, so a throwing constructor leaks nothing.
struct Statement
{
    sqlite3_stmt *handle = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(handle); }
    void bind(int index, const QByteArray &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text; callers pass temporaries such as
        // kind.toUtf8() that are gone before the step.
        sqlite3_bind_text(handle, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
};

} // namespace

DeskStore::DeskStore(const QString &path)
{
    // An empty path gives an in-memory database that vanishes on close.
    const QByteArray file = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
    if (sqlite3_open(file.constData(), &_db) != SQLITE_OK) {
        // SQLite can return a handle even when opening fails, so its message is copied before the
        // handle is closed.
        const std::string error = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw std::runtime_error("cannot open " + file.toStdString() + ": " + error);
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE IF NOT EXISTS documents (kind TEXT NOT NULL, id TEXT NOT NULL, "
         "body TEXT NOT NULL, PRIMARY KEY (kind, id))");
    Statement select(_db, "SELECT kind, id, body FROM documents");
    while (sqlite3_step(select.handle) == SQLITE_ROW) {
        const auto text = [&](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(select.handle, column)));
        };
        const QByteArray body(
            reinterpret_cast<const char *>(sqlite3_column_text(select.handle, 2)));
        // With exceptions off, a body that does not parse comes back discarded and its row is
        // skipped.
        Json document = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (!document.is_discarded())
            _documents[text(0)][text(1)] = std::move(document);
    }
}

DeskStore::~DeskStore()
{
    sqlite3_close(_db);
}

DeskStore::Json *DeskStore::find(const QString &kind, const QString &id)
{
    const auto byKind = _documents.find(kind);
    if (byKind == _documents.end())
        return nullptr;
    const auto it = byKind->second.find(id);
    return it == byKind->second.end() ? nullptr : &it->second;
}

std::vector<DeskStore::Json *> DeskStore::all(const QString &kind)
{
    std::vector<Json *> documents;
    // An unknown kind gets an empty entry here and yields an empty list.
    for (auto &[id, document] : _documents[kind])
        documents.push_back(&document);
    return documents;
}

DeskStore::Json &DeskStore::put(const QString &kind, const QString &id, Json document)
{
    Json &stored = _documents[kind][id] = std::move(document);
    ++_revisions[kind];
    write(kind, id, stored);
    return stored;
}

void DeskStore::save(const QString &kind, const QString &id)
{
    // An unknown id is ignored and raises no revision.
    if (const Json *document = find(kind, id)) {
        ++_revisions[kind];
        write(kind, id, *document);
    }
}

void DeskStore::remove(const QString &kind, const QString &id)
{
    _documents[kind].erase(id);
    ++_revisions[kind];
    Statement statement(_db, "DELETE FROM documents WHERE kind = ? AND id = ?");
    statement.bind(1, kind.toUtf8());
    statement.bind(2, id.toUtf8());
    sqlite3_step(statement.handle);
}

qint64 DeskStore::next(const QString &counter)
{
    Json *document = find("counter", counter);
    // The first call gives 1, and a stored 7 gives 8. The new value is written before it is
    // returned, so numbering continues after a restart.
    const qint64 value = document ? document->value("value", qint64(0)) + 1 : 1;
    Json updated;
    updated["value"] = value;
    put("counter", counter, updated);
    return value;
}

void DeskStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "unknown error";
        // SQLite allocated the message, so it is freed here after being copied.
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

void DeskStore::write(const QString &kind, const QString &id, const Json &document)
{
    // The primary key on kind and id makes this replace an existing row instead of adding a
    // second.
    Statement statement(_db, "INSERT OR REPLACE INTO documents (kind, id, body) VALUES (?, ?, ?)");
    statement.bind(1, kind.toUtf8());
    statement.bind(2, id.toUtf8());
    statement.bind(3, QByteArray::fromStdString(document.dump()));
    if (sqlite3_step(statement.handle) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(_db));
}

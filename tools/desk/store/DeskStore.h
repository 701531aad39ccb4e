#pragma once

#include <QHash>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

struct sqlite3;

/// The desk's whole state: documents (JSON objects) by kind and id, kept in memory and written
/// through to SQLite — a file when a path is given, an in-memory database otherwise.
class DeskStore
{
public:
    using Json = nlohmann::ordered_json;

    /// Throws std::runtime_error when the database cannot be opened.
    explicit DeskStore(const QString &path = {});
    ~DeskStore();
    DeskStore(const DeskStore &) = delete;
    DeskStore &operator=(const DeskStore &) = delete;

    Json *find(const QString &kind, const QString &id);
    /// Every document of a kind, in id order.
    std::vector<Json *> all(const QString &kind);
    /// Inserts or replaces a document and writes it through.
    Json &put(const QString &kind, const QString &id, Json document);
    /// Writes a changed document through.
    void save(const QString &kind, const QString &id);
    void remove(const QString &kind, const QString &id);
    /// The next value of a named counter, starting at 1; survives restarts with the file.
    qint64 next(const QString &counter);
    /// Goes up with every put, save and remove of a document of this kind: what was read from
    /// the kind's documents while it stays the same is still true.
    qint64 revision(const QString &kind) const { return _revisions.value(kind); }

private:
    void exec(const char *sql);
    void write(const QString &kind, const QString &id, const Json &document);

    sqlite3 *_db = nullptr;
    std::map<QString, std::map<QString, Json>> _documents;
    QHash<QString, qint64> _revisions;
};

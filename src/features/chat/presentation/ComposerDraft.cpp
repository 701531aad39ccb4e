/*
 * Holds the unsent text and files in memory and mirrors them to the chat store. An edit marks the
 * draft dirty and restarts a single-shot timer, so a burst of typing becomes one write. No edit is
 * marked or written until the stored draft has been read; that read then merges it with what was
 * entered meanwhile. Reads and writes run as detached coroutines.
 */
#include "features/chat/presentation/ComposerDraft.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/presentation/common/FeedTexts.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/SyncStateRows.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Stands apart from the class and takes its values by copy, so a write started in the destructor
// never touches the destroyed draft.
QCoro::Task<> store(QPointer<ChatDatabase> database, QString value)
{
    if (!database)
        co_return;
    auto saved = database->run(
        [value](ChatStore &store) { SyncStateRows::set(store, ComposerDraft::storeKey, value); });
    co_await saved;
}

} // namespace

ComposerDraft::ComposerDraft(ChatDatabase &database, QObject *parent)
    : QObject(parent)
    , _database(&database)
{
    _settle.setSingleShot(true);
    _settle.setInterval(settleMs);
    connect(&_settle, &QTimer::timeout, this, &ComposerDraft::writeNow);
    load();
}

ComposerDraft::~ComposerDraft()
{
    if (_dirty && _loaded)
        writeNow();
}

void ComposerDraft::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    emit textChanged();
    changed();
}

QStringList ComposerDraft::fileNames() const
{
    QStringList names;
    names.reserve(_files.size());
    for (const QString &path : _files)
        names << FeedTexts::baseName(path);
    return names;
}

void ComposerDraft::addFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    _files << paths;
    emit filesChanged();
    changed();
}

void ComposerDraft::removeFile(int index)
{
    if (index < 0 || index >= _files.size())
        return;
    _files.removeAt(index);
    emit filesChanged();
    changed();
}

void ComposerDraft::clear()
{
    setText(QString());
    if (_files.isEmpty())
        return;
    _files.clear();
    emit filesChanged();
    changed();
}

void ComposerDraft::load()
{
    // The new number makes a read still under way outdated.
    startDetached(read(++_round), QStringLiteral("composer draft"));
}

void ComposerDraft::flush()
{
    if (_dirty && _loaded)
        writeNow();
}

void ComposerDraft::reload()
{
    _settle.stop();
    _dirty = false;
    // Lowered before `clear`, so that emptying the composer does not count as an edit and get
    // written over the draft about to be read.
    _loaded = false;
    clear();
    load();
}

void ComposerDraft::changed()
{
    if (!_loaded)
        return;
    _dirty = true;
    _settle.start();
}

void ComposerDraft::writeNow()
{
    _settle.stop();
    // Lowered before the write has finished: an edit made meanwhile marks the draft again and gets
    // a write of its own.
    _dirty = false;
    startDetached(store(_database, encode(_text, _files)), QStringLiteral("composer draft"));
}

QString ComposerDraft::encode(const QString &text, const QStringList &files)
{
    // An empty draft is stored as an empty string, which `read` compares as equal to no stored
    // value.
    if (text.isEmpty() && files.isEmpty())
        return {};
    const QJsonObject object{{QStringLiteral("text"), text},
                             {QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::pair<QString, QStringList> ComposerDraft::decode(const QString &stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    QStringList files;
    for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray()) {
        if (file.isString() && !file.toString().isEmpty())
            files << file.toString();
    }
    return {object.value(QStringLiteral("text")).toString(), files};
}

QCoro::Task<> ComposerDraft::read(quint64 round)
{
    QPointer<ComposerDraft> self(this);
    std::optional<QString> stored;
    try {
        if (_database)
            stored = co_await _database->run(
                [](ChatStore &store) { return SyncStateRows::get(store, storeKey); });
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Черновик не прочитан: ") + describeCurrentException());
    }
    // A read started as round 1 stops here once a reload has made the round 2; its result belongs
    // to the earlier content.
    if (!self || round != _round)
        co_return;
    const auto [text, files] = decode(stored.value_or(QString()));
    // Text typed during the read wins over the stored text, while stored files are added after the
    // new ones. With "a" and file x stored and "b" typed meanwhile, the draft becomes "b" with x,
    // and the comparison below schedules a write.
    if (_text.isEmpty())
        setText(text);
    addFiles(files);
    // Raised only after the restoring calls above, whose `changed` would otherwise schedule a
    // write of what was just read. A failed read gets here too, so later edits are still saved.
    _loaded = true;
    // What the cashier did before the read stays, and the store hears of it.
    if (encode(_text, _files) != stored.value_or(QString()))
        changed();
}

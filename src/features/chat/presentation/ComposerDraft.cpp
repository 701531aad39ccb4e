#include "features/chat/presentation/ComposerDraft.h"

#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/SyncStateRows.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <stdexcept>

namespace {

ChatDatabase &database()
{
    return AppContainer::current().get<ChatDatabase>();
}

} // namespace

ComposerDraft::ComposerDraft(QObject *parent)
    : QObject(parent)
{
    _settle.setSingleShot(true);
    _settle.setInterval(settleMs);
    connect(&_settle, &QTimer::timeout, this, [this] {
        _dirty = false;
        startDetached(write(encode(_text, _files)), QStringLiteral("composer draft"));
    });
}

void ComposerDraft::componentComplete()
{
    startDetached(load(), QStringLiteral("composer draft"));
}

ComposerDraft::~ComposerDraft()
{
    // A change still waiting goes to the store as the screen closes.
    if (_dirty && _loaded)
        startDetached(write(encode(_text, _files)), QStringLiteral("composer draft"));
}

void ComposerDraft::keep(const QString &text, const QStringList &files)
{
    if (text == _text && files == _files)
        return;
    _text = text;
    _files = files;
    // Until the stored draft has been read, writing would replace it with the empty composer.
    if (!_loaded)
        return;
    _dirty = true;
    _settle.start();
}

QString ComposerDraft::encode(const QString &text, const QStringList &files)
{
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

QCoro::Task<> ComposerDraft::load()
{
    QPointer<ComposerDraft> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await database().run(
            [](ChatStore &store) { return SyncStateRows::get(store, storeKey); });
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"),
                     QStringLiteral("Черновик не прочитан: ") + describeCurrentException());
    }
    if (!self)
        co_return;
    self->_loaded = true;
    const auto [text, files] = decode(stored.value_or(QString()));
    if (!text.isEmpty() || !files.isEmpty()) {
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << QUrl::fromLocalFile(file);
        emit self->restored(text, urls);
    }
}

QCoro::Task<> ComposerDraft::write(QString value)
{
    auto saved =
        database().run([value](ChatStore &store) { SyncStateRows::set(store, storeKey, value); });
    co_await saved;
}

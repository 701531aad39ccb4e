#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <utility>

class ChatDatabase;

/// The composer's unsent text and the files waiting to go with it, kept in the chat store so that
/// closing the program (or the screen) loses nothing: written shortly after each change, read
/// back when it is made and by `reload`.
class ComposerDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat screen's controller")

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Paths of the files, in the order they were added; duplicates allowed.
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)
    /// Their base names, for the chips.
    Q_PROPERTY(QStringList fileNames READ fileNames NOTIFY filesChanged)

public:
    /// The store key it lives under.
    static inline const QString storeKey = QStringLiteral("composer_draft");
    /// How long after the last change the draft is written.
    static constexpr int settleMs = 400;

    /// Reads the stored draft at once; `database` must outlive the draft.
    explicit ComposerDraft(ChatDatabase &database, QObject *parent = nullptr);
    /// A change still waiting goes to the store.
    ~ComposerDraft() override;

    QString text() const { return _text; }
    void setText(const QString &text);
    Q_SIGNAL void textChanged();

    QStringList files() const { return _files; }
    QStringList fileNames() const;
    Q_SIGNAL void filesChanged();
    void addFiles(const QStringList &paths);
    void removeFile(int index);

    /// Empties text and files, as a message takes them.
    void clear();
    /// Writes a change still waiting now.
    void flush();
    /// Forgets what it holds, unwritten, and reads the store again: the store now holds another
    /// terminal's chat.
    void reload();

    /// The stored form: a JSON object {"text", "files"}.
    static QString encode(const QString &text, const QStringList &files);
    /// Reads `encode`'s form; anything unreadable is an empty draft.
    static std::pair<QString, QStringList> decode(const QString &stored);

private:
    void load();
    QCoro::Task<> read(quint64 round);
    void changed();
    void writeNow();

    QPointer<ChatDatabase> _database;
    QTimer _settle;
    QString _text;
    QStringList _files;
    bool _dirty = false;
    /// Until the stored draft has been read, writing would replace it with the empty composer.
    bool _loaded = false;
    /// Counts the reads: one that a reload overtook is dropped.
    quint64 _round = 0;
};

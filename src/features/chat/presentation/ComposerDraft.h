#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <utility>

/// The composer's unsent text and files, kept in the chat store so that closing the program (or
/// the screen) loses nothing: written shortly after each change, read back once when the screen
/// opens (`restored`).
class ComposerDraft : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    /// The store key it lives under.
    static inline const QString storeKey = QStringLiteral("composer_draft");
    /// How long after the last change the draft is written.
    static constexpr int settleMs = 400;

    explicit ComposerDraft(QObject *parent = nullptr);
    ~ComposerDraft() override;

    void classBegin() override {}
    /// Reads the stored draft once the screen's handlers are connected: a store that answers at
    /// once would otherwise announce the draft to nobody.
    void componentComplete() override;

    /// Notes the composer's current text and files; an empty text without files clears the draft.
    Q_INVOKABLE void keep(const QString &text, const QStringList &files);

    /// The stored form: a JSON object {"text", "files"}.
    static QString encode(const QString &text, const QStringList &files);
    /// Reads `encode`'s form; anything unreadable is an empty draft.
    static std::pair<QString, QStringList> decode(const QString &stored);

signals:
    /// The stored draft, once, after the screen opened (not sent when there is none).
    void restored(const QString &text, const QList<QUrl> &files);

private:
    QCoro::Task<> load();
    QCoro::Task<> write(QString value);

    QTimer _settle;
    QString _text;
    QStringList _files;
    bool _dirty = false;
    bool _loaded = false;
};

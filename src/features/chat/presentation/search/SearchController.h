#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class ChatDatabase;
class SearchResultsModel;
Q_MOC_INCLUDE("features/chat/presentation/search/SearchResultsModel.h")

/// The search view's controller: the cashier's text, searched in the stored history a moment
/// after the last key (on the store's worker, so typing never waits for it), the newest results
/// first, whether the store may hold less than the server, and opening a result.
class SearchController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat screen's controller")

    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(SearchResultsModel *results READ results CONSTANT)
    /// A search is waiting for its debounce or running.
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    /// The last search of a text with words found nothing.
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY stateChanged)
    /// Older history than the stored one may be on the server (the view says so at its end).
    Q_PROPERTY(bool notAllStored READ notAllStored NOTIFY stateChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY stateChanged)

public:
    /// Results read at most; the view is for finding, not for reading the whole history.
    static constexpr int resultLimit = 200;
    /// How long after the last key the text is searched.
    static constexpr int debounceMs = 150;

    /// Whether the server may still hold older history than the store.
    using MoreOnServer = std::function<bool()>;
    /// Pages older history in from the server.
    using LoadOlder = std::function<QCoro::Task<>()>;

    /// `database` must outlive it.
    SearchController(ChatDatabase &database, MoreOnServer moreOnServer, LoadOlder loadOlder,
                     QObject *parent = nullptr);

    QString query() const { return _query; }
    void setQuery(const QString &query);
    Q_SIGNAL void queryChanged();

    SearchResultsModel *results() const { return _results; }
    bool searching() const { return _searching; }
    bool nothingFound() const { return _nothingFound; }
    bool notAllStored() const { return _notAllStored; }
    bool loadingOlder() const { return _loadingOlder; }
    Q_SIGNAL void stateChanged();

    /// Pages older history in from the server, then searches again.
    Q_INVOKABLE void loadOlderAndSearch();
    /// Opens the result at `row`: `opened` names its message and ticket.
    Q_INVOKABLE void open(int row);
    Q_SIGNAL void opened(const QString &messageId, const QString &ticketId);

    /// The search of the current text as a task (tests await it); the last one asked wins.
    QCoro::Task<> search();

private:
    QCoro::Task<> loadOlderThenSearch();

    QPointer<ChatDatabase> _database;
    MoreOnServer _moreOnServer;
    LoadOlder _loadOlder;
    SearchResultsModel *_results;
    QTimer _debounce;
    QString _query;
    bool _searching = false;
    bool _nothingFound = false;
    bool _notAllStored = false;
    bool _loadingOlder = false;
    /// Tells a search's answer from that of a later text.
    quint64 _round = 0;
};

#pragma once

#include "features/chat/domain/SearchHit.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <vector>

/// The lines of the search view, newest first: who wrote, on which day, in which ticket, and the
/// part of the text (or of the files' names) around the match with the matched words in bold.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the search controller")

public:
    enum Role
    {
        MessageIdRole = Qt::UserRole + 1,
        TicketIdRole,
        AuthorRole,
        DayTextRole,
        TicketTextRole,
        SnippetRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Shows `hits`, their matches marked for `words` (folded), days told as seen at `now`.
    void show(std::vector<SearchHit> hits, const QStringList &words, const QDateTime &now);
    const SearchHit *hit(int row) const;

private:
    struct Line
    {
        SearchHit hit;
        QString author;
        QString dayText;
        QString ticketText;
        QString snippet;
    };

    std::vector<Line> _lines;
};

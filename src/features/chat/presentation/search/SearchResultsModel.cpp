/*
 * Turns search hits into rows ready for display in a Qt list view. Each new result replaces all
 * rows inside one model reset, with author, day, ticket title and snippet worked out at that
 * moment and stored beside the hit. Reads by role then only look up stored values, so a day label
 * stays as it was at the time of the last reset.
 */
#include "features/chat/presentation/search/SearchResultsModel.h"

#include "features/chat/presentation/common/FeedTexts.h"
#include "features/chat/presentation/search/SearchTexts.h"

namespace {

/// Who wrote it, as the feed names them: the agent by name, the register as "Вы".
QString authorOf(const LocalMessage &message)
{
    if (message.authorKind == QLatin1String("terminal"))
        return QStringLiteral("Вы");
    // An empty name counts as missing. A system message that carries a name shows it; the generic
    // words below are the fallback.
    if (message.authorName && !message.authorName->isEmpty())
        return *message.authorName;
    return message.authorKind == QLatin1String("system") ? QStringLiteral("Система")
                                                         : QStringLiteral("Поддержка");
}

} // namespace

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so the cast to size_t below cannot wrap.
    if (!index.isValid() || index.row() >= int(_lines.size()))
        return {};
    const Line &line = _lines[size_t(index.row())];
    switch (role) {
    case MessageIdRole:
        return line.hit.message.id;
    case TicketIdRole:
        return line.hit.message.ticketId.value_or(QString());
    case AuthorRole:
        return line.author;
    case DayTextRole:
        return line.dayText;
    case TicketTextRole:
        return line.ticketText;
    case SnippetRole:
        return line.snippet;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{MessageIdRole, "messageId"}, {TicketIdRole, "ticketId"},     {AuthorRole, "author"},
            {DayTextRole, "dayText"},     {TicketTextRole, "ticketText"}, {SnippetRole, "snippet"}};
}

void SearchResultsModel::show(std::vector<SearchHit> hits, const QStringList &words,
                              const QDateTime &now)
{
    beginResetModel();
    _lines.clear();
    _lines.reserve(hits.size());
    for (SearchHit &hit : hits) {
        Line line;
        line.author = authorOf(hit.message);
        line.dayText = SearchTexts::dayText(hit.message.createdAt, now);
        // Without a number or a non-empty subject the ticket text stays empty.
        if (hit.ticketNumber && hit.ticketSubject && !hit.ticketSubject->isEmpty())
            line.ticketText = FeedTexts::ticketTitle(*hit.ticketNumber, hit.ticketSubject);
        const QString body = hit.message.body.value_or(QString());
        // Found by a file's name only: the names are what is worth showing.
        const QString names = hit.fileNames.join(QStringLiteral(", "));
        // A match in the body wins over the file names. If the body has none and two files are
        // attached, the snippet is built from "Файлы: " and both names; with no files it falls
        // back to the body.
        const bool byName = !SearchTexts::matches(body, words) && !names.isEmpty();
        line.snippet = SearchTexts::snippetHtml(byName ? (hit.fileNames.size() > 1
                                                              ? QStringLiteral("Файлы: ")
                                                              : QStringLiteral("Файл: ")) +
                                                             names
                                                       : body,
                                                words);
        // Moved last, because the texts above are read from the hit.
        line.hit = std::move(hit);
        _lines.push_back(std::move(line));
    }
    endResetModel();
}

// The pointer leads into _lines, so the next show() invalidates it; a row out of range gives
// nullptr.
const SearchHit *SearchResultsModel::hit(int row) const
{
    return row >= 0 && row < int(_lines.size()) ? &_lines[size_t(row)].hit : nullptr;
}

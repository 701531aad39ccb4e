/*
 * Serves quick messages to views by role and takes each new list as a whole. Incoming messages are
 * first paired with keys derived from their codes, then passed to applyRows together with the
 * stored rows.
 */
#include "features/chat/presentation/panel/QuickMessageListModel.h"

QuickMessageListModel::QuickMessageListModel(QObject *parent)
    : KeyedListModel(parent)
{}

int QuickMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant QuickMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const QuickMessage &message = _rows[size_t(index.row())].second;
    switch (role) {
    case CodeRole:
        return message.code;
    case TitleRole:
        return message.title;
    case BodyRole:
        return message.body;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickMessageListModel::roleNames() const
{
    return {{CodeRole, "code"}, {TitleRole, "title"}, {BodyRole, "body"}};
}

void QuickMessageListModel::setMessages(std::vector<QuickMessage> messages)
{
    std::vector<std::pair<QString, QuickMessage>> keyed;
    keyed.reserve(messages.size());
    QHash<QString, int> seen;
    for (QuickMessage &message : messages) {
        // operator[] starts an unseen code at 0, and n is the count before this message. Three
        // messages coded "a" therefore get the keys "a", "a#1" and "a#2".
        const int n = seen[message.code]++;
        QString key = n == 0 ? message.code : message.code + QLatin1Char('#') + QString::number(n);
        // The key has to be complete by now, because it is built from the code of the message that
        // is moved away here.
        keyed.emplace_back(std::move(key), std::move(message));
    }
    applyRows(
        _rows, std::move(keyed), [](const auto &row) { return row.first; },
        [](const auto &a, const auto &b) { return a.second == b.second; });
}

std::optional<QuickMessage> QuickMessageListModel::at(int row) const
{
    if (row < 0 || row >= int(_rows.size()))
        return std::nullopt;
    return _rows[size_t(row)].second;
}

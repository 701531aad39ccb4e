#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <utility>
#include <vector>

/// A list model that takes each new list as a whole and applies only its differences, matched by a
/// key: rows that left are removed, rows that came are inserted, rows whose content changed get
/// `dataChanged`. Views keep their items and scroll position across updates.
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    /// Turns `rows` into `next`. `keyOf(row)` must be unique within a list; `same(a, b)` tells
    /// whether a kept row needs redrawing. Falls back to a reset only when kept rows changed order.
    template <typename Row, typename KeyOf, typename Same>
    void applyRows(std::vector<Row> &rows, std::vector<Row> next, KeyOf keyOf, Same same)
    {
        QHash<QString, int> nextIndex;
        nextIndex.reserve(qsizetype(next.size()));
        for (int i = 0; i < int(next.size()); ++i)
            nextIndex.insert(keyOf(next[size_t(i)]), i);
        if (nextIndex.size() != qsizetype(next.size())) {
            resetTo(rows, std::move(next));
            return;
        }

        removeMissing(rows, [&](const Row &row) { return !nextIndex.contains(keyOf(row)); });

        int previous = -1;
        for (const Row &row : rows) {
            const int at = nextIndex.value(keyOf(row));
            if (at <= previous) {
                resetTo(rows, std::move(next));
                return;
            }
            previous = at;
        }

        std::vector<int> changed;
        size_t kept = 0;
        for (size_t n = 0; n < next.size();) {
            if (kept < rows.size() && keyOf(rows[kept]) == keyOf(next[n])) {
                if (!same(rows[kept], next[n])) {
                    rows[kept] = std::move(next[n]);
                    changed.push_back(int(kept));
                }
                ++kept;
                ++n;
                continue;
            }
            size_t end = n;
            while (end < next.size() &&
                   (kept >= rows.size() || keyOf(next[end]) != keyOf(rows[kept])))
                ++end;
            beginInsertRows({}, int(kept), int(kept + (end - n)) - 1);
            rows.insert(rows.begin() + qsizetype(kept),
                        std::make_move_iterator(next.begin() + qsizetype(n)),
                        std::make_move_iterator(next.begin() + qsizetype(end)));
            endInsertRows();
            kept += end - n;
            n = end;
        }
        notifyChanged(changed);
    }

    /// Emits `dataChanged` over `rows` (ascending), one signal per contiguous run.
    void notifyChanged(const std::vector<int> &rows)
    {
        for (size_t i = 0; i < rows.size();) {
            size_t last = i;
            while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
                ++last;
            emit dataChanged(index(rows[i]), index(rows[last]));
            i = last + 1;
        }
    }

private:
    template <typename Row, typename Gone> void removeMissing(std::vector<Row> &rows, Gone gone)
    {
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            if (!gone(rows[size_t(i)]))
                continue;
            const int last = i;
            while (i > 0 && gone(rows[size_t(i - 1)]))
                --i;
            beginRemoveRows({}, i, last);
            rows.erase(rows.begin() + i, rows.begin() + last + 1);
            endRemoveRows();
        }
    }

    template <typename Row> void resetTo(std::vector<Row> &rows, std::vector<Row> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

/*
 * Keeps its own copy of the marks on show and serves it to the view row by row. For changes within
 * one picture, follow() compares the new list with that copy by id and announces single rows;
 * reset() swaps the whole copy.
 */
#include "features/chat/presentation/capture/MarkListModel.h"

#include <algorithm>

namespace {

bool holds(const QList<Mark> &marks, int id)
{
    return std::any_of(marks.begin(), marks.end(),
                       [id](const Mark &mark) { return mark.id == id; });
}

} // namespace

int MarkListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant MarkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _shown.size())
        return {};
    const Mark &mark = _shown[index.row()];
    switch (role) {
    case MarkIdRole:
        return mark.id;
    case XRole:
        return mark.rect.x();
    case YRole:
        return mark.rect.y();
    case WidthRole:
        return mark.rect.width();
    case HeightRole:
        return mark.rect.height();
    case AutomaticRole:
        return mark.automatic;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkListModel::roleNames() const
{
    return {{MarkIdRole, "markId"},   {XRole, "markX"},           {YRole, "markY"},
            {WidthRole, "markWidth"}, {HeightRole, "markHeight"}, {AutomaticRole, "automatic"}};
}

void MarkListModel::follow(const QList<Mark> &marks)
{
    // Marks never change in place: a change is marks gone and marks come, each kept in order.
    for (qsizetype row = _shown.size() - 1; row >= 0; --row) {
        // Going from the last row up, a removal does not shift the rows still to be checked.
        if (holds(marks, _shown[row].id))
            continue;
        beginRemoveRows({}, int(row), int(row));
        _shown.remove(row);
        endRemoveRows();
    }
    // With 1, 3 shown and 1, 2, 3 wanted, row 1 holds 3, so 2 is inserted there and 3 moves down
    // to match at row 2.
    for (qsizetype row = 0; row < marks.size(); ++row) {
        if (row < _shown.size() && _shown[row].id == marks[row].id)
            continue;
        beginInsertRows({}, int(row), int(row));
        _shown.insert(row, marks[row]);
        endInsertRows();
    }
}

void MarkListModel::reset(const QList<Mark> &marks)
{
    // Each RedactionEdit numbers its marks from 1, so follow() could take another picture's mark
    // for one already shown.
    beginResetModel();
    _shown = marks;
    endResetModel();
}

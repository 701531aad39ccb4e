/*
 * Holds the marks and crop of one picture and records each change by the cashier as a step that
 * undo() can reverse. Steps are taken back strictly last first, which is what keeps the ids and
 * positions stored in them valid.
 */
#include "features/chat/presentation/capture/RedactionEdit.h"

#include <algorithm>

RedactionEdit::RedactionEdit(QSize pictureSize)
    : _size(pictureSize)
{}

QRect RedactionEdit::clipped(const QRect &rect) const
{
    return rect.normalized() & QRect(QPoint(), _size);
}

QList<QRect> RedactionEdit::blackRects() const
{
    QList<QRect> rects;
    for (const Mark &mark : _marks)
        rects.append(mark.rect);
    return rects;
}

int RedactionEdit::foundCount() const
{
    return int(std::count_if(_marks.begin(), _marks.end(),
                             [](const Mark &mark) { return mark.automatic; }));
}

std::optional<int> RedactionEdit::addMark(const QRect &rect)
{
    const QRect area = clipped(rect);
    // Measured after clipping: a drag 10 pixels wide that starts 8 pixels left of the picture
    // leaves 2 and makes no mark.
    if (area.width() < smallestMark || area.height() < smallestMark)
        return std::nullopt;
    const int id = _nextId++;
    _marks.append(Mark{id, area, false});
    _undo.append(Added{id});
    return id;
}

void RedactionEdit::addFound(const QList<QRect> &rects)
{
    for (const QRect &rect : rects) {
        const QRect area = clipped(rect);
        // No step is recorded, so undo() passes over found marks.
        if (!area.isEmpty())
            _marks.append(Mark{_nextId++, area, true});
    }
}

bool RedactionEdit::removeMark(int id)
{
    const auto found = std::find_if(_marks.begin(), _marks.end(),
                                    [id](const Mark &mark) { return mark.id == id; });
    if (found == _marks.end())
        return false;
    const qsizetype index = found - _marks.begin();
    // The whole mark is stored with its position, so undo() brings it back with the same id and in
    // the same place in the stacking order.
    _undo.append(Removed{*found, index});
    _marks.remove(index);
    return true;
}

void RedactionEdit::setCrop(std::optional<QRect> crop)
{
    std::optional<QRect> area;
    if (crop) {
        area = clipped(*crop);
        // A crop that is too small or covers the whole picture counts as none, and so clears an
        // earlier one.
        if (area->width() < smallestMark || area->height() < smallestMark ||
            *area == QRect(QPoint(), _size))
            area.reset();
    }
    // Setting the same crop again must not leave a step that undoes nothing.
    if (area == _crop)
        return;
    _undo.append(Cropped{_crop});
    _crop = area;
}

bool RedactionEdit::undo()
{
    if (_undo.isEmpty())
        return false;
    const Step step = _undo.takeLast();
    if (const auto *added = std::get_if<Added>(&step)) {
        // Looked up by id, since found marks may have been appended after it.
        _marks.removeIf([id = added->id](const Mark &mark) { return mark.id == id; });
    } else if (const auto *removed = std::get_if<Removed>(&step)) {
        // Found marks only join at the end, so the old position still fits: B removed from A, B, C
        // returns between A and C even if D came meanwhile.
        _marks.insert(std::min(removed->index, _marks.size()), removed->mark);
    } else {
        _crop = std::get<Cropped>(step).before;
    }
    return true;
}

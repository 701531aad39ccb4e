#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>
#include <variant>

/// One black-out on the picture, in the picture's pixels.
struct Mark
{
    int id = 0;
    QRect rect;
    /// Found by the text reader rather than drawn by the cashier.
    bool automatic = false;

    friend bool operator==(const Mark &, const Mark &) = default;
};

/// The cashier's work on one picture: the black-outs (their own and those found for them) and
/// the optional crop, with an undo of the cashier's own changes, last first. Marks found by the
/// text reader arrive on their own time and are no step to undo, but removing one is.
class RedactionEdit
{
public:
    /// Drags shorter than this either way are clicks, not marks.
    static constexpr int smallestMark = 4;

    RedactionEdit() = default;
    explicit RedactionEdit(QSize pictureSize);

    QSize pictureSize() const { return _size; }
    const QList<Mark> &marks() const { return _marks; }
    std::optional<QRect> crop() const { return _crop; }
    /// The rectangles to burn in: every mark, found or drawn.
    QList<QRect> blackRects() const;
    /// How many of the found marks are still there.
    int foundCount() const;

    /// A mark the cashier drew, clipped to the picture; none when it is too small to be meant.
    std::optional<int> addMark(const QRect &rect);
    /// Marks the text reader found, clipped to the picture.
    void addFound(const QList<QRect> &rects);
    bool removeMark(int id);
    /// Keeps only `crop` of the picture (none: the whole picture); clipped to it.
    void setCrop(std::optional<QRect> crop);

    bool canUndo() const { return !_undo.isEmpty(); }
    /// Takes back the cashier's last change; false when there is none.
    bool undo();

private:
    struct Added
    {
        int id;
    };
    struct Removed
    {
        Mark mark;
        qsizetype index;
    };
    struct Cropped
    {
        std::optional<QRect> before;
    };
    using Step = std::variant<Added, Removed, Cropped>;

    QRect clipped(const QRect &rect) const;

    QSize _size;
    QList<Mark> _marks;
    std::optional<QRect> _crop;
    QList<Step> _undo;
    int _nextId = 1;
};

#pragma once

#include "features/chat/presentation/capture/MarkListModel.h"
#include "features/chat/presentation/capture/RedactionEdit.h"
#include "platform/ScreenGrab.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

/// The editor's state for one capture: the grabbed screens (in memory only), the cashier's marks
/// and crop on each, and the search for private text, which runs on a worker thread per screen
/// while the editor is already usable. Coordinates are the picture's own pixels throughout.
class CaptureEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the capture")

    Q_PROPERTY(int screenCount READ screenCount CONSTANT)
    Q_PROPERTY(int currentScreen READ currentScreen NOTIFY screenChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY screenChanged)
    Q_PROPERTY(MarkListModel *marks READ marks CONSTANT)
    Q_PROPERTY(bool cropped READ cropped NOTIFY editChanged)
    Q_PROPERTY(QRect crop READ cropRect NOTIFY editChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY editChanged)
    Q_PROPERTY(int foundCount READ foundCount NOTIFY editChanged)
    Q_PROPERTY(int selectedMark READ selectedMark NOTIFY selectionChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString searchNote READ searchNote NOTIFY searchChanged)

public:
    /// Finds the places of private text in a picture; runs on a worker thread and may throw.
    using Search = std::function<QList<QRect>(const QImage &)>;
    /// The text reader with the rules for card numbers, phone numbers and e-mail addresses.
    static Search privateTextSearch();

    CaptureEditor(ScreenPictures pictures, Search search, QObject *parent = nullptr);
    ~CaptureEditor() override;

    int screenCount() const { return int(_screens.size()); }
    int currentScreen() const { return _current; }
    QSize pictureSize() const;
    MarkListModel *marks() { return &_marks; }
    bool cropped() const { return edit().crop().has_value(); }
    QRect cropRect() const { return edit().crop().value_or(QRect()); }
    bool canUndo() const { return edit().canUndo(); }
    int foundCount() const { return edit().foundCount(); }
    int selectedMark() const { return _selected; }
    bool searching() const;
    QString searchNote() const;

    /// The grabbed picture of screen `index`, unchanged.
    const QImage &picture(int index) const;
    const RedactionEdit &edit() const { return _screens[size_t(_current)].edit; }
    /// The picture on screen with its marks burnt in and its crop applied: what is sent.
    QImage finishedPicture() const;

    Q_INVOKABLE void addMark(const QRectF &rect);
    Q_INVOKABLE void removeMark(int id);
    Q_INVOKABLE void select(int id);
    /// The topmost mark at `point` (picture pixels); 0 when there is none.
    Q_INVOKABLE int markAt(const QPointF &point) const;
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void setCrop(const QRectF &rect);
    Q_INVOKABLE void clearCrop();
    Q_INVOKABLE void showScreen(int index);

signals:
    void screenChanged();
    void editChanged();
    void selectionChanged();
    void searchChanged();
    /// The search of screen `index` ended (found, nothing found or failed).
    void searchFinished(int index);

private:
    enum class SearchState
    {
        waiting,
        running,
        done,
        failed
    };
    struct Screen
    {
        ScreenPicture picture;
        RedactionEdit edit;
        SearchState search = SearchState::waiting;
        int found = 0;
    };

    void startSearch(int index);
    QCoro::Task<> runSearch(int index);
    /// Applies a change to the picture on screen and tells the view what changed.
    void change(const std::function<void(RedactionEdit &)> &step);

    std::vector<Screen> _screens;
    int _current = 0;
    int _selected = 0;
    Search _search;
    MarkListModel _marks;
};

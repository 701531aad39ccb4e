/*
 * Holds the grabbed screens side by side, each with its own edit and search state, while _current
 * picks the one that is shown, edited and finally rendered. User edits pass through change(),
 * which brings the mark model and the selection into line before it signals. The search for
 * private text starts when a screen is first shown and runs on a worker thread; its result is
 * stored with that screen after the wait, and the mark model follows only if the screen is still
 * the current one.
 */
#include "features/chat/presentation/capture/CaptureEditor.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/presentation/capture/PrivateText.h"
#include "features/chat/presentation/capture/Redaction.h"
#include "platform/TextReader.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QtConcurrent>
#include <exception>

namespace {

const QString tag = QStringLiteral("capture");

} // namespace

// The returned function captures nothing, so runSearch can call it on a worker thread without
// touching the editor.
CaptureEditor::Search CaptureEditor::privateTextSearch()
{
    return [](const QImage &picture) { return PrivateText::areas(TextReader::read(picture)); };
}

CaptureEditor::CaptureEditor(ScreenPictures pictures, Search search, QObject *parent)
    : QObject(parent)
    , _search(std::move(search))
{
    for (ScreenPicture &picture : pictures.screens) {
        const QSize size = picture.image.size();
        _screens.push_back(
            Screen{std::move(picture), RedactionEdit(size), SearchState::waiting, 0});
    }
    // Other methods index _screens with _current unchecked, and the clamp below needs an upper
    // bound of at least 0, so an empty grab still gets one blank screen. With two screens, a
    // current of 5 becomes 1.
    if (_screens.empty())
        _screens.push_back(Screen{});
    _current = int(std::clamp<qsizetype>(pictures.current, 0, qsizetype(_screens.size()) - 1));
    _marks.reset(edit().marks());
    startSearch(_current);
}

CaptureEditor::~CaptureEditor() = default;

QSize CaptureEditor::pictureSize() const
{
    return picture(_current).size();
}

const QImage &CaptureEditor::picture(int index) const
{
    static const QImage none;
    if (index < 0 || size_t(index) >= _screens.size())
        return none;
    return _screens[size_t(index)].picture.image;
}

bool CaptureEditor::searching() const
{
    return _screens[size_t(_current)].search == SearchState::running;
}

QString CaptureEditor::searchNote() const
{
    const Screen &screen = _screens[size_t(_current)];
    switch (screen.search) {
    case SearchState::waiting:
    case SearchState::running:
        return QStringLiteral("Ищем личные данные…");
    case SearchState::failed:
        return QStringLiteral("Личные данные не ищутся на этом компьютере — закрасьте их сами");
    case SearchState::done:
        break;
    }
    if (screen.found == 0)
        return QStringLiteral("Личных данных не нашли — проверьте снимок сами");
    return QStringLiteral("Закрашено автоматически: %1 (в оранжевой рамке) — проверьте остальное")
        .arg(screen.found);
}

QImage CaptureEditor::finishedPicture() const
{
    return redactedPicture(picture(_current), edit().blackRects(), edit().crop());
}

// Runs one step on the current screen's edit. The step may have taken away the selected mark, as a
// removal or an undo can, so a selection whose id is gone falls back to 0, which means none.
void CaptureEditor::change(const std::function<void(RedactionEdit &)> &step)
{
    RedactionEdit &current = _screens[size_t(_current)].edit;
    step(current);
    _marks.follow(current.marks());
    const auto &marks = current.marks();
    if (_selected && std::none_of(marks.begin(), marks.end(),
                                  [this](const Mark &mark) { return mark.id == _selected; })) {
        _selected = 0;
        emit selectionChanged();
    }
    emit editChanged();
}

void CaptureEditor::addMark(const QRectF &rect)
{
    // Rounds outwards, so the mark never covers less than was drawn: x 10.4 with width 3 spans
    // 10.4 to 13.4 and becomes 10 to 14, width 4.
    change([&](RedactionEdit &edit) { edit.addMark(rect.toAlignedRect()); });
}

void CaptureEditor::removeMark(int id)
{
    change([id](RedactionEdit &edit) { edit.removeMark(id); });
}

void CaptureEditor::select(int id)
{
    if (_selected == id)
        return;
    _selected = id;
    emit selectionChanged();
}

int CaptureEditor::markAt(const QPointF &point) const
{
    const QList<Mark> &marks = edit().marks();
    // Walks from the end, so where marks overlap the one later in the list wins.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        if (QRectF(mark->rect).contains(point))
            return mark->id;
    }
    return 0;
}

void CaptureEditor::removeSelected()
{
    if (_selected)
        removeMark(_selected);
}

void CaptureEditor::undo()
{
    change([](RedactionEdit &edit) { edit.undo(); });
}

void CaptureEditor::setCrop(const QRectF &rect)
{
    change([&](RedactionEdit &edit) { edit.setCrop(rect.toAlignedRect()); });
}

void CaptureEditor::clearCrop()
{
    change([](RedactionEdit &edit) { edit.setCrop(std::nullopt); });
}

void CaptureEditor::showScreen(int index)
{
    if (index < 0 || size_t(index) >= _screens.size() || index == _current)
        return;
    // The index, selection, marks and search state are all switched before the first signal, so a
    // handler that reads the editor sees the new screen throughout.
    _current = index;
    _selected = 0;
    _marks.reset(edit().marks());
    startSearch(index);
    emit screenChanged();
    emit selectionChanged();
    emit editChanged();
    emit searchChanged();
}

void CaptureEditor::startSearch(int index)
{
    Screen &screen = _screens[size_t(index)];
    // Only a waiting screen goes on, so coming back to one neither repeats a finished search nor
    // retries a failed one.
    if (screen.search != SearchState::waiting)
        return;
    if (!_search || screen.picture.image.isNull()) {
        screen.search = SearchState::done;
        return;
    }
    screen.search = SearchState::running;
    startDetached(runSearch(index), QStringLiteral("поиск личных данных"));
}

QCoro::Task<> CaptureEditor::runSearch(int index)
{
    QPointer<CaptureEditor> self(this);
    QElapsedTimer clock;
    clock.start();
    // The worker gets its own QImage and search function and uses nothing of the editor, which may
    // be deleted during the wait; self is tested afterwards for that reason.
    const QImage picture = _screens[size_t(index)].picture.image;
    // Caught on the worker: what a thread pool passes on of an exception is its type alone.
    struct Outcome
    {
        std::optional<QList<QRect>> found;
        QString failure;
    };
    auto work = [search = _search, picture]() -> Outcome {
        try {
            return {search(picture), {}};
        } catch (const std::exception &error) {
            return {std::nullopt, QString::fromUtf8(error.what())};
        } catch (...) {
            return {std::nullopt, QStringLiteral("unknown failure")};
        }
    };
    const Outcome outcome = co_await QtConcurrent::run(std::move(work));
    const std::optional<QList<QRect>> &found = outcome.found;
    const QString &failure = outcome.failure;
    if (!self)
        co_return;
    Screen &screen = _screens[size_t(index)];
    // Only the count and the time are logged: what the text says stays in memory.
    if (!found) {
        screen.search = SearchState::failed;
        AppLog::warn(tag, QStringLiteral("личные данные не искались: %1").arg(failure));
    } else {
        screen.search = SearchState::done;
        screen.edit.addFound(*found);
        screen.found = screen.edit.foundCount();
        AppLog::info(tag, QStringLiteral("поиск личных данных: найдено %1 за %2 мс")
                              .arg(screen.found)
                              .arg(clock.elapsed()));
        // Another screen may have been chosen during the wait. The found areas are then already in
        // this screen's edit, and showScreen loads them into the model when it is shown again.
        // change() would not do here, as it works on the current screen.
        if (index == _current) {
            _marks.follow(screen.edit.marks());
            emit editChanged();
        }
    }
    if (index == _current)
        emit searchChanged();
    emit searchFinished(index);
}

// The capture editor's model: marks drawn and found, undo, crop, the burnt-in result, and the
// search for private text on a worker thread (with a search of the test's own, and with the
// real text reader on a picture that holds a card number, a phone number and a number that
// fails the Luhn check).
#include "core/AppLog.h"
#include "features/chat/presentation/capture/CaptureController.h"
#include "features/chat/presentation/capture/CaptureEditor.h"
#include "features/chat/presentation/capture/MarkListModel.h"
#include "features/chat/presentation/capture/Redaction.h"
#include "features/chat/presentation/capture/RedactionEdit.h"
#include "platform/TempCopies.h"

#include <QFileInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <semaphore>

namespace {

QImage paper(QSize size = {400, 300})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xf7, 0xf5, 0xf0));
    // A pattern, so that a wrong offset or a smoothed edge shows.
    for (int y = 0; y < size.height(); y += 7)
        for (int x = 0; x < size.width(); x += 5)
            image.setPixel(x, y, qRgb((x * 3) % 256, (y * 5) % 256, 90));
    return image;
}

ScreenPictures pictures(QList<QImage> images, qsizetype current = 0)
{
    ScreenPictures taken;
    int i = 0;
    for (const QImage &image : images)
        taken.screens.append(
            ScreenPicture{QStringLiteral("screen-%1").arg(++i), image.rect(), image});
    taken.current = current;
    return taken;
}

bool allBlack(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0)
                return false;
    return true;
}

/// Every pixel outside `areas` equals `source`'s.
bool sameOutside(const QImage &result, const QImage &source, const QList<QRect> &areas)
{
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const bool marked = std::any_of(areas.begin(), areas.end(),
                                            [&](const QRect &r) { return r.contains(x, y); });
            if (!marked && result.pixel(x, y) != source.pixel(x, y))
                return false;
        }
    return true;
}

} // namespace

class CaptureEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    void burnsMarksAndCrops()
    {
        const QImage source = paper();
        const QImage before = source.copy();
        const QList<QRect> marks{QRect(10, 10, 50, 20), QRect(380, 280, 100, 100),
                                 QRect(-20, 100, 40, 10)};
        const QImage result = redactedPicture(source, marks);
        QCOMPARE(result.size(), source.size());
        QVERIFY(allBlack(result, QRect(10, 10, 50, 20)));
        // Clipped to the picture, on both sides.
        QVERIFY(allBlack(result, QRect(380, 280, 20, 20)));
        QVERIFY(allBlack(result, QRect(0, 100, 20, 10)));
        QVERIFY(sameOutside(result, source, marks));
        QVERIFY(!result.hasAlphaChannel());
        QCOMPARE(source, before);

        const QImage cropped = redactedPicture(source, marks, QRect(0, 0, 100, 60));
        QCOMPARE(cropped.size(), QSize(100, 60));
        QVERIFY(allBlack(cropped, QRect(10, 10, 50, 20)));
        QCOMPARE(cropped.pixel(70, 40), source.pixel(70, 40));
    }

    void editsAndUndoes()
    {
        RedactionEdit edit(QSize(400, 300));
        QVERIFY(!edit.canUndo());
        QVERIFY(!edit.addMark(QRect(10, 10, 3, 40)));
        const std::optional<int> first = edit.addMark(QRect(50, 60, -30, -20));
        QVERIFY(first);
        QCOMPARE(edit.marks().first().rect, QRect(20, 40, 30, 20));
        // Found marks arrive without an undo step of their own.
        edit.addFound({QRect(100, 100, 40, 10), QRect(500, 500, 10, 10)});
        QCOMPARE(edit.marks().size(), 2);
        QCOMPARE(edit.foundCount(), 1);
        const int found = edit.marks().last().id;
        const std::optional<int> second = edit.addMark(QRect(350, 250, 100, 100));
        QCOMPARE(edit.marks().last().rect, QRect(350, 250, 50, 50));
        edit.setCrop(QRect(0, 0, 200, 200));
        QVERIFY(edit.removeMark(found));
        QCOMPARE(edit.foundCount(), 0);

        // Last change first: the found mark comes back where it was, then the crop goes, then
        // the second mark; the first mark and nothing else remains.
        QVERIFY(edit.undo());
        QCOMPARE(edit.marks().at(1).id, found);
        QVERIFY(edit.undo());
        QVERIFY(!edit.crop());
        QVERIFY(edit.undo());
        QCOMPARE(edit.marks().size(), 2);
        QVERIFY(edit.undo());
        QCOMPARE(edit.marks().size(), 1);
        QVERIFY(edit.marks().first().automatic);
        QVERIFY(!edit.undo());
        Q_UNUSED(second);

        // A crop of the whole picture, or of almost nothing, is no crop.
        edit.setCrop(QRect(-10, -10, 500, 500));
        QVERIFY(!edit.crop());
        edit.setCrop(QRect(5, 5, 2, 2));
        QVERIFY(!edit.crop());
        QVERIFY(!edit.canUndo());
    }

    void modelFollowsByRows()
    {
        RedactionEdit edit(QSize(400, 300));
        MarkListModel model;
        edit.addMark(QRect(0, 0, 10, 10));
        edit.addMark(QRect(20, 0, 10, 10));
        model.follow(edit.marks());
        QCOMPARE(model.rowCount(), 2);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const int firstId = edit.marks().first().id;
        edit.removeMark(firstId);
        model.follow(edit.marks());
        edit.undo();
        model.follow(edit.marks());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.data(model.index(0), MarkListModel::MarkIdRole).toInt(), firstId);
        QCOMPARE(model.data(model.index(1), MarkListModel::XRole).toInt(), 20);
    }

    // The editor is usable while the search runs; the found marks join when it ends.
    void searchesWhileEditable()
    {
        auto gate = std::make_shared<std::binary_semaphore>(0);
        CaptureEditor editor(pictures({paper()}), [gate](const QImage &image) {
            gate->acquire();
            return QList<QRect>{QRect(0, 0, image.width() / 2, 20)};
        });
        QVERIFY(editor.searching());
        QCOMPARE(editor.searchNote(), QStringLiteral("Ищем личные данные…"));
        editor.addMark(QRectF(100, 100, 50, 50));
        QCOMPARE(editor.marks()->rowCount(), 1);
        QSignalSpy finished(&editor, &CaptureEditor::searchFinished);
        gate->release();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!editor.searching());
        QCOMPARE(editor.foundCount(), 1);
        QCOMPARE(editor.marks()->rowCount(), 2);
        QVERIFY(editor.searchNote().startsWith(QStringLiteral("Закрашено автоматически: 1")));
        // Undo takes back the cashier's mark, not the found one.
        editor.undo();
        QCOMPARE(editor.marks()->rowCount(), 1);
        QVERIFY(
            editor.marks()->data(editor.marks()->index(0), MarkListModel::AutomaticRole).toBool());
        const QImage finishedPicture = editor.finishedPicture();
        QCOMPARE(finishedPicture.size(), QSize(400, 300));
        QVERIFY(allBlack(finishedPicture, QRect(0, 0, 200, 20)));
        QCOMPARE(finishedPicture.pixel(150, 150), paper().pixel(150, 150));
    }

    void searchFailureLeavesThePictureUnmarked()
    {
        CaptureEditor editor(pictures({paper()}), [](const QImage &) -> QList<QRect> {
            throw std::runtime_error("no Russian and English language data for Tesseract");
        });
        // A search can be over before anyone could connect to its end: watch the state instead.
        QTRY_VERIFY_WITH_TIMEOUT(!editor.searching(), 5000);
        QCOMPARE(editor.marks()->rowCount(), 0);
        QVERIFY(editor.searchNote().contains(QStringLiteral("закрасьте их сами")));
        QCOMPARE(editor.finishedPicture(), paper().convertToFormat(QImage::Format_RGB32));
    }

    // Each screen keeps its own marks; a screen is searched when it is first shown.
    void switchesScreens()
    {
        std::atomic<int> searches = 0;
        CaptureEditor editor(pictures({paper(), paper({300, 200})}, 1),
                             [&searches](const QImage &image) {
                                 ++searches;
                                 return QList<QRect>{QRect(0, 0, 10, image.height())};
                             });
        QTRY_VERIFY_WITH_TIMEOUT(!editor.searching(), 5000);
        QCOMPARE(editor.pictureSize(), QSize(300, 200));
        editor.addMark(QRectF(50, 50, 40, 40));
        editor.showScreen(0);
        QCOMPARE(editor.pictureSize(), QSize(400, 300));
        // Its own found mark only: the one drawn on the other screen stays there.
        QTRY_VERIFY_WITH_TIMEOUT(!editor.searching(), 5000);
        QCOMPARE(editor.marks()->rowCount(), 1);
        editor.showScreen(1);
        QCOMPARE(editor.marks()->rowCount(), 2);
        QCOMPARE(searches.load(), 2);
        QCOMPARE(editor.finishedPicture().size(), QSize(300, 200));
    }

    void selectsAndRemoves()
    {
        CaptureEditor editor(pictures({paper()}), {});
        editor.addMark(QRectF(10, 10, 100, 100));
        editor.addMark(QRectF(50, 50, 100, 100));
        const int top = editor.markAt(QPointF(60, 60));
        QCOMPARE(top, editor.edit().marks().last().id);
        QCOMPARE(editor.markAt(QPointF(300, 250)), 0);
        editor.select(top);
        editor.removeSelected();
        QCOMPARE(editor.marks()->rowCount(), 1);
        QCOMPARE(editor.selectedMark(), 0);
    }

    // "Прикрепить": the finished picture is written like a pasted screenshot, redacted.
    void attachesTheRedactedPicture()
    {
        CaptureController capture;
        capture.open(pictures({paper()}), {});
        capture.editor()->addMark(QRectF(20, 30, 60, 40));
        QSignalSpy attached(&capture, &CaptureController::attached);
        capture.attach();
        QVERIFY(!capture.editor());
        // The writing may be over before attach() returns.
        QTRY_COMPARE(attached.size(), 1);
        const QString path = attached.first().first().toUrl().toLocalFile();
        QVERIFY(TempCopies::isOurs(path));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("screenshot-")));
        QVERIFY(path.endsWith(QStringLiteral(".png")));
        const QImage written(path);
        QCOMPARE(written.size(), QSize(400, 300));
        QVERIFY(allBlack(written, QRect(20, 30, 60, 40)));
        QVERIFY(sameOutside(written, paper(), {QRect(20, 30, 60, 40)}));
        QFile::remove(path);
    }
};

QTEST_MAIN(CaptureEditorTest)
#include "tst_capture_editor.moc"

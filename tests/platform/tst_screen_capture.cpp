// The X11 side of a picture of the screen, on a real X server with a window manager: the
// system-wide shortcut (taken, pressed from outside with another program holding the keyboard,
// with Num Lock on, refused when another client or the server holds the keys), our window taken
// off the screen frame and all before the grab, and the grab itself.
#include "platform/GlobalShortcut.h"
#include "platform/ScreenGrab.h"
#include "platform/WindowWithdrawal.h"
#include "platform/linux/UnmapWatch.h"
#include "support/Await.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

void press(const QString &keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
}

/// A plain window of one colour, as another program's would be.
class Swatch : public QRasterWindow
{
public:
    explicit Swatch(QColor colour, QSize size)
        : _colour(colour)
    {
        setTitle(QStringLiteral("swatch"));
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), _colour);
        ++paints;
    }

public:
    int paints = 0;

private:
    QColor _colour;
};

int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

} // namespace

class ScreenCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void shortcutFromAnyProgram()
    {
        GlobalShortcut shortcut;
        // Every standard keyboard map gives Ctrl+Alt+F12 to the server's console switch.
        QVERIFY(!shortcut.grab(GlobalShortcut::defaultKeys));
        QCOMPARE(shortcut.failure(), QStringLiteral("занято системой: переключает консоли"));
        QVERIFY(shortcut.grab(GlobalShortcut::fallbackKeys));
        QVERIFY(shortcut.isGrabbed());
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        press(QStringLiteral("ctrl+shift+F12"));
        QVERIFY(activated.wait(TestTime::scaled(5000)));
        // Num Lock is a modifier too; the keys still count with it on.
        press(QStringLiteral("Num_Lock"));
        press(QStringLiteral("ctrl+shift+F12"));
        QTRY_COMPARE(activated.size(), 2);
        press(QStringLiteral("Num_Lock"));
        // Other keys, and the key without its modifiers, do not. The server delivers key events
        // in order, so once a second shortcut pressed after them has fired, they would have too.
        GlobalShortcut sentinel;
        QVERIFY(
            sentinel.grab(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F10)));
        QSignalSpy sentinelFired(&sentinel, &GlobalShortcut::activated);
        press(QStringLiteral("ctrl+F12"));
        press(QStringLiteral("shift+F12"));
        press(QStringLiteral("ctrl+shift+F11"));
        press(QStringLiteral("ctrl+shift+F10"));
        QTRY_COMPARE(sentinelFired.size(), 1);
        QCOMPARE(activated.size(), 2);
        shortcut.release();
        press(QStringLiteral("ctrl+shift+F12"));
        press(QStringLiteral("ctrl+shift+F10"));
        QTRY_COMPARE(sentinelFired.size(), 2);
        QCOMPARE(activated.size(), 2);
    }

    void shortcutHeldByAnotherProgram()
    {
        // Another client on the same server holds the keys first.
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        GlobalShortcut probe;
        QVERIFY(probe.grab(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F11)));
        probe.release();
        xcb_keycode_t f11 = 95;
        xcb_generic_error_t *error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                                        f11, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(!error);
        GlobalShortcut shortcut;
        QVERIFY(
            !shortcut.grab(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F11)));
        QCOMPARE(shortcut.failure(), QStringLiteral("занято другой программой"));
        QVERIFY(!shortcut.isGrabbed());
        xcb_disconnect(other);
        QTRY_VERIFY(
            shortcut.grab(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F11)));
    }

    // Hidden and gone, frame and all, when the wait ends: the grab shows what was behind it.
    void windowLeavesBeforeTheGrab()
    {
        Swatch behind(Qt::blue, {300, 200});
        behind.setPosition(100, 100);
        behind.show();
        QVERIFY(QTest::qWaitForWindowExposed(&behind));
        const QImage before = grabScreensDirectly().screens.first().image;

        // Inside the other window, frame and all: what is uncovered is that window's to paint
        // (the manager's frames change with the focus, in their own time).
        Swatch ours(Qt::red, {120, 80});
        ours.setPosition(180, 180);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        QTRY_VERIFY(pixelsOf(grabScreensDirectly().screens.first().image, qRgb(255, 0, 0)) > 0);

        const QRect framed = ours.frameGeometry();
        QVERIFY(QRect(behind.geometry()).contains(framed));
        xcb_connection_t *x11 =
            qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        // Exposed is not yet framed: the manager reparents a new window in its own time.
        QTRY_VERIFY(UnmapWatch::topLevelOf(x11, xcb_window_t(ours.winId())) !=
                    xcb_window_t(ours.winId()));
        const xcb_window_t frame = UnmapWatch::topLevelOf(x11, xcb_window_t(ours.winId()));
        const int paintsBefore = behind.paints;
        QVERIFY(await(WindowWithdrawal::takeOffScreen({&ours})));
        QVERIFY(!ours.isVisible());
        // The manager's frame is off the screen the moment the wait ends.
        QVERIFY(!UnmapWatch::isShown(x11, frame));
        // Without a compositor the window uncovered paints what it gets back itself.
        QTRY_VERIFY(behind.paints > paintsBefore);
        const ScreenPictures pictures = grabScreensDirectly();
        QCOMPARE(pictures.screens.size(), 1);
        QCOMPARE(pictures.current, 0);
        const QImage after = pictures.screens.first().image;
        QCOMPARE(after.size(), QGuiApplication::primaryScreen()->geometry().size());
        QCOMPARE(pixelsOf(after, qRgb(255, 0, 0)), 0);
        // The window manager's frame went too: where it was, the screen is as it was before.
        QCOMPARE(after.copy(framed), before.copy(framed));

        // Nothing shown: nothing to wait for.
        QVERIFY(await(WindowWithdrawal::takeOffScreen({&ours})));
    }
};

QTEST_MAIN(ScreenCaptureTest)
#include "tst_screen_capture.moc"

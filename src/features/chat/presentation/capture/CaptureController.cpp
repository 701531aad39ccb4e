#include "features/chat/presentation/capture/CaptureController.h"

#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/presentation/capture/CaptureEditor.h"
#include "platform/ClipboardImages.h"
#include "platform/DesktopShell.h"
#include "platform/ScreenGrab.h"
#include "platform/TempCopies.h"
#include "platform/WindowWithdrawal.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDateTime>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtConcurrent>

namespace {

const QString tag = QStringLiteral("capture");

qint64 millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

/// The client's windows that would show in the picture: the main window and any menu or tip of
/// ours open over it. The tray icon lives inside the tray's own window and stays.
QList<QWindow *> ownWindows()
{
    QList<QWindow *> windows;
    if (QWindow *main = DesktopShell::instance().window())
        windows.append(main);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (window->isVisible() && !windows.contains(window) &&
            (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Dialog))
            windows.append(window);
    }
    return windows;
}

struct Written
{
    QString path;
    QString failure;
};

/// Written as a pasted screenshot is ("screenshot-….png" in the client's own temporary folder),
/// so that staging treats both alike. The picture given is already redacted. Runs on a worker
/// thread, where a failure is caught and told back.
Written writePicture(const QImage &picture)
{
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Light compression: the file lives only until staging has re-encoded it.
        if (!picture.save(&buffer, "PNG", 80))
            return {{},
                    QStringLiteral("a %1×%2 picture could not be encoded")
                        .arg(picture.width())
                        .arg(picture.height())};
        const std::optional<QString> path =
            saveClipboardImageIn(bytes, TempCopies::folder(), QDateTime::currentDateTime());
        if (!path)
            return {{}, QStringLiteral("the picture was empty")};
        return {*path, {}};
    } catch (...) {
        return {{}, describeCurrentException()};
    }
}

} // namespace

CaptureController::CaptureController(QObject *parent)
    : QObject(parent)
{
    connect(&DesktopShell::instance(), &DesktopShell::captureRequested, this,
            &CaptureController::start);
}

CaptureController::~CaptureController()
{
    closeEditor();
}

void CaptureController::start()
{
    startDetached(capture(), QStringLiteral("снимок экрана"));
}

void CaptureController::attach()
{
    startDetached(finish(), QStringLiteral("снимок экрана"));
}

void CaptureController::cancel()
{
    if (!_editor)
        return;
    closeEditor();
    AppLog::info(tag, QStringLiteral("снимок отменён"));
}

void CaptureController::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void CaptureController::closeEditor()
{
    if (!_editor)
        return;
    // The unredacted pictures go with the editor, once the view has let go of it.
    CaptureEditor *editor = _editor;
    _editor = nullptr;
    emit editorChanged();
    editor->deleteLater();
}

QCoro::Task<> CaptureController::capture()
{
    DesktopShell &shell = DesktopShell::instance();
    if (_busy || _editor) {
        // The editor is open already (or about to be): the cashier wants to see it.
        shell.show();
        co_return;
    }
    QPointer<CaptureController> self(this);
    _requested = std::chrono::steady_clock::now();
    setBusy(true);
    std::optional<ScreenPictures> pictures;
    QString failure;
    if (!co_await WindowWithdrawal::takeOffScreen(ownWindows())) {
        failure = QStringLiteral("Окно не ушло с экрана — снимок не сделан");
        AppLog::warn(tag, QStringLiteral("окно осталось на экране: снимок не сделан"));
    } else {
        try {
            pictures = co_await grabScreens();
        } catch (...) {
            failure = QStringLiteral("Не удалось сделать снимок экрана");
            AppLog::warn(tag,
                         QStringLiteral("снимок не сделан: %1").arg(describeCurrentException()));
        }
    }
    WindowWithdrawal::putBack();
    shell.show();
    if (!self)
        co_return;
    setBusy(false);
    if (!pictures) {
        emit failed(failure);
        co_return;
    }
    open(std::move(*pictures), CaptureEditor::privateTextSearch());
    // When the editor first reaches the glass: what the cashier waits for after the key press.
    if (auto *window = qobject_cast<QQuickWindow *>(shell.window())) {
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                AppLog::info(tag, QStringLiteral("редактор снимка на экране через %1 мс")
                                      .arg(millisSince(_requested)));
            },
            Qt::SingleShotConnection);
    }
}

void CaptureController::open(ScreenPictures pictures, CaptureEditor::Search search)
{
    closeEditor();
    const qsizetype screens = pictures.screens.size();
    _editor = new CaptureEditor(std::move(pictures), std::move(search), this);
    emit editorChanged();
    AppLog::info(tag, QStringLiteral("снимок сделан: экранов %1, %2 мс")
                          .arg(screens)
                          .arg(millisSince(_requested)));
}

QCoro::Task<> CaptureController::finish()
{
    if (!_editor || _busy)
        co_return;
    QPointer<CaptureController> self(this);
    const QImage finished = _editor->finishedPicture();
    const int marks = int(_editor->edit().marks().size());
    closeEditor();
    setBusy(true);
    auto work = [finished] { return writePicture(finished); };
    const Written written = co_await QtConcurrent::run(std::move(work));
    const QString path = written.path;
    if (path.isEmpty())
        AppLog::warn(tag, QStringLiteral("снимок не записан: %1").arg(written.failure));
    if (!self)
        co_return;
    setBusy(false);
    if (path.isEmpty()) {
        emit failed(QStringLiteral("Не удалось сохранить снимок экрана"));
        co_return;
    }
    AppLog::info(tag, QStringLiteral("снимок прикреплён: %1×%2, закрашено %3")
                          .arg(finished.width())
                          .arg(finished.height())
                          .arg(marks));
    emit attached(QUrl::fromLocalFile(path));
}

// Resident memory of the chat screen scrolled through 200 messages that each carry a 4000 × 3000
// picture, against the same conversation with 200 text messages.
//
//   QT_QPA_PLATFORM=offscreen ./build/bench/picture_memory_bench [runs]
//
// Each conversation is measured in a fresh child process (this program started again with
// "--child pictures|text"), so what one run allocated cannot flatter the other. The child fills
// a fresh store file, opens the real ChatScreen.qml, lets the first frame settle, then scrolls
// the feed from the newest message to the oldest and back, a screenful at a time with a frame
// drawn at each step, and reports its resident memory at the end and its peak along the way.
// Every picture is its own PNG file (a copy of one 4000 × 3000 gradient), so no picture cache can
// share one decoded image between tiles. The server address is a closed loopback port: the
// first sync fails at once and the network plays no part.
#include "BenchConversation.h"
#include "BenchSupport.h"
#include "Median.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/StoreReads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int messageCount = 200;

/// A picture that does not compress to nothing: the decoder has to fill all 4000 × 3000 pixels.
void writeBigPicture(const QString &path)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(0x20, 0x60, 0xa0));
    gradient.setColorAt(1, QColor(0xe0, 0x90, 0x30));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int y = 0; y < 3000; y += 150)
        painter.drawLine(0, y, 4000, 3000 - y);
    painter.end();
    image.save(path, "PNG");
}

void fill(ChatDatabase &db, const QString &folder, bool pictures)
{
    QString picture;
    if (pictures) {
        picture = folder + QStringLiteral("/picture.png");
        writeBigPicture(picture);
    }
    const auto withPicture = [&](ChatStore &store, const MessagePatch &m, int i) {
        if (!pictures)
            return;
        const QString copy = folder + QStringLiteral("/shot-%1.png").arg(i);
        QFile::copy(picture, copy);
        LocalAttachment row;
        row.id = QStringLiteral("att_%1").arg(i);
        row.messageId = m.id.value();
        row.name = QStringLiteral("shot-%1.png").arg(i);
        row.mime = QStringLiteral("image/png");
        row.bytes = QFileInfo(copy).size();
        row.kind = QStringLiteral("image");
        row.localPath = copy;
        row.status = AttachmentStatus::ready;
        AttachmentRows::insert(store, TableColumns::patchOf<AttachmentTable>(row));
    };
    BenchSupport::storeConversation(db, messageCount, QStringLiteral("Снимок экрана номер %1"), 2,
                                    withPicture);
}

/// Runs the event loop until a frame has been drawn.
void nextFrame(QQuickView &view)
{
    bool drawn = false;
    auto connection =
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { drawn = true; });
    view.update();
    QElapsedTimer limit;
    limit.start();
    while (!drawn && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
}

/// Lets asynchronous picture loads finish before the next step, and the rows that scrolled out
/// go. The list hands those to deleteLater, and no event loop runs here to carry that out:
/// processEvents leaves deferred deletions alone, so without this every row ever built would
/// stay (about 85 MB of text rows, hiding what pictures cost).
void settle(QQuickView &view, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    nextFrame(view);
}

int child(bool pictures)
{
    QTemporaryDir dir;
    AppContainer container;
    Services::Settings settings;
    settings.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
    settings.terminalDirectory = dir.path();
    Services::registerAll(container, settings);
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    container.provide<ChatDatabase>(
        [path](AppContainer &) { return std::make_unique<ChatDatabase>(path); });
    AppContainer::setInstance(&container);
    fill(container.get<ChatDatabase>(), dir.path(), pictures);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/ChatScreen.qml")));
    view.show();
    auto *feedModel = view.rootObject()->property("chat").value<ChatScreenController *>()->feed();
    QElapsedTimer wait;
    wait.start();
    while (feedModel->count() < messageCount && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(view, 500);
    const qint64 opened = BenchSupport::residentKb();

    auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("messageFeed"));
    if (!list) {
        std::fprintf(stderr, "no feed list\n");
        return 1;
    }
    BenchSupport::ResidentPeak peak;
    // The list runs bottom to top: index 0 is the newest entry, the oldest is at the end.
    const int rows = feedModel->rowCount();
    int steps = 0;
    for (int index = 0; index < rows; index += 3, ++steps) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 0 /* ListView.Beginning */));
        settle(view, 30);
    }
    for (int index = rows - 1; index >= 0; index -= 3, ++steps) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 0 /* ListView.Beginning */));
        settle(view, 30);
    }
    settle(view, 500);
    peak.stop();
    // opened, after, peak (kB), scroll steps
    std::printf("%lld %lld %lld %d\n", opened, BenchSupport::residentKb(), peak.peakKb(), steps);
    AppContainer::setInstance(nullptr);
    return 0;
}

struct Figures
{
    double opened = 0;
    double after = 0;
    double peak = 0;
};

Figures runChild(const QString &variant)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), variant});
    process.waitForFinished(600000);
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || parts.size() < 3) {
        std::fprintf(stderr, "%s run failed\n", qPrintable(variant));
        return {};
    }
    return {parts[0].toDouble() / 1024, parts[1].toDouble() / 1024, parts[2].toDouble() / 1024};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child"))
        return child(args[2] == QLatin1String("pictures"));

    const int runs = args.size() >= 2 ? std::max(1, args[1].toInt()) : 3;
    std::vector<double> textAfter, textPeak, pictureAfter, picturePeak;
    for (int run = 0; run < runs; ++run) {
        const Figures text = runChild(QStringLiteral("text"));
        const Figures pictures = runChild(QStringLiteral("pictures"));
        std::printf("run %d: text %.1f MB opened, %.1f MB after scrolling, %.1f MB peak; "
                    "pictures %.1f / %.1f / %.1f MB\n",
                    run + 1, text.opened, text.after, text.peak, pictures.opened, pictures.after,
                    pictures.peak);
        textAfter.push_back(text.after);
        textPeak.push_back(text.peak);
        pictureAfter.push_back(pictures.after);
        picturePeak.push_back(pictures.peak);
    }
    const double after = median(pictureAfter) / std::max(median(textAfter), 1.0);
    const double peak = median(picturePeak) / std::max(median(textPeak), 1.0);
    std::printf("median of %d: text %.1f MB after scrolling (peak %.1f), pictures %.1f MB "
                "(peak %.1f)\n",
                runs, median(textAfter), median(textPeak), median(pictureAfter),
                median(picturePeak));
    std::printf("ratio pictures / text: %.2fx after scrolling, %.2fx at the peak (aim: <= 1.5x)\n",
                after, peak);
    return 0;
}

// Shrinking a 2400 × 1200 screenshot: the client's re-encoding (decode, scale to 1600 wide,
// lossless WebP, on a worker thread) against `cwebp -lossless` on the same picture already
// scaled, plus the longest stall of the UI thread meanwhile, measured by a 1 ms timer.
//
//   ./build/bench/shrink_bench [FOLDER]
#include "Median.h"
#include "features/chat/outbox/AttachmentUploader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds the same picture on each call with the same fonts, since nothing in it is random: flat
// panels, rows of small text and coloured bars. Drawing text needs the QGuiApplication to exist
// first.
QImage screenshot()
{
    QImage image(2400, 1200, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    painter.fillRect(0, 0, 2400, 48, QColor(30, 80, 150));
    painter.fillRect(0, 48, 320, 1152, QColor(225, 230, 238));
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    // Baselines run from 90 to 1190 in steps of 22, which gives 51 rows. The numbers derived from
    // y differ from row to row (y / 22 goes from 4 to 54), so no two rows are identical.
    for (int y = 90; y < 1200; y += 22) {
        painter.setPen(QColor(20, 20, 20));
        const QString line =
            QStringLiteral("Чек №%1 — сумма 1 234,56 ₽, кассир Иванова")
                .arg(y * 7);
        painter.drawText(340, y, line + QStringLiteral(", смена 12, позиция %1").arg(y / 22));
        painter.setPen(QColor(60, 60, 160));
        painter.drawText(20, y, QStringLiteral("Пункт меню %1").arg(y / 22));
    }
    // The bars grow from 40 to 370 pixels high and shift in colour, the last one ending at x =
    // 2200, inside the image.
    for (int i = 0; i < 12; ++i)
        painter.fillRect(1500 + i * 60, 200, 40, 40 + i * 30,
                         QColor(200 - i * 10, 90, 60 + i * 12));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/shrink_bench";
    QDir().mkpath(folder);
    const QString original = folder + "/screen.png";
    const QString scaled = folder + "/screen-1600.png";
    const QString theirs = folder + "/cwebp.webp";
    const QImage image = screenshot();
    image.save(original, "PNG");
    // 2400 × 1200 to 1600 × 800 keeps the 2:1 shape, so ignoring the aspect ratio distorts
    // nothing. This scaling is outside both timings.
    image.scaled(1600, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(scaled, "PNG");
    QFile file(original);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const int runs = 5;

    std::vector<double> ours;
    std::vector<double> stalls;
    qint64 ourSize = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // Runs on the main thread, and only while the loop below spins, so anything that holds
        // that thread up lengthens the gap between two ticks. With ticks at 1, 2 and 9 ms,
        // `longest` ends as 7 ms.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        tick.start(1);
        // Started before the loop so that the first tick has a starting point to measure from.
        sinceTick.start();
        clock.start();
        QFutureWatcher<std::optional<QByteArray>> watcher;
        QEventLoop loop;
        // Connected before setFuture, so that a job that finishes at once still ends the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(&AttachmentUploader::encodeScreenshotWebp, bytes));
        loop.exec();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        tick.stop();
        stalls.push_back(longest / 1e6);
        ourSize = watcher.result()->size();
    }

    std::vector<double> cwebp;
    // Each run covers process start, reading the PNG and writing the WebP, whereas the client's
    // runs start from bytes already in memory.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start("cwebp", {"-quiet", "-lossless", scaled, "-o", theirs});
        process.waitForFinished(60000);
        cwebp.push_back(clock.nsecsElapsed() / 1e6);
    }
    const qint64 theirSize = QFileInfo(theirs).size();

    std::printf("screenshot PNG %lld bytes; scaled PNG %lld bytes\n", qlonglong(bytes.size()),
                qlonglong(QFileInfo(scaled).size()));
    std::printf("client shrink (decode 2400x1200, scale, encode): median %.1f ms, %lld bytes\n",
                median(ours), qlonglong(ourSize));
    std::printf("cwebp -lossless on the scaled PNG (process):     median %.1f ms, %lld bytes\n",
                median(cwebp), qlonglong(theirSize));
    // Below 1 the client is faster or smaller: 300 ms against 200 ms gives 1.50, just within the
    // goal. The casts keep the size ratio from being an integer division.
    std::printf("time ratio %.2f (goal <= 1.5), size ratio %.3f (goal <= 1.05)\n",
                median(ours) / median(cwebp), double(ourSize) / double(theirSize));
    std::printf("longest UI-thread gap between 1 ms ticks: worst %.1f ms, median of runs %.1f ms "
                "(goal <= 16)\n",
                *std::max_element(stalls.begin(), stalls.end()), median(stalls));
    return 0;
}

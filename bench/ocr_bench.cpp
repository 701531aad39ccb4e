// Finding the private text on a 1920 × 1080 screenshot of a till: the client's search (the text
// reader's module, then the card, phone and e-mail rules) against the `tesseract` command on the
// same picture with the same settings (Russian and English, sparse text, 96 dpi, one thread).
// Both are checked to have read the card number, so neither is timed reading nothing.
//
//   QT_QPA_PLATFORM=offscreen ./build/bench/ocr_bench [runs (5)] [FOLDER]
#include "Median.h"
#include "features/chat/presentation/capture/PrivateText.h"
#include "platform/TextReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

/// A till's screen: a menu, a receipt, a payment panel with the card and the customer's phone.
QImage screenshot()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(0, 0, 1920, 56, QColor(0x1e, 0x50, 0x96));
    painter.fillRect(0, 56, 300, 1024, QColor(0xe1, 0xe6, 0xee));
    painter.fillRect(1300, 120, 560, 520, QColor(0xe4, 0xde, 0xd2));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(24, 38, QStringLiteral("Касса 3 — смена 14 — кассир Иванова"));
    painter.setPen(QColor(0x20, 0x20, 0x20));
    const QStringList menu{"Продажа", "Возврат", "Отложенные", "Скидки", "Отчёты", "Настройки"};
    for (int i = 0; i < menu.size(); ++i)
        painter.drawText(28, 110 + i * 48, menu[i]);
    for (int i = 0; i < 16; ++i)
        painter.drawText(340, 120 + i * 40,
                         QStringLiteral("%1. Товар номер %2, 1 шт × %3,00 руб.")
                             .arg(i + 1)
                             .arg(1000 + i * 37)
                             .arg(90 + i * 13));
    painter.drawText(1330, 170, QStringLiteral("Оплата картой"));
    painter.drawText(1330, 215, QStringLiteral("4276 3801 2345 6787"));
    painter.drawText(1330, 280, QStringLiteral("Телефон покупателя"));
    painter.drawText(1330, 325, QStringLiteral("+7 (912) 345-67-89"));
    painter.drawText(1330, 390, QStringLiteral("Чек на почту"));
    painter.drawText(1330, 435, QStringLiteral("ivanova.m@example.ru"));
    painter.drawText(1330, 500, QStringLiteral("Номер заказа"));
    painter.drawText(1330, 545, QStringLiteral("4276 3801 2345 6789"));
    painter.drawText(1330, 610, QStringLiteral("Итого: 3 480,00 руб."));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QImage picture = screenshot();
    const QString path = QDir(folder).filePath(QStringLiteral("ocr-bench-1920x1080.png"));
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    // The first read loads the module and the language data: a cost paid once per process,
    // as the command pays it on every run. Both are timed from a warm file cache.
    QElapsedTimer clock;
    clock.start();
    qsizetype found = PrivateText::areas(TextReader::read(picture)).size();
    std::printf("client first search (module and data loaded): %.1f ms, %lld areas\n",
                clock.nsecsElapsed() / 1e6, static_cast<long long>(found));
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        clock.restart();
        found = PrivateText::areas(TextReader::read(picture)).size();
        ours.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (found < 3) {
        std::fprintf(stderr, "the client found %lld areas, not the card, phone and e-mail\n",
                     static_cast<long long>(found));
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const QStringList arguments{path,
                                QStringLiteral("-"),
                                QStringLiteral("-l"),
                                QStringLiteral("rus+eng"),
                                QStringLiteral("--psm"),
                                QStringLiteral("11"),
                                QStringLiteral("--dpi"),
                                QStringLiteral("96")};
    std::vector<double> command;
    QString text;
    for (int i = 0; i <= runs; ++i) {
        QProcess tesseract;
        tesseract.setProcessEnvironment(environment);
        clock.restart();
        tesseract.start(QStringLiteral("tesseract"), arguments);
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0) {
            std::fprintf(stderr, "tesseract failed: %s\n",
                         tesseract.readAllStandardError().constData());
            return 1;
        }
        // The first run warms the file cache for the command as the first search did above.
        if (i > 0)
            command.push_back(clock.nsecsElapsed() / 1e6);
        text = QString::fromUtf8(tesseract.readAllStandardOutput());
    }
    if (!text.contains(QStringLiteral("6787"))) {
        std::fprintf(stderr, "the command did not read the card number\n");
        return 1;
    }
    const double oursMedian = median(ours);
    const double commandMedian = median(command);
    std::printf("client search (read + rules), 1920x1080: median %.1f ms of %d, %lld areas\n",
                oursMedian, runs, static_cast<long long>(found));
    std::printf("tesseract command, same picture and settings: median %.1f ms of %d\n",
                commandMedian, runs);
    std::printf("ratio %.2f (aim <= 1.2)\n", oursMedian / commandMedian);
    return 0;
}

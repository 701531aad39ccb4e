// The baseline of the capture figure: grabbing the whole screen with nothing else, as a program
// that only takes a screenshot would. Prints the median of RUNS grabs (screen to image in memory)
// in milliseconds.
//
//   bare_grab [RUNS (9)]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QScreen *screen = QGuiApplication::primaryScreen();
    // The first grab sets up the connection's shared memory: a one-time cost in either program.
    screen->grabWindow(0).toImage();
    std::vector<double> times;
    QSize size;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage image = screen->grabWindow(0).toImage();
        times.push_back(clock.nsecsElapsed() / 1e6);
        size = image.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("bare grab %dx%d: median %.1f ms of %d\n", size.width(), size.height(),
                times[times.size() / 2], runs);
    return 0;
}

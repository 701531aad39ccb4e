/*
 * Runs the desk from its command line until the event loop ends; exit status 2 means bad options,
 * 1 a failed listen or a caught exception.
 */
#include "DeskOptions.h"
#include "DeskServer.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const DeskOptions options = DeskOptions::parse(app.arguments().mid(1), error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kestrava_desk: %s\n%s", qPrintable(error),
                     qPrintable(DeskOptions::usage()));
        return 2;
    }
    try {
        // Built inside the try so that a throwing constructor is reported, and destroyed before
        // `app`.
        DeskServer desk(options);
        if (!desk.listen(error)) {
            std::fprintf(stderr, "kestrava_desk: cannot listen: %s\n", qPrintable(error));
            return 1;
        }
        quitOnStopSignals(app);
        std::printf("listening on %s\n", qPrintable(desk.baseUrl()));
        // A piped stdout is block-buffered, so without the flush the line could stay unseen while
        // exec() runs.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "kestrava_desk: %s\n", failure.what());
        return 1;
    }
}

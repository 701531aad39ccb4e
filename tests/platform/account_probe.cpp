// Runs one step of the client as whatever account starts it, for the tests that act as two local
// accounts (tst_other_account): claim the single instance, paste a picture, or hold a lock file
// as another account would. Prints one word or a path on stdout.
#include "platform/ClipboardImages.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLockFile>
#include <QTextStream>
#include <QTimer>

namespace {

int print(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString step = args.value(0);
    if (step == QLatin1String("instance")) {
        const auto instance = SingleInstance::claim();
        return print(instance ? QStringLiteral("alone") : QStringLiteral("running"));
    }
    if (step == QLatin1String("paste")) {
        const QByteArray png("\x89PNG\r\n\x1a\n-till-screenshot", 24);
        std::optional<QString> path;
        QCoro::waitFor([&]() -> QCoro::Task<> { path = co_await saveClipboardImage(png); }());
        return print(path.value_or(QStringLiteral("none")));
    }
    if (step == QLatin1String("hold-lock")) {
        // Another account's copy holding a lock where it can: it stays until it is stopped.
        static QLockFile lock(args.value(1));
        if (!lock.tryLock(0))
            return print(QStringLiteral("refused"));
        print(QStringLiteral("locked"));
        return app.exec();
    }
    return 2;
}

// A small program that uses the chat repository the way the client does, so a test can kill it
// in the middle of a delivery and start it again.
//
//   outbox_driver STORE API_URL KEY TERMINAL_ID send TEXT [FILE...]
//   outbox_driver STORE API_URL KEY TERMINAL_ID resume
//
// Both bind the store first (as signing in does); "send" then sends one message, "resume"
// delivers whatever waits. Exit code 0 when the step finished, 1 when it raised.
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/StorageClient.h"
#include "features/chat/ChatRepository.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<> run(ChatRepository &repository, QStringList args, int &code)
{
    try {
        co_await repository.bindTo(args[3]);
        if (args[4] == QLatin1String("send")) {
            co_await repository.send(args[5], args.mid(6));
            co_await repository.outbox().whenIdle();
        } else {
            co_await repository.flushQueue();
        }
        code = 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "driver: %s\n", error.what());
        code = 1;
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 5)
        return 2;
    ChatDatabase database(args[0]);
    ApiClient::Options options;
    options.baseUrl = QUrl(args[1]);
    options.clientVersion = AppConfig::versionWithBuild();
    ApiClient::Hooks hooks;
    hooks.readKey = [key = args[2]]() -> QCoro::Task<std::optional<QString>> { co_return key; };
    ApiClient api(options, hooks);
    StorageClient storage;
    ChatRepository repository(database, api, storage);
    int code = 1;
    QTimer::singleShot(0, [&] { static auto task = run(repository, args, code); });
    app.exec();
    return code;
}

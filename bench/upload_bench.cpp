// Uploading a large file to the local desk through the client's own path. Each run measures, in
// this order:
//  - uploadAll: the file staged as an attachment of an outgoing message, then
//    `AttachmentUploader::uploadAll` (status rows, the announcement POST /uploads, the streamed
//    PUT to the signed storage address, a progress row per percent);
//  - putFile: `StorageClient::putFile` alone, to an address announced beforehand;
//  - curl -T of the same file to an address announced the same way.
// Prints the time, the throughput, the client's resident memory growth (VmRSS from
// /proc/self/status sampled every 5 ms: peak minus before) and the desk's; then the medians and
// the ratios to curl.
//
//   ./build/bench/upload_bench [MEGABYTES (512)] [RUNS (3)]
#include "BenchSupport.h"
#include "DeskFixture.h"
#include "Median.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/StorageClient.h"
#include "features/chat/outbox/AttachmentUploader.h"
#include "support/StoreJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using namespace BenchSupport;

constexpr qint64 mebibyte = 1024 * 1024;

void writeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray piece(mebibyte, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(piece.data());
    for (qint64 written = 0; written < bytes; written += piece.size()) {
        QRandomGenerator::global()->fillRange(words, piece.size() / 4);
        file.write(piece.constData(), std::min<qint64>(piece.size(), bytes - written));
    }
}

QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

struct Run
{
    double seconds = 0;
    qint64 clientGrowthKb = 0;
    qint64 deskGrowthKb = 0;
    int samples = 0;
};

/// Times `work` while sampling this process's and the desk's resident memory.
template <typename Work> Run measure(DeskFixture &desk, Work work)
{
    Run run;
    const qint64 clientBefore = residentKb();
    const qint64 deskBefore = residentKb(desk.processId());
    ResidentPeak client;
    ResidentPeak server(desk.processId());
    QElapsedTimer clock;
    clock.start();
    work();
    run.seconds = clock.nsecsElapsed() / 1e9;
    client.stop();
    server.stop();
    run.clientGrowthKb = client.peakKb() - clientBefore;
    run.deskGrowthKb = server.peakKb() - deskBefore;
    run.samples = client.samples();
    return run;
}

void print(const char *what, int index, const Run &run, qint64 size, bool client)
{
    std::printf("  run %d %-9s %6.2f s %7.1f MiB/s", index + 1, what, run.seconds,
                size / mebibyte / run.seconds);
    if (client)
        std::printf("; client +%.1f MB (%d samples)", run.clientGrowthKb / 1024.0, run.samples);
    std::printf("; desk +%.1f MB\n", run.deskGrowthKb / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const qint64 megabytes = args.size() > 0 ? args[0].toLongLong() : 512;
    const int runs = args.size() > 1 ? args[1].toInt() : 3;
    const qint64 size = megabytes * mebibyte;

    QTemporaryDir temp;
    const QString deskStorage = temp.filePath(QStringLiteral("desk"));
    DeskFixture desk({QStringLiteral("--storage"), deskStorage});
    desk.admin("PATCH", QStringLiteral("/admin/settings"), Json{{"max_upload_bytes", 2 * size}});
    const Json made =
        desk.admin("POST", QStringLiteral("/admin/terminals"), Json{{"name", "Касса 1"}});
    const QString token = text(made["token"]);

    const QString path = temp.filePath(QStringLiteral("journal.bin"));
    writeFile(path, size);

    ChatDatabase database(temp.filePath(QStringLiteral("kestrava_chat.sqlite")));
    ApiClient::Options options;
    options.baseUrl = desk.apiUrl();
    options.clientVersion = AppConfig::versionWithBuild();
    ApiClient::Hooks hooks;
    hooks.readKey = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    ApiClient api(options, hooks);
    StorageClient storage;
    AttachmentUploader uploader(api, storage, database);
    // A fresh storage address from the desk for the file.
    struct Address
    {
        QString uploadId;
        QUrl url;
        StorageClient::Headers headers;
    };
    const auto announce = [&] {
        Json announcement;
        announcement["filename"] = "journal.bin";
        announcement["mime"] = "application/octet-stream";
        announcement["bytes"] = size;
        const ApiResponse answer = finish(api.post(QStringLiteral("/uploads"), announcement));
        const Json &data = answer.body["data"];
        Address address{text(data["upload_id"]), QUrl(text(data["url"])), {}};
        for (auto it = data["headers"].begin(); it != data["headers"].end(); ++it)
            address.headers.append(
                {QByteArray::fromStdString(it.key()), QByteArray::fromStdString(*it)});
        return address;
    };
    const auto check = [&](const QString &uploadId, const char *who) {
        const QString stored = QDir(deskStorage).filePath(QStringLiteral("files/") + uploadId);
        if (QFileInfo(stored).size() != size)
            qFatal("the desk holds %lld bytes of %s upload", QFileInfo(stored).size(), who);
        QFile::remove(stored);
    };

    std::printf("upload benchmark: %lld MiB file, desk %s, %d runs; MiB/s, resident growth "
                "(peak minus before, sampled every 5 ms)\n",
                qlonglong(megabytes), qPrintable(desk.baseUrl()), runs);
    std::vector<Run> whole;
    std::vector<Run> transfers;
    std::vector<Run> curls;
    for (int i = 0; i < runs; ++i) {
        // The uploader: a queued message with the file staged, as `send` leaves it, then
        // uploadAll (status rows, announcement, PUT, progress rows).
        const QString messageId = QStringLiteral("local:bench-%1").arg(i);
        MessagePatch message;
        message.id = messageId;
        message.clientMessageId = QStringLiteral("bench-%1").arg(i);
        message.authorKind = QStringLiteral("terminal");
        message.body = std::nullopt;
        message.status = MessageStatus::queued;
        message.createdAt = QDateTime::currentDateTime();
        jobs(database).insert(message).waitForFinished();
        const LocalAttachment staged = finish(uploader.prepare(path, messageId));
        jobs(database).insert(TableColumns::patchOf<AttachmentTable>(staged)).waitForFinished();
        QStringList ids;
        const std::vector<LocalAttachment> rows{staged};
        whole.push_back(measure(desk, [&] { ids = finish(uploader.uploadAll(rows)); }));
        check(ids.value(0), "the uploader's");
        print("uploadAll", i, whole.back(), size, true);

        // The storage client alone, to an address announced beforehand.
        const Address forClient = announce();
        transfers.push_back(measure(
            desk, [&] { finish(storage.putFile(forClient.url, path, forClient.headers)); }));
        check(forClient.uploadId, "the storage client's");
        print("putFile", i, transfers.back(), size, true);

        // curl -T of the same file to an address announced the same way.
        const Address forCurl = announce();
        QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code}"),
                             // curl would wait a second for a "100 Continue" the desk never sends.
                             QStringLiteral("-H"), QStringLiteral("Expect:")};
        for (const auto &[name, value] : forCurl.headers)
            curlArgs << QStringLiteral("-H")
                     << QString::fromLatin1(name) + QStringLiteral(": ") +
                            QString::fromLatin1(value);
        curlArgs << QStringLiteral("-T") << path << forCurl.url.toString();
        QProcess curl;
        curls.push_back(measure(desk, [&] {
            curl.start(QStringLiteral("curl"), curlArgs);
            curl.waitForFinished(-1);
        }));
        const QByteArray status = curl.readAllStandardOutput();
        if (status != "201")
            qFatal("curl -T answered %s: %s", status.constData(),
                   curl.readAllStandardError().constData());
        check(forCurl.uploadId, "curl's");
        print("curl -T", i, curls.back(), size, false);
    }
    QFile::remove(path);

    const auto rates = [&](const std::vector<Run> &list) {
        std::vector<double> values;
        for (const Run &run : list)
            values.push_back(size / mebibyte / run.seconds);
        return median(values);
    };
    qint64 worstGrowth = 0;
    for (const std::vector<Run> *list : {&whole, &transfers})
        for (const Run &run : *list)
            worstGrowth = std::max(worstGrowth, run.clientGrowthKb);
    std::printf("client resident growth during an upload: worst %.1f MB (goal < 32 MB)\n",
                worstGrowth / 1024.0);
    std::printf("throughput, medians of %d runs: uploadAll %.1f MiB/s, putFile %.1f MiB/s, "
                "curl -T %.1f MiB/s\n",
                runs, rates(whole), rates(transfers), rates(curls));
    std::printf("ratio to curl -T: uploadAll %.2f, putFile %.2f (goal >= 0.5)\n",
                rates(whole) / rates(curls), rates(transfers) / rates(curls));
    return 0;
}

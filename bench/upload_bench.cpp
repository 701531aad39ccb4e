// Uploading a large file to the local desk through the client's own path: the file is staged as
// an attachment of an outgoing message, then `AttachmentUploader::uploadAll` announces it
// (POST /uploads) and streams it with a PUT to the signed storage address. Prints, per run, the
// client's resident memory growth (sampled every 5 ms from /proc/self/status: peak minus before),
// the desk's, and the throughput against `curl -T` of the same file to a fresh storage address of
// the same desk. Runs alternate, ours first.
//
//   ./build/bench/upload_bench [MEGABYTES (512)] [RUNS (3)]
#include "BenchSupport.h"
#include "DeskFixture.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/StorageClient.h"
#include "features/chat/data/AttachmentUploader.h"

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Run
{
    double seconds = 0;
    qint64 clientGrowthKb = 0;
    qint64 deskGrowthKb = 0;
};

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
    const auto storedUpload = [&](const QString &uploadId) {
        return QDir(deskStorage).filePath(QStringLiteral("files/") + uploadId);
    };

    std::printf("upload benchmark: %lld MiB file, desk %s, %d runs\n", qlonglong(megabytes),
                qPrintable(desk.baseUrl()), runs);
    std::vector<Run> ours;
    std::vector<Run> curls;
    for (int i = 0; i < runs; ++i) {
        // Ours: a queued message with the file staged, as `send` leaves it.
        const QString messageId = QStringLiteral("local:bench-%1").arg(i);
        LocalMessagesCompanion message;
        message.id = messageId;
        message.clientMessageId = QStringLiteral("bench-%1").arg(i);
        message.authorKind = QStringLiteral("terminal");
        message.body = std::nullopt;
        message.status = MessageStatus::queued;
        message.createdAt = QDateTime::currentDateTime();
        database.insert(message).waitForFinished();
        finish(uploader.stage(path, messageId));

        Run run;
        const qint64 clientBefore = residentKb();
        const qint64 deskBefore = residentKb(desk.processId());
        ResidentPeak client;
        ResidentPeak server(desk.processId());
        QElapsedTimer clock;
        clock.start();
        const QStringList ids = finish(uploader.uploadAll(messageId));
        run.seconds = clock.nsecsElapsed() / 1e9;
        client.stop();
        server.stop();
        run.clientGrowthKb = client.peakKb() - clientBefore;
        run.deskGrowthKb = server.peakKb() - deskBefore;
        const QString stored = storedUpload(ids.value(0));
        if (QFileInfo(stored).size() != size)
            qFatal("the desk holds %lld bytes of our upload", QFileInfo(stored).size());
        QFile::remove(stored);
        ours.push_back(run);
        std::printf("  client  run %d: %6.2f s, %7.1f MiB/s; client RSS %lld -> peak %lld kB "
                    "(+%.1f MB, %d samples); desk +%.1f MB\n",
                    i + 1, run.seconds, size / mebibyte / run.seconds, qlonglong(clientBefore),
                    qlonglong(client.peakKb()), run.clientGrowthKb / 1024.0, client.samples(),
                    run.deskGrowthKb / 1024.0);

        // curl: a fresh storage address for the same file from the same desk.
        Json announcement;
        announcement["filename"] = "journal.bin";
        announcement["mime"] = "application/octet-stream";
        announcement["bytes"] = size;
        const ApiResponse answer = finish(api.post(QStringLiteral("/uploads"), announcement));
        const Json &data = answer.body["data"];
        QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code}"),
                             // curl would wait a second for a "100 Continue" the desk never sends.
                             QStringLiteral("-H"), QStringLiteral("Expect:")};
        for (auto it = data["headers"].begin(); it != data["headers"].end(); ++it)
            curlArgs << QStringLiteral("-H")
                     << QString::fromStdString(it.key()) + QStringLiteral(": ") + text(*it);
        curlArgs << QStringLiteral("-T") << path << text(data["url"]);
        Run theirs;
        const qint64 deskBeforeCurl = residentKb(desk.processId());
        ResidentPeak serverForCurl(desk.processId());
        QProcess curl;
        clock.restart();
        curl.start(QStringLiteral("curl"), curlArgs);
        curl.waitForFinished(-1);
        theirs.seconds = clock.nsecsElapsed() / 1e9;
        serverForCurl.stop();
        theirs.deskGrowthKb = serverForCurl.peakKb() - deskBeforeCurl;
        const QByteArray status = curl.readAllStandardOutput();
        if (status != "201")
            qFatal("curl -T answered %s: %s", status.constData(),
                   curl.readAllStandardError().constData());
        const QString curlStored = storedUpload(text(data["upload_id"]));
        if (QFileInfo(curlStored).size() != size)
            qFatal("the desk holds %lld bytes of curl's upload", QFileInfo(curlStored).size());
        QFile::remove(curlStored);
        curls.push_back(theirs);
        std::printf("  curl -T run %d: %6.2f s, %7.1f MiB/s; desk +%.1f MB\n", i + 1,
                    theirs.seconds, size / mebibyte / theirs.seconds, theirs.deskGrowthKb / 1024.0);
    }
    QFile::remove(path);

    std::vector<double> ourRates;
    std::vector<double> curlRates;
    qint64 worstGrowth = 0;
    for (const Run &run : ours) {
        ourRates.push_back(size / mebibyte / run.seconds);
        worstGrowth = std::max(worstGrowth, run.clientGrowthKb);
    }
    for (const Run &run : curls)
        curlRates.push_back(size / mebibyte / run.seconds);
    std::printf("client resident growth during the upload: worst %.1f MB, first run %.1f MB "
                "(goal < 32 MB)\n",
                worstGrowth / 1024.0, ours.front().clientGrowthKb / 1024.0);
    std::printf("throughput (MiB/s, median of %d): client %.1f, curl -T %.1f, ratio %.2f "
                "(goal >= 0.5)\n",
                runs, median(ourRates), median(curlRates), median(ourRates) / median(curlRates));
    return 0;
}

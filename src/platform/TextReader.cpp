#include "platform/TextReader.h"

#include "platform/ocr/OcrModule.h"

#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <stdexcept>

namespace {

struct Module
{
    QLibrary library;
    KestravaReadText read = nullptr;
    QString failure;
};

/// Loaded once and kept: reading again must not load the libraries again.
Module &module()
{
    static Module loaded;
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    if (loaded.read || !loaded.failure.isEmpty())
        return loaded;
    // The engine runs its networks on as many threads as it likes, each spinning while it
    // waits: on a register's two cores beside the till program that is several times slower
    // than one thread. Its thread runtime reads the limit once, when the module brings it in.
    if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT"))
        qputenv("OMP_THREAD_LIMIT", "1");
    loaded.library.setFileName(
        QDir(TextReader::moduleFolder()).filePath(QStringLiteral("kestrava_ocr")));
    if (!loaded.library.load()) {
        loaded.failure = QStringLiteral("модуль распознавания не загружен: %1")
                             .arg(loaded.library.errorString());
        return loaded;
    }
    loaded.read = reinterpret_cast<KestravaReadText>(loaded.library.resolve(kestravaReadTextName));
    if (!loaded.read)
        loaded.failure = QStringLiteral("в модуле распознавания нет %1")
                             .arg(QLatin1String(kestravaReadTextName));
    return loaded;
}

struct Collected
{
    QList<ReadLine> lines;
};

void collectWord(void *context, const char *utf8, int left, int top, int right, int bottom,
                 int startsLine)
{
    auto *collected = static_cast<Collected *>(context);
    if (startsLine || collected->lines.isEmpty())
        collected->lines.append(ReadLine());
    collected->lines.last().append(
        ReadWord{QString::fromUtf8(utf8), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
}

} // namespace

namespace TextReader {

QList<ReadLine> read(const QImage &image)
{
    Module &engine = module();
    if (!engine.read)
        throw std::runtime_error(engine.failure.toStdString());
    // The engine reads brightness only: one byte a pixel is a quarter of the copy it makes.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    Collected collected;
    char error[256] = {};
    const QString folder = dataFolder();
    const QByteArray dataPath =
        folder.isEmpty() ? QByteArray() : QDir::toNativeSeparators(folder).toLocal8Bit();
    if (engine.read(dataPath.isEmpty() ? nullptr : dataPath.constData(), gray.constBits(),
                    gray.width(), gray.height(), int(gray.bytesPerLine()), collectWord, &collected,
                    error, sizeof error) != 0)
        throw std::runtime_error(error[0] ? error : "text recognition failed");
    return collected.lines;
}

} // namespace TextReader

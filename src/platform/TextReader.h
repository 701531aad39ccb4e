#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

/// One word the text reader found, and where it stands in the picture, in pixels.
struct ReadWord
{
    QString text;
    QRect box;
};

/// The words of one line of text, left to right.
using ReadLine = QList<ReadWord>;

/// Text found in a picture (OCR), Russian and English. The engine is Tesseract, in a module of
/// its own that is loaded on the first use: its libraries cost a resident program nothing until
/// a picture is read.
namespace TextReader {

/// Reads `image` line by line. Blocking: call it on a worker thread (several may run at once).
/// Throws `std::runtime_error` when the engine or its language data are missing or fail; the
/// message names the cause, never the text.
QList<ReadLine> read(const QImage &image);

/// Where the engine's module is looked for: the folder of the application's library.
QString moduleFolder();

/// The folder of the Russian and English language data installed with the program; empty where
/// the system provides them (Linux: Debian's tesseract-ocr-rus and -eng).
QString dataFolder();

} // namespace TextReader

// Reads a picture through the program's own text recognition module as the program does on
// Windows: the module loaded from the program's folder by name, the language data from the
// "tessdata" folder installed beside it. Prints each word found, one line of UTF-8 text per line
// read; answers 0 when the module read something, 2 when it could not be loaded, 3 when reading
// failed (the cause on the error stream).
//
//   ocrprobe.exe PROGRAM_DIR PICTURE.pgm
//
// PICTURE is an 8-bit grey binary PGM (P5), as ImageMagick writes it.
#include "platform/ocr/OcrModule.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Grey
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

bool readPgm(const wchar_t *path, Grey &grey)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> grey.width >> grey.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || grey.width <= 0 || grey.height <= 0)
        return false;
    grey.pixels.resize(size_t(grey.width) * size_t(grey.height));
    in.read(reinterpret_cast<char *>(grey.pixels.data()), std::streamsize(grey.pixels.size()));
    return bool(in);
}

struct Lines
{
    std::string text;
};

void collect(void *context, const char *utf8, int, int, int, int, int startsLine)
{
    auto *lines = static_cast<Lines *>(context);
    if (startsLine && !lines->text.empty())
        lines->text += '\n';
    else if (!lines->text.empty())
        lines->text += ' ';
    lines->text += utf8;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ocrprobe PROGRAM_DIR PICTURE.pgm\n");
        return 1;
    }
    const std::wstring folder = argv[1];
    Grey grey;
    if (!readPgm(argv[2], grey)) {
        std::fprintf(stderr, "not an 8-bit grey PGM picture\n");
        return 1;
    }
    SetDllDirectoryW(folder.c_str());
    HMODULE module = LoadLibraryW((folder + L"\\kestrava_ocr.dll").c_str());
    if (!module) {
        std::fprintf(stderr, "kestrava_ocr.dll not loaded: error %lu\n", GetLastError());
        return 2;
    }
    auto read = reinterpret_cast<KestravaReadText>(GetProcAddress(module, kestravaReadTextName));
    if (!read) {
        std::fprintf(stderr, "kestrava_ocr.dll has no %s\n", kestravaReadTextName);
        return 2;
    }
    char data[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, (folder + L"\\tessdata").c_str(), -1, data, sizeof data, nullptr,
                        nullptr);
    Lines lines;
    char error[256] = {};
    if (read(data, grey.pixels.data(), grey.width, grey.height, grey.width, collect, &lines, error,
             sizeof error) != 0) {
        std::fprintf(stderr, "reading failed: %s\n", error);
        return 3;
    }
    std::fwrite(lines.text.data(), 1, lines.text.size(), stdout);
    std::fputc('\n', stdout);
    return lines.text.empty() ? 3 : 0;
}

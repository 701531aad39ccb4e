#include "platform/ocr/OcrModule.h"

#include <cstdio>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#if defined(_WIN32)
#define KESTRAVA_OCR_EXPORT __declspec(dllexport)
#else
#define KESTRAVA_OCR_EXPORT __attribute__((visibility("default")))
#endif

namespace {

int fail(char *error, int errorSize, const char *cause)
{
    if (error && errorSize > 0)
        std::snprintf(error, size_t(errorSize), "%s", cause);
    return 1;
}

} // namespace

extern "C" KESTRAVA_OCR_EXPORT int
kestrava_read_text(const char *dataPath, const unsigned char *gray, int width, int height,
                   int stride, KestravaWordFound word, void *context, char *error, int errorSize)
{
    if (!gray || width <= 0 || height <= 0 || !word)
        return fail(error, errorSize, "no picture");
    tesseract::TessBaseAPI api;
    // The system's own language data (Debian: tesseract-ocr-rus, tesseract-ocr-eng), or the
    // copy installed with the program where the system has none.
    if (api.Init(dataPath, "rus+eng", tesseract::OEM_LSTM_ONLY) != 0)
        return fail(error, errorSize, "no Russian and English language data for Tesseract");
    // A screen is text scattered over panels and buttons, not a page of columns.
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // Screens are about 96 pixels to the inch; saying so spares the engine its guess.
    api.SetImage(gray, width, height, 1, stride);
    api.SetSourceResolution(96);
    if (api.Recognize(nullptr) != 0)
        return fail(error, errorSize, "Tesseract could not read the picture");
    std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator());
    if (!words)
        return 0;
    constexpr auto level = tesseract::RIL_WORD;
    do {
        std::unique_ptr<char[]> text(words->GetUTF8Text(level));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !words->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        word(context, text.get(), left, top, right, bottom,
             words->IsAtBeginningOf(tesseract::RIL_TEXTLINE) ? 1 : 0);
    } while (words->Next(level));
    api.End();
    return 0;
}

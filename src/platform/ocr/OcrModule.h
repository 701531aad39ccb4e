#pragma once

/// The one entry of the text recognition module (kestrava_ocr), in plain C so that the
/// application finds it by name when it loads the module.
///
/// Reads Russian and English text in an 8-bit grey picture of `width` × `height` pixels whose
/// rows are `stride` bytes apart, with the language data in the folder `dataPath` (in the
/// system's narrow encoding), or the engine's own place for it when `dataPath` is null. For each
/// word found, in reading order, calls `word` with its UTF-8 text, its box (left and top inclusive,
/// right and bottom exclusive) and whether it starts a new line. Answers 0, or another number after
/// writing the cause (never the text) into `error`.
extern "C" {
typedef void (*KestravaWordFound)(void *context, const char *utf8, int left, int top, int right,
                                  int bottom, int startsLine);
typedef int (*KestravaReadText)(const char *dataPath, const unsigned char *gray, int width,
                                int height, int stride, KestravaWordFound word, void *context,
                                char *error, int errorSize);
}

inline constexpr char kestravaReadTextName[] = "kestrava_read_text";

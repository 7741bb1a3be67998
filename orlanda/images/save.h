// save.h: a rectangle of video memory saved as an image file: BMP, TGA, TIFF and PCX in true-colour, grey
// or palette forms, GIF87a, and the library's own raw YUV12C.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlanda {

// What a save answers besides success (1, or the number of colours for the computed-palette types).
enum SaveResult : int16_t {
    kSaveCannotCreate = -1, // the file, ORLANDA.RAW, ORLANDA.PAL or ORLANDA.TMP could not be made
    kSaveNoMemory = -2,     // the histogram or the LZW table could not be had
    kSaveShortWrite = -3,   // a write (or reading ORLANDA.RAW back) came back short
    kSaveNotAType = -4,     // the type is no save type (3, 13, above 15), or memory output of another than 2
    kSaveOutside = -5,      // the rectangle is empty or not inside video memory, or there is none
};

// Where the rows start in the caller's memory when the DIB's header goes first: the 40-byte information
// header and the 128-entry grey palette.
constexpr size_t kMemoryDibRows = 40 + 128 * 4;

extern "C" {
// Saves the rectangle (x, y, width, height) of video memory to `path` as image type `type`
// (image_types.h) with the options word `options`. x is rounded up to a multiple of 4 and the width
// (at most 1024) cut to whole groups of 4 after that. The file is written under a temporary name beside
// `path` and takes the name only when whole: on any failure an older file of that name stays as it was.
// A type or rectangle that cannot be saved is refused before anything is made or the card touched.
// Acquisition is stopped for the read and resumed after, unless the video was frozen.
//
// Type 2 (grey BMP) may instead go to the caller's memory, `path` then pointing at it: options bit 11
// (kOptionDibToMemory) puts the DIB's information header and grey palette at the start, bit 10
// (kOptionRowsToMemory) the rows, bottom-up, width bytes each, at kMemoryDibRows after them (or at the start
// without bit 11). The memory must hold kMemoryDibRows + width x height bytes; a bare pointer carries no
// size, so this cannot be checked. A header alone (options exactly 0x0800) leaves acquisition running.
// Other types with either bit are refused.
int16_t ORL_SAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height,
                          uint16_t type, uint16_t options);
}

// The file save of a BMP (types 0..2) of a rectangle already adjusted by the caller (x as given, the width
// a multiple of 4 up to 1024): the clipboard builds its DIB through it. Pixels past video memory's right
// edge are black.
int16_t save_bmp_rect(const char* path, int x, int y, int width, int height, uint16_t type, uint16_t options);

namespace test {
// While set, the save's working memory (histogram, LZW table) cannot be had, as on a machine out of it.
void fail_save_memory(bool fail);
} // namespace test

} // namespace orlanda

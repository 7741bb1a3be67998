// pixels.h: video memory rows to and from the pixel forms of the image files. Video memory holds 16 bits
// a pixel: on card variant 0 luminance with chrominance shared by groups of four pixels (YUV 4:1:1), on
// variant 1 a 16-bit RGB word. Every image transfer goes through the two row routines below, which pick a
// converter by (variant, image type) and run it a group (or a word) at a time.
//
// Pixel forms of the buffer, by image type (image_types.h):
//   BGR (0, 5) 3 bytes; RGB (8) 3 bytes; BGRX (4) 4 bytes, the fourth 0 (ignored on writing);
//   16-bit RGB (6) 2 bytes: bit 15 green bit 2, bits 14-10 red 7-3, 9-5 green 7-3, 4-0 blue 7-3;
//   15-bit colour (1, 9, 11, 14 when reading) 2 bytes: the 16-bit RGB word without bit 15;
//   8-bit index (1, 2, 9-12, 14, 15 when writing) 1 byte into a palette of 4-byte entries (blue, green,
//   red, unused); grey (2, 10, 12, 15 when reading) 1 byte, level 0..127; 4-bit index (3, 13, writing
//   only) two pixels a byte, the first in the high nibble; YUV12 (7) 3 bytes for 2 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlanda {

// ---- Colour arithmetic (integer, 8-bit multipliers and shifts, as the card's software always did)

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One variant-0 group: four luminances (bit 0 ignored when read) and signed chrominance.
struct YuvGroup {
    uint8_t y[4];
    int8_t u, v;
};

YuvGroup decode_group(const uint16_t words[4]);          // the low bits of U and V are not read
void encode_group(const YuvGroup& g, uint16_t words[4]); // bits 8-11 zero, U/V pairs from the top down
Rgb yuv_to_rgb(uint8_t y, int8_t u, int8_t v);
uint8_t luma(Rgb c);                        // (77 R + 150 G + 29 B + 128) >> 8
YuvGroup rgb_to_group(const Rgb pixels[4]); // Y with bit 0 cleared, U and V from the sums
uint16_t rgb_to_word(Rgb c);                // the 16-bit RGB word, rounded
Rgb word_to_rgb(uint16_t word);

// Bytes `width` pixels take in the buffer when read as `type` (0 for the write-only 4-bit forms).
size_t read_row_bytes(uint16_t type, int width);

extern "C" {

// Reads `rows` rows of `width` pixels from video memory at (x, y) and appends them to `buffer` in the form
// of `type`. The 15-bit colour form also counts every pixel in `histogram` (32768 counters that stop at
// 32767). x and width are multiples of 4; in half-width mode video memory holds one pixel for two of the
// image, so width/2 words are read and each is given twice. The buffer holds the whole rectangle; parts
// of it outside video memory's 1024 x 512 pixels, and everything while video memory is not mapped, are
// left as they were. Types 3 and 13 and codes above 15 read nothing. Returns 1.
int16_t ReadVideoRows(uint8_t* buffer, int16_t x, int16_t y, int16_t width, int16_t rows, uint16_t type,
                      uint16_t* histogram);

// Writes `rows` rows of `width` pixels from `source`, in the form of `type`, into video memory at (x, y);
// `palette` (256 entries of blue, green, red, unused) serves the index forms. In half-width mode every
// second pixel of the source is stored. Only video memory's 1024 x 512 pixels are written; codes above 15
// write nothing. Returns 1.
int16_t WriteVideoRows(const uint8_t* source, const uint8_t* palette, int16_t x, int16_t y, int16_t width,
                       int16_t rows, uint16_t type);
}

} // namespace orlanda

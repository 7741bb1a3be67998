// image_types.h: the image type codes that saving and loading take, and the bits of the save's options
// word. A code names a file format and, through it, the pixel form rows are read into and written from.
#pragma once

#include <cstdint>

namespace orlanda {

enum ImageType : uint16_t {
    kBmp24 = 0,         // BMP, blue green red, bottom-up
    kBmpPalette = 1,    // BMP, 8-bit indices into a palette computed from the picture
    kBmpGrey = 2,       // BMP, 8-bit grey levels 0..127 with the 128-level grey palette
    kBmp4 = 3,          // BMP, 4-bit indices (loading only)
    kTga32 = 4,         // TGA, blue green red 0, top-down
    kTga24 = 5,         // TGA, blue green red
    kTga16 = 6,         // TGA, the 16-bit RGB word
    kYuv12c = 7,        // the library's own raw format: 12 bits of YUV a pixel
    kTiffRgb = 8,       // TIFF, red green blue
    kTiffPalette = 9,   // TIFF, computed palette
    kTiffGrey = 10,     // TIFF, grey levels 0..127
    kPcxPalette = 11,   // PCX, run-length coded indices, computed palette
    kPcxGrey = 12,      // PCX, run-length coded grey levels
    kPcx4 = 13,         // PCX, four planes of 16 colours (loading only)
    kGifPalette = 14,   // GIF87a, LZW coded indices, computed palette
    kGifGrey = 15,      // GIF87a, LZW coded grey levels
};

constexpr int kImageTypeCount = 16;

// Whether `type` takes its palette from the picture (a histogram and the median cut).
constexpr bool computes_palette(uint16_t type) {
    return type == kBmpPalette || type == kTiffPalette || type == kPcxPalette || type == kGifPalette;
}

// The options word of a save.
enum SaveOption : uint16_t {
    kOptionBoxRule = 0x0003,       // which box the median cut splits next
    kOptionPaletteOrder = 0x000C,  // how the palette is sorted
    kOptionCentre = 0x0010,        // a box's colour is its centre, not its mean
    kOptionCutRule = 0x0060,       // where a box is cut
    kOptionRowsToMemory = 0x0400,  // grey rows to the caller's memory instead of a file
    kOptionDibToMemory = 0x0800,   // a DIB built in the caller's memory instead of a file
    kOptionPaletteFile = 0x4000,   // also write ORLANDA.PAL
    kOptionBoxFile = 0x8000,       // also write ORLANDA.TMP
};

// Video memory: 1024 x 512 pixels of 16 bits, 2048 bytes a line.
constexpr int kVideoWidth = 1024;
constexpr int kVideoHeight = 512;

// The 15-bit colour r x 1024 + g x 32 + b (5 bits each) counted by the palette codes.
constexpr int kColourCount = 32768;
constexpr uint16_t kCounterLimit = 32767; // counters saturate here

} // namespace orlanda

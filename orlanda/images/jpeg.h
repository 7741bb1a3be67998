// jpeg.h: JPEG files through the outside codec library "qzjpeg.dll" (libqzjpeg.so), loaded by name at each
// call. The codec codes the file; the video library hands it two row callbacks that exchange the pixels
// in the card's first-generation YUV form (qzjpeg.h), whatever the card variant:
//   colour (mode 0): per group of four pixels Y0, Y1, V + 128, U + 128, Y2, Y3 (Y and the chroma with
//     bit 0 clear); in half-width mode one stored group gives twelve bytes Y0, Y0, V, U, Y1, Y1, Y2, Y2,
//     V, U, Y3, Y3 -- every stored pixel twice;
//   grey (mode 1): one byte a pixel, Y with bit 0 clear (in half-width mode each stored pixel twice).
// A row of width w holds (w + 3) / 4 groups in colour, w bytes in grey. Groups start at the rectangle's
// left edge: the card shares chroma between the four pixels from a multiple of four, so a rectangle meant
// to keep its colours exactly starts at such a column.
#pragma once

#include <cstdint>

namespace orlanda {

// Results of our own, besides the codec's (0 success, else qzjpeg.h's QZ_ERR_ values).
enum JpegResult : int16_t {
    kJpegNoCodec = -1,      // "qzjpeg.dll" is not found where LoadLibrary looks for it
    kJpegCodecRefused = -2, // it is found but does not load
    kJpegNoEntry = -3,      // it lacks the entry point a save or a load needs
};

extern "C" {

// Saves the rectangle (x, y, width, height) of video memory as a JPEG file. Bit 15 of `options` asks for a
// grey picture; the codec takes the rest (its quality in bits 0-6). On a failure of the codec its text is
// copied to `text` (80 bytes at most, the end included) when `text` is not null.
int16_t SKXJPEGSAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t options, char* text, uint16_t unused1, uint16_t unused2);

// Loads a JPEG file into video memory with its top left corner at (x, y); what lies outside video memory
// is dropped. Nothing else in the library changes. The codec's text as for the save.
int16_t SKXJPEGLOADIMAGERECT(const char* path, int16_t x, int16_t y, char* text);

// 1 when the codec takes the file for a JPEG file, 0 when not or when the codec lacks the entry point;
// -1 or -2 as above.
int16_t SKXJPEGISIMAGECOMPRESSED(const char* path);

// The row callbacks (exported by number only): rows top..bottom-1, columns left..right-1, in the exchange
// form of `mode` (0 colour, 1 grey; other modes do nothing). The fetch fills the buffer from video memory,
// black where the rectangle leaves it; the store writes the buffer into video memory, only where the
// rectangle lies inside it. Both return 0.
int16_t JpegFetchRows(uint8_t* buffer, int16_t bottom, int16_t right, int16_t top, int16_t left, int16_t mode,
                      uint16_t unused1, uint16_t unused2);
int16_t JpegStoreRows(uint8_t* buffer, int16_t bottom, int16_t right, int16_t top, int16_t left, int16_t mode,
                      uint16_t unused1, uint16_t unused2);
}

} // namespace orlanda

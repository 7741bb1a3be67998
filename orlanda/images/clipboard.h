// clipboard.h: a rectangle of video memory put on the clipboard as a DIB, and a DIB from the clipboard
// written into video memory.
#pragma once

#include "win/win16.h"

#include <cstdint>

namespace orlanda {

// The clipboard save's type codes: the BMP of image type 0, 1 or 2 (image_types.h) as a DIB.
enum ClipboardType : uint16_t {
    kClipboard24 = 0x1000,      // 24 bits a pixel
    kClipboardPalette = 0x1001, // 8 bits, a palette computed from the picture
    kClipboardGrey = 0x1002,    // 8 bits, the 128-level grey palette
};

// What the clipboard load answers besides 1 (loaded) and 0 (larger than video memory, nothing written).
enum ClipboardLoadResult : int16_t {
    kClipNotOpened = -1,   // the clipboard is open elsewhere
    kClipNoDib = -2,       // it holds no DIB
    kClipNoHandle = -3,    // the DIB's block could not be had
    kClipUnsupported = -4, // the block could not be locked, or the DIB is not whole or not of 4, 8 or 24
                           // uncompressed bits a pixel
};

extern "C" {
// Puts the rectangle (x, y, width, height) of video memory on the clipboard as a DIB for `owner`: the
// width (at most 1024) rounded up to a multiple of 4, x and y as given; pixels past video memory's right
// edge are black. The DIB is built as the BMP file CLIP.RAW in the current directory, which stays there.
// Results as the image save's (save.h): 1, or the number of colours for kClipboardPalette; -1 CLIP.RAW or
// a working file could not be made, or the clipboard could not be opened; -2 no memory for the
// histogram or the clipboard's block; -3 a short write or read; -4 not a clipboard type; -5 the
// rectangle does not start inside video memory or runs past its last row.
int16_t ORL_SAVECLIPBOARDFORMAT(HWND owner, int16_t x, int16_t y, int16_t width, int16_t height,
                                uint16_t type, uint16_t options);

// Writes the clipboard's DIB (4, 8 or 24 bits) into video memory with its top left corner at (x, y), after
// having the overlay show the picture 1:1. Results: ClipboardLoadResult, 0 or 1. The clipboard is closed
// again on every path.
int16_t ORL_LOADCLIPBOARDFORMAT(HWND owner, int16_t x, int16_t y);
}

} // namespace orlanda

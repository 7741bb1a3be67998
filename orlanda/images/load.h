// load.h: an image file read into video memory (BMP, TGA, TIFF, PCX, GIF87a, YUV12C), recognised by its
// first bytes.
#pragma once

#include <cstdint>

namespace orlanda {

// What a load answers.
enum LoadResult : int16_t {
    kLoadTooLarge = 0,     // wider than 1024 or higher than 512 pixels; nothing written
    kLoaded = 1,           //
    kLoadCannotOpen = -1,  // the file could not be opened
    kLoadNoMemory = -2,    // no memory for the GIF decoder
    kLoadShort = -3,       // the file ended early, a read failed, or a coded row could not be decoded
    kLoadUnsupported = -4, // a known kind of file, but a variant that is not read
};

// A picture is about to be written into video memory to be shown: PictureShown set, the overlay window
// programmed 1:1, field replication switched off on the card (the library's own flag stays set). The
// image load and the clipboard load both call it.
void show_picture();

extern "C" {
// Reads the image file `path` into video memory with its top left corner at (x, y), x rounded up to a
// multiple of 4. LastImageWidth, LastImageHeight and LastImageType are set from the file's header even
// when the picture is then refused. A picture that reaches past video memory's edge is cut there. The
// caller freezes acquisition first; the load does not stop it.
int16_t ORL_LOADIMAGERECT(const char* path, int16_t x, int16_t y);
}

namespace test {
// While set, the GIF decoder's table cannot be had, as on a machine out of memory.
void fail_load_memory(bool fail);
} // namespace test

} // namespace orlanda

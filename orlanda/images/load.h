// load.h: an image file read into video memory (BMP, TGA, TIFF, PCX, GIF87a, YUV12C), recognised by its
// first bytes.
#pragma once

#include <cstdint>

namespace orlanda {

// A picture is about to be written into video memory to be shown: PictureShown set, the overlay window
// programmed 1:1, field replication switched off on the card (the library's own flag stays set). The
// image load and the clipboard load both call it.
void show_picture();

extern "C" {
int16_t ORL_LOADIMAGERECT(const char* path, int16_t x, int16_t y);
}

} // namespace orlanda

// save.h: a rectangle of video memory saved as an image file (BMP, TGA, TIFF, PCX, GIF or the raw YUV12C).
#pragma once

#include <cstdint>

namespace orlanda {

extern "C" {
// Saves the rectangle (x, y, width, height) of video memory to `path` as image type `type`
// (image_types.h) with the options word `options`. Returns 1, or for the computed-palette types the
// number of distinct 15-bit colours; -1 when a file could not be made, -2 when working memory could not
// be had, -3 when a write came back short, -4 for a type that cannot be saved or a rectangle outside
// video memory.
int16_t ORL_SAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height, uint16_t type,
                          uint16_t options);
}

} // namespace orlanda

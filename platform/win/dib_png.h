// dib_png.h: clipboard pictures between the old form (a packed DIB: header, colours, rows) and the forms
// other programs offer and ask for: PNG and BMP files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

// A packed DIB of any depth the DIB reader takes, as a PNG file (8-bit RGB); false when it cannot be read.
bool png_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& png);
// A PNG file of any kind as a packed 24-bit bottom-up DIB (transparency laid on white).
bool dib_of_png(const uint8_t* png, size_t size, std::vector<uint8_t>& dib);
// A BMP file is the DIB behind a 14-byte file header.
std::vector<uint8_t> bmp_of_dib(const uint8_t* dib, size_t size);
bool dib_of_bmp(const uint8_t* bmp, size_t size, std::vector<uint8_t>& dib);

} // namespace win

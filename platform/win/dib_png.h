// dib_png.h: clipboard pictures between the old form (a packed DIB: header, colours, rows) and the forms
// other programs offer and ask for: PNG and BMP files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

// Every conversion takes a DIB only when the DIB check finds it whole, refuses a picture of more than
// kMaxConvertedPixels before asking for its memory, and answers false (never throws, and leaves the output
// empty) when it cannot convert: damaged input, a depth the reader does not draw, or no memory.

// A packed DIB of any depth the DIB reader draws, as a PNG file (8-bit RGB).
bool png_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& png) noexcept;
// A PNG file of any kind as a packed 24-bit bottom-up DIB (transparency laid on white).
bool dib_of_png(const uint8_t* png, size_t size, std::vector<uint8_t>& dib) noexcept;
// A BMP file is the DIB behind a 14-byte file header; the rows are taken to follow the colour table.
bool bmp_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& bmp) noexcept;
bool dib_of_bmp(const uint8_t* bmp, size_t size, std::vector<uint8_t>& dib) noexcept;

} // namespace win

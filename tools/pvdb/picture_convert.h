// picture_convert.h: a contact's picture between the program's form (a BMP file beside the table) and the
// forms vCards carry: PNG out; PNG, JPEG (through libjpeg-turbo) or BMP in, always kept as 24-bit BMP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pvdb {

// The image in `bytes` (PNG, JPEG or BMP, told apart by their first bytes) as a 24-bit BMP file. False,
// with `why`, for another form or an image that cannot be read.
bool bmp24_of_image(std::string_view bytes, std::vector<uint8_t>& bmp, std::string& why);

// A BMP file as a PNG file; false when the BMP cannot be read.
bool png_of_bmp_file(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& png);

} // namespace pvdb

// xpm.h: reading the program's icons, drawn by hand as X PixMap text files: 32 x 32 pixels, one or more
// characters per pixel, colours as #RGB, #RRGGBB, a few names, or None for transparent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

// 1024 pixels, 0xAARRGGBB, rows from the top; false with the reason when the file cannot be used.
bool read_xpm_icon(const std::string& path, std::vector<uint32_t>& pixels, std::string& why);

} // namespace rc

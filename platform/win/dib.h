// dib.h: reading device-independent bitmaps: headers of both forms, colour tables, 1, 4, 8, 16, 24 and
// 32 bits per pixel, rows in either order.
#pragma once

#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

class DibReader {
  public:
    // Reads the header and colour table at `info`; ok() says whether the bitmap can be drawn. `bits` holds
    // `scans` rows from scan line `first_scan` (counted from the bottom).
    DibReader(const BITMAPINFO* info, const void* bits, UINT first_scan, UINT scans);

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool bottom_up() const { return bottom_up_; }
    // The pixel (0x00RRGGBB) at column x of row y counted from the top; false when that row was not given.
    bool pixel(int x, int y, uint32_t& out) const;
    // The whole of row y (from the top) as 0x00RRGGBB pixels, valid until the next call; null when that
    // row was not given.
    const uint32_t* row(int y);

  private:
    bool ok_ = false;
    int width_ = 0, height_ = 0, bpp_ = 0;
    bool bottom_up_ = true;
    size_t stride_ = 0;
    const uint8_t* bits_ = nullptr;
    UINT first_scan_ = 0, scans_ = 0;
    std::vector<uint32_t> palette_;
    std::vector<uint32_t> decoded_;
    const uint8_t* scan_line(int y) const; // the row's bytes, or null
};

} // namespace win

// dib.h: reading the pixels of device-independent bitmaps: headers of both forms, colour tables, 1, 4, 8,
// 16, 24 and 32 bits per pixel (16 and 32 with colour masks), rows in either order. The header is read
// by the DIB check (dib_check.h) and nothing is read that it has not found inside the memory given.
#pragma once

#include "win/dib_check.h"
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

class DibReader {
  public:
    // A packed DIB: the `size` bytes at `dib` hold header, colour table and every row.
    DibReader(const uint8_t* dib, size_t size);
    // The header and colour table at `info`, of which `info_room` bytes may be read, and `scans` rows from
    // scan line `first_scan` (counted from the bottom) at `bits`, of which `bits_room` bytes may be read.
    // kUnknownRoom for memory the caller owns and vouches for, as the old drawing calls took it.
    DibReader(const void* info, size_t info_room, const void* bits, size_t bits_room, UINT first_scan,
              UINT scans);

    // Whether the bitmap can be drawn; fault() says why not (run-length bits: DibFault::compression).
    bool ok() const { return fault_ == DibFault::none; }
    DibFault fault() const { return fault_; }
    const DibLayout& layout() const { return layout_; }
    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    bool bottom_up() const { return !layout_.top_down; }
    // The pixel (0x00RRGGBB) at column x of row y counted from the top; false when that row was not given.
    bool pixel(int x, int y, uint32_t& out) const;
    // The whole of row y (from the top) as 0x00RRGGBB pixels, valid until the next call; null when that
    // row was not given.
    const uint32_t* row(int y);

  private:
    // One colour of a 16- or 32-bit pixel: where its bits are, and their values widened to 8 bits.
    struct Channel {
        uint32_t mask = 0;
        int shift = 0, width = 0;
        uint8_t widen(uint32_t pixel) const;
    };
    void start(const uint8_t* info, const uint8_t* bits, size_t bits_room, UINT first_scan, UINT scans);
    const uint8_t* scan_line(int y) const; // the row's bytes, or null
    uint32_t masked(uint32_t pixel) const;

    DibFault fault_ = DibFault::too_short;
    DibLayout layout_;
    const uint8_t* bits_ = nullptr;
    UINT first_scan_ = 0, scans_ = 0;
    Channel channels_[3];
    std::vector<uint32_t> palette_;
    std::vector<uint32_t> decoded_;
};

} // namespace win

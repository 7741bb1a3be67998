// dib.cpp: reading the pixels of device-independent bitmaps whose header the DIB check has read.
#include "win/dib.h"

#include <algorithm>
#include <bit>

namespace win {

DibReader::DibReader(const uint8_t* dib, size_t size) {
    fault_ = check_dib(dib, size, layout_);
    if (fault_ == DibFault::none)
        start(dib, dib + layout_.bits_at, size - layout_.bits_at, 0, layout_.height);
}

DibReader::DibReader(const void* info, size_t info_room, const void* bits, size_t bits_room, UINT first_scan,
                     UINT scans) {
    fault_ = read_dib_header(static_cast<const uint8_t*>(info), info_room, layout_);
    if (fault_ != DibFault::none) return;
    if (!bits) {
        fault_ = DibFault::rows;
        return;
    }
    start(static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(bits), bits_room, first_scan, scans);
}

void DibReader::start(const uint8_t* info, const uint8_t* bits, size_t bits_room, UINT first_scan,
                      UINT scans) {
    if (layout_.compressed()) { // kept and written, but not drawn here
        fault_ = DibFault::compression;
        return;
    }
    const auto height = static_cast<UINT>(layout_.height);
    const UINT given = first_scan < height ? std::min(scans, height - first_scan) : 0;
    if (!dib_rows_fit(layout_, given, bits_room)) {
        fault_ = DibFault::rows;
        return;
    }
    bits_ = bits, first_scan_ = first_scan, scans_ = given;
    if (layout_.bit_count <= 8) {
        palette_.assign(size_t{1} << layout_.bit_count, 0); // indices past the table's colours are black
        const uint32_t n = std::min<uint32_t>(layout_.colours, static_cast<uint32_t>(palette_.size()));
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* c = info + layout_.colours_at + i * layout_.colour_entry; // blue, green, red
            palette_[i] = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            const uint32_t m = layout_.masks[i];
            channels_[i] = Channel{m, m ? std::countr_zero(m) : 0, std::popcount(m)};
        }
    }
}

uint8_t DibReader::Channel::widen(uint32_t pixel) const {
    if (width == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
    uint32_t out = v << (8 - width); // the bits repeated downwards: 5 bits abcde give abcdeabc
    for (int filled = width; filled < 8; filled += width) out |= out >> width;
    return static_cast<uint8_t>(out);
}

uint32_t DibReader::masked(uint32_t pixel) const {
    return static_cast<uint32_t>(channels_[0].widen(pixel)) << 16 |
           static_cast<uint32_t>(channels_[1].widen(pixel)) << 8 | channels_[2].widen(pixel);
}

const uint8_t* DibReader::scan_line(int y) const {
    if (!ok() || y < 0 || y >= layout_.height) return nullptr;
    const UINT scan = layout_.top_down ? static_cast<UINT>(y) : static_cast<UINT>(layout_.height - 1 - y);
    if (scan < first_scan_ || scan - first_scan_ >= scans_) return nullptr;
    return bits_ + (scan - first_scan_) * layout_.stride;
}

const uint32_t* DibReader::row(int y) {
    const uint8_t* bytes = scan_line(y);
    if (!bytes) return nullptr;
    const int width = layout_.width;
    decoded_.resize(static_cast<size_t>(width));
    uint32_t* out = decoded_.data();
    switch (layout_.bit_count) { // the common depths in tight loops; the rest a pixel at a time
    case 8:
        for (int x = 0; x < width; ++x) out[x] = palette_[bytes[x]];
        break;
    case 24:
        for (int x = 0; x < width; ++x, bytes += 3)
            out[x] = static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
        break;
    default:
        for (int x = 0; x < width; ++x) pixel(x, y, out[x]);
    }
    return out;
}

bool DibReader::pixel(int x, int y, uint32_t& out) const {
    if (x < 0 || x >= layout_.width) return false;
    const uint8_t* row = scan_line(y);
    if (!row) return false;
    const size_t at = static_cast<size_t>(x);
    switch (layout_.bit_count) {
    case 1: out = palette_[row[at >> 3] >> (7 - (at & 7)) & 1]; return true;
    case 4: out = palette_[(at & 1) ? row[at >> 1] & 0x0F : row[at >> 1] >> 4]; return true;
    case 8: out = palette_[row[at]]; return true;
    case 16: out = masked(static_cast<uint32_t>(row[at * 2] | row[at * 2 + 1] << 8)); return true;
    case 24:
        out = static_cast<uint32_t>(row[at * 3 + 2]) << 16 | static_cast<uint32_t>(row[at * 3 + 1]) << 8 |
              row[at * 3];
        return true;
    default: {
        const uint8_t* p = row + at * 4;
        out = masked(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        return true;
    }
    }
}

} // namespace win

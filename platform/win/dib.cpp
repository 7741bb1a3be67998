// dib.cpp: reading device-independent bitmaps.
#include "win/dib.h"

#include <cstring>

namespace win {

namespace {

constexpr DWORD kCoreHeader = 12;
constexpr DWORD kInfoHeader = 40;

} // namespace

DibReader::DibReader(const BITMAPINFO* info, const void* bits, UINT first_scan, UINT scans)
    : bits_(static_cast<const uint8_t*>(bits)), first_scan_(first_scan), scans_(scans) {
    if (!info || !bits) return;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(info);
    DWORD size;
    std::memcpy(&size, raw, 4);
    const uint8_t* colors;
    size_t entry;
    DWORD used = 0;
    if (size == kCoreHeader) {
        BITMAPCOREHEADER h;
        std::memcpy(&h, raw, sizeof h);
        width_ = h.bcWidth, height_ = h.bcHeight, bpp_ = h.bcBitCount;
        colors = raw + kCoreHeader;
        entry = 3; // RGBTRIPLE
    } else if (size >= kInfoHeader) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, raw, sizeof h);
        if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return;
        width_ = h.biWidth;
        bottom_up_ = h.biHeight > 0;
        height_ = bottom_up_ ? h.biHeight : -h.biHeight;
        bpp_ = h.biBitCount;
        used = h.biClrUsed;
        colors = raw + size;
        entry = 4; // RGBQUAD
    } else {
        return;
    }
    if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32) return;
    if (width_ <= 0 || height_ <= 0 || width_ > 32767 || height_ > 32767) return;
    if (bpp_ <= 8) {
        size_t n = used && used <= (1u << bpp_) ? used : (1u << bpp_);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* c = colors + i * entry; // blue, green, red
            palette_.push_back(static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0]);
        }
        palette_.resize(1u << bpp_, 0);
    }
    stride_ = (static_cast<size_t>(width_) * bpp_ + 31) / 32 * 4;
    ok_ = true;
}

const uint8_t* DibReader::scan_line(int y) const {
    if (!ok_ || y < 0 || y >= height_) return nullptr;
    UINT scan = bottom_up_ ? static_cast<UINT>(height_ - 1 - y) : static_cast<UINT>(y);
    if (scan < first_scan_ || scan - first_scan_ >= scans_) return nullptr;
    return bits_ + (scan - first_scan_) * stride_;
}

const uint32_t* DibReader::row(int y) {
    const uint8_t* bytes = scan_line(y);
    if (!bytes) return nullptr;
    decoded_.resize(static_cast<size_t>(width_));
    uint32_t* out = decoded_.data();
    switch (bpp_) { // the common depths in tight loops; the rest a pixel at a time
    case 8:
        for (int x = 0; x < width_; ++x) out[x] = palette_[bytes[x]];
        break;
    case 24:
        for (int x = 0; x < width_; ++x, bytes += 3)
            out[x] = static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
        break;
    default:
        for (int x = 0; x < width_; ++x) pixel(x, y, out[x]);
    }
    return out;
}

bool DibReader::pixel(int x, int y, uint32_t& out) const {
    if (x < 0 || x >= width_) return false;
    const uint8_t* row = scan_line(y);
    if (!row) return false;
    switch (bpp_) {
    case 1: out = palette_[row[x >> 3] >> (7 - (x & 7)) & 1]; return true;
    case 4: out = palette_[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4]; return true;
    case 8: out = palette_[row[x]]; return true;
    case 16: { // 5-5-5
        uint16_t v = static_cast<uint16_t>(row[x * 2] | row[x * 2 + 1] << 8);
        auto widen = [](uint32_t c) { return c << 3 | c >> 2; };
        out = widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
        return true;
    }
    case 24:
        out = static_cast<uint32_t>(row[x * 3 + 2]) << 16 | static_cast<uint32_t>(row[x * 3 + 1]) << 8 |
              row[x * 3];
        return true;
    default:
        out = static_cast<uint32_t>(row[x * 4 + 2]) << 16 | static_cast<uint32_t>(row[x * 4 + 1]) << 8 |
              row[x * 4];
        return true;
    }
}

} // namespace win

// dib_check.cpp: reading a DIB's header once, and checking that header, colour table and rows lie inside
// the block. All sizes are worked out in 64 bits, so no product of outside numbers can wrap.
#include "win/dib_check.h"

#include <bit>
#include <cstring>

namespace win {

namespace {

// Offsets in the information form.
constexpr size_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitCountAt = 14, kCompressionAt = 16,
                 kImageSizeAt = 20, kColoursUsedAt = 32, kMasksAt = 40;
// Offsets in the core form.
constexpr size_t kCoreWidthAt = 4, kCoreHeightAt = 6, kCorePlanesAt = 8, kCoreBitCountAt = 10;
// The longer information forms that hold the masks inside the header start at 52 bytes.
constexpr uint32_t kHeaderWithMasks = kInfoHeaderSize + kMasksSize;

uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool known_depth(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint32_t colours_by_depth(uint16_t bits) {
    return bits <= 8 ? uint32_t{1} << bits : 0;
}

// A mask names one run of bits inside the pixel.
bool mask_usable(uint32_t mask, uint16_t bits) {
    if (mask == 0 || (bits < 32 && mask >> bits != 0)) return false;
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

DibFault read_core(const uint8_t* p, DibLayout& out) {
    if (read16(p + kCorePlanesAt) != 1) return DibFault::planes;
    out.bit_count = read16(p + kCoreBitCountAt);
    // The core form has 1, 4, 8 and 24 bits only: no masks to tell 16- and 32-bit pixels' colours.
    if (!known_depth(out.bit_count) || out.bit_count == 16 || out.bit_count == 32) return DibFault::bit_count;
    out.width = read16(p + kCoreWidthAt);
    out.height = read16(p + kCoreHeightAt);
    if (out.width == 0 || out.height == 0 || out.width > kMaxDibSide || out.height > kMaxDibSide)
        return DibFault::size;
    out.core = true;
    out.colours = colours_by_depth(out.bit_count);
    out.colour_entry = 3;
    out.colours_at = kCoreHeaderSize;
    return DibFault::none;
}

DibFault read_info(const uint8_t* p, uint32_t header, size_t room, DibLayout& out) {
    if (read16(p + kPlanesAt) != 1) return DibFault::planes;
    out.bit_count = read16(p + kBitCountAt);
    if (!known_depth(out.bit_count)) return DibFault::bit_count;
    const auto width = static_cast<int32_t>(read32(p + kWidthAt));
    const auto height = static_cast<int32_t>(read32(p + kHeightAt));
    if (width < 1 || width > kMaxDibSide || height == 0 || height < -kMaxDibSide || height > kMaxDibSide)
        return DibFault::size;
    out.width = width;
    out.top_down = height < 0;
    out.height = out.top_down ? -height : height;

    out.compression = read32(p + kCompressionAt);
    switch (out.compression) {
    case 0: break;
    case BI_RLE8:
    case BI_RLE4: // run-length bits: of their own depth only, and bottom-up
        if (out.bit_count != (out.compression == BI_RLE8 ? 8 : 4) || out.top_down)
            return DibFault::compression;
        break;
    case BI_BITFIELDS:
        if (out.bit_count != 16 && out.bit_count != 32) return DibFault::compression;
        if (header != kInfoHeaderSize && header < kHeaderWithMasks) return DibFault::masks; // masks cut off
        break;
    default: return DibFault::compression;
    }

    out.colours_at = header;
    if (out.compression == BI_BITFIELDS) {
        if (header == kInfoHeaderSize) out.colours_at += kMasksSize; // the masks follow the short header
        if (out.colours_at > room) return DibFault::colour_table;
        for (int i = 0; i < 3; ++i) out.masks[i] = read32(p + kMasksAt + 4 * i);
        for (uint32_t m : out.masks)
            if (!mask_usable(m, out.bit_count)) return DibFault::masks;
        if ((out.masks[0] & out.masks[1]) || (out.masks[0] & out.masks[2]) || (out.masks[1] & out.masks[2]))
            return DibFault::masks;
    } else if (out.bit_count == 16) { // five bits each
        out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
    } else if (out.bit_count == 32) {
        out.masks[0] = 0xFF0000, out.masks[1] = 0x00FF00, out.masks[2] = 0x0000FF;
    }

    const uint32_t used = read32(p + kColoursUsedAt);
    if (used > 0xFFFF || (out.bit_count <= 8 && used > colours_by_depth(out.bit_count)))
        return DibFault::colours;
    out.colours = used ? used : colours_by_depth(out.bit_count);
    out.colour_entry = 4;
    if (out.compressed()) {
        out.image_bytes = read32(p + kImageSizeAt);
        if (out.image_bytes == 0) return DibFault::rows;
    }
    return DibFault::none;
}

} // namespace

DibFault read_dib_header(const uint8_t* p, size_t room, DibLayout& out) {
    out = DibLayout{};
    if (!p || room < 4) return DibFault::too_short;
    const uint32_t header = read32(p);
    if (header != kCoreHeaderSize && (header < kInfoHeaderSize || header > kMaxHeaderSize))
        return DibFault::header_size;
    if (room < header) return DibFault::too_short;
    const DibFault fault = header == kCoreHeaderSize ? read_core(p, out) : read_info(p, header, room, out);
    if (fault != DibFault::none) return fault;
    out.stride = (static_cast<uint64_t>(out.width) * out.bit_count + 31) / 32 * 4;
    if (!out.compressed()) out.image_bytes = out.stride * static_cast<uint64_t>(out.height);
    out.bits_at = out.colours_at + static_cast<uint64_t>(out.colours) * out.colour_entry;
    if (out.bits_at > room) return DibFault::colour_table;
    return DibFault::none;
}

DibFault check_dib(const uint8_t* p, size_t size, DibLayout& out) {
    const DibFault fault = read_dib_header(p, size, out);
    if (fault != DibFault::none) return fault;
    return out.image_bytes <= size - out.bits_at ? DibFault::none : DibFault::rows;
}

bool dib_rows_fit(const DibLayout& layout, uint64_t rows, size_t room) {
    if (rows > static_cast<uint64_t>(layout.height)) rows = static_cast<uint64_t>(layout.height);
    return room == kUnknownRoom || layout.stride * rows <= room; // below 2^17 times 2^15: no wrap
}

const char* dib_fault_text(DibFault fault) {
    switch (fault) {
    case DibFault::none: return "whole";
    case DibFault::too_short: return "the block ends inside the header";
    case DibFault::header_size: return "the header size is neither 12 nor 40 to 65535";
    case DibFault::planes: return "the plane count is not 1";
    case DibFault::bit_count: return "the bit count is not 1, 4, 8, 16, 24 or 32";
    case DibFault::compression: return "the compression is unknown or does not suit the depth or row order";
    case DibFault::masks: return "the colour masks are missing, empty, overlapping or not contiguous";
    case DibFault::colours: return "more colours are used than the depth has";
    case DibFault::size: return "the width or height is 0, negative or above 32767";
    case DibFault::colour_table: return "the colour table runs past the end of the block";
    case DibFault::rows: return "the rows run past the end of the block";
    }
    return "unknown fault";
}

} // namespace win

// dib_check.h: the one reading of a device-independent bitmap's header, and the check that a packed DIB
// is whole. Every path that takes a DIB -- BMP files, the clipboard, the PNG and BMP conversions, drawing --
// reads it through here, so that what is checked is exactly what is then read.
//
// A packed DIB is one block: the header, the colour table, the rows, without gaps.
//
//   Core form (the 32-bit size field is exactly 12):
//     0  size (32)   4 width (16)   6 height (16)   8 planes (16)   10 bit count (16)
//     12 colour entries of 3 bytes (blue, green, red); rows are stored bottom-up.
//   Information form (any other size from 40 to 65535; 52, 56, 108 and 124 are the later, longer forms):
//     0  size (32)   4 width (32)   8 height (32; negative: rows stored top-down)   12 planes (16)
//     14 bit count (16)   16 compression (32)   20 image size (32)   24, 28 resolutions (32 each)
//     32 colours used (32)   36 colours important (32)
//     BI_BITFIELDS: red, green and blue masks (32 each) at 40 -- after a 40-byte header, inside a longer one.
//     Then colour entries of 4 bytes (blue, green, red, 0) at the end of the header (and masks).
//   Rows: each padded to a multiple of 4 bytes, starting right after the colour table.
//
// The program's BMP routines read the low words of the header size, width, height and colours used; the
// windowing layer reads the whole fields. A header whose whole fields say something else than those low
// words is refused, so that the two readings always describe the same bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

// Compression values of the information form.
enum : uint32_t { BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMaxHeaderSize = 0xFFFF; // the old routines kept only the header size's low word
constexpr uint32_t kMasksSize = 12;         // three 32-bit masks after a 40-byte header
constexpr int kMaxDibSide = 32767;          // the largest width and height a 16-bit word holds signed
// The most pixels a picture converted to or from PNG may have (an 8K screen is 33.2 million): above it
// the memory for the converted copy is not even asked for.
constexpr uint64_t kMaxConvertedPixels = uint64_t{1} << 25;
// Room that is not known: memory the caller owns and vouches for, as the old drawing calls took it.
constexpr size_t kUnknownRoom = SIZE_MAX;

enum class DibFault : uint8_t {
    none,
    too_short,    // the block ends inside the header
    header_size,  // neither 12 nor 40..65535
    planes,       // not 1
    bit_count,    // not 1, 4, 8, 16, 24 or 32 (not 16 or 32 in the core form)
    compression,  // unknown, or not one the depth or row order allows
    masks,        // BI_BITFIELDS masks empty, overlapping, not contiguous or wider than a pixel
    colours,      // more colours used than the depth has, or a count beyond its low word
    size,         // width or height 0, negative where it may not be, or beyond kMaxDibSide
    colour_table, // the colour table runs past the block
    rows,         // the rows (or the compressed bits) run past the block
};

// What a header says, in the form every reader uses. Offsets count from the start of the header.
struct DibLayout {
    bool core = false; // 12-byte header and 3-byte colours
    int width = 0;
    int height = 0; // always positive; `top_down` tells the order of the rows
    bool top_down = false;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {}; // red, green, blue of 16- and 32-bit pixels (the fixed ones without BI_BITFIELDS)
    uint32_t colours = 0;   // entries in the colour table
    uint32_t colour_entry = 4;
    uint32_t colours_at = 0;  // where the colour table starts
    uint64_t bits_at = 0;     // where the rows start in a packed DIB
    uint64_t stride = 0;      // bytes of one row
    uint64_t image_bytes = 0; // all rows, or the compressed bits
    bool compressed() const { return compression == BI_RLE8 || compression == BI_RLE4; }
};

// Reads the header at `p`, of which `room` bytes may be read, and checks its fields and that the header
// and its colour table lie within `room` (kUnknownRoom: the caller vouches for them).
DibFault read_dib_header(const uint8_t* p, size_t room, DibLayout& out);
// Whether the `size` bytes at `p` are a whole packed DIB: the header as above, and every row (or the
// compressed bits) inside the block.
DibFault check_dib(const uint8_t* p, size_t size, DibLayout& out);
// Whether `rows` rows of `layout` (at most its height are counted) fit in `room` bytes.
bool dib_rows_fit(const DibLayout& layout, uint64_t rows, size_t room);
// Why a DIB was refused, in words.
const char* dib_fault_text(DibFault fault);

} // namespace win

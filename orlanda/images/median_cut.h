// median_cut.h: the palette of at most 236 colours for the palette image types, chosen from the picture
// by median cut over the 32 x 32 x 32 cube of 15-bit colours. The caller gathers the histogram while it
// reads the rows; the cut splits boxes of the cube until there is one per palette entry, gives each box
// one colour and sorts the palette; building the map then turns the histogram's memory into a table from
// 15-bit colour to palette index. The options word picks the box to split, the palette order, mean or
// centre, and where a box is cut (image_types.h).
#pragma once

#include <cstdint>

namespace orlanda {

constexpr int kMaxPaletteColours = 236;

#pragma pack(push, 1)
// A palette entry as files and DIBs hold it. While the palette is built, `box` names the entry's box.
struct PaletteEntry {
    uint8_t blue, green, red, box;
};
// A box of the colour cube, as the box file ORLANDA.TMP holds it (12 bytes; packed, so copy the wider
// fields out before taking references to them).
struct ColourBox {
    uint8_t min_red, max_red, min_green, max_green, min_blue, max_blue; // 0..31, inclusive
    uint32_t population;                                                // the sum of the counters inside
    uint16_t colours;                                                   // the non-zero counters inside
};
#pragma pack(pop)
static_assert(sizeof(PaletteEntry) == 4 && sizeof(ColourBox) == 12);

// The library's palette table: filled by the median cut, read by the index forms of WriteVideoRows.
PaletteEntry* palette_table(); // 256 entries

// Cuts the colour cube of `histogram` (32768 counters) into at most min(maximum, 236) boxes and fills the
// palette table with n = min(distinct colours, maximum) entries. With kOptionBoxFile it also writes
// ORLANDA.TMP in the current directory. Returns the number of distinct colours (0 for an empty histogram),
// or -1 when the box file could not be written.
int median_cut(const uint16_t* histogram, int maximum, uint16_t options);

// After the palette is written: byte c of the histogram's memory becomes the palette index of 15-bit
// colour c, for every colour of the picture; the palette entries' `box` bytes are set to 0.
void build_colour_map(int palette_size, uint16_t* histogram);

} // namespace orlanda

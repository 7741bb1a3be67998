// smooth.cpp: SKXSMOOTHVIDEOIMAGE. The card's vertical scaler takes a source line for some memory rows
// and repeats one for others; the walk below replays its counter (the source line c advanced by the
// accumulated scale a, in 64ths) and picks the rows whose source line moved on by exactly one from odd to
// even, which are the rows that only repeat their neighbour. Those rows are rebuilt in video memory
// directly, a group of four words at a time on the first-generation layout (luminance in the low byte,
// two bits of U and V at the top of each word, pixels.h).
#include "smooth.h"

#include "image_types.h"
#include "machine/card/card_map.h"
#include "pixels.h"
#include "registers.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <cstring>

namespace orlanda {

namespace {

namespace card = machine::card;

constexpr uint8_t kRegScaling = 0x21; // bit 3: vertical scaling on
constexpr uint8_t kVerticalScalingOn = 0x08;
constexpr uint8_t kRegHorizontalScale = 0x2D; // in 64ths
constexpr uint8_t kRegVerticalScale = 0x2E;   // in 64ths
constexpr int kFullScale = 64;
constexpr int kLeastScale = 32; // below half height the rows are not rebuilt

uint16_t load_word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void store_word(uint8_t* p, uint16_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// A row's neighbour inside video memory: the row itself at the top and bottom edges.
int row_above(int y) {
    return y > 0 ? y - 1 : y;
}
int row_below(int y) {
    return y < kVideoHeight - 1 ? y + 1 : y;
}

// All eight bits of a group's U or V (two a word, from the top down), as a signed value.
int chroma(const uint8_t* group, int shift) {
    int value = 0;
    for (int i = 0; i < 4; ++i) value = value << 2 | (load_word(group + 2 * i) >> shift & 3);
    return static_cast<int8_t>(value);
}

// Row y as the average of its neighbours, in groups of four from column x while fewer than w pixels are
// done: each luminance the sum of the halves, U and V likewise with their lowest bit cleared.
void average_row(int x, int y, int w) {
    const uint8_t* above = video_pixel_address(x, row_above(y));
    const uint8_t* below = video_pixel_address(x, row_below(y));
    uint8_t* row = video_pixel_address(x, y);
    if (!above || !below || !row) return;
    for (int done = 0; done < w; done += 4) {
        const size_t at = static_cast<size_t>(done) * 2;
        YuvGroup g{};
        for (int i = 0; i < 4; ++i)
            g.y[i] = static_cast<uint8_t>((load_word(above + at + 2 * i) & 0xFF) / 2 +
                                          (load_word(below + at + 2 * i) & 0xFF) / 2);
        g.u = static_cast<int8_t>(((chroma(above + at, 14) >> 1) + (chroma(below + at, 14) >> 1)) & ~1);
        g.v = static_cast<int8_t>(((chroma(above + at, 12) >> 1) + (chroma(below + at, 12) >> 1)) & ~1);
        uint16_t words[4];
        encode_group(g, words);
        for (int i = 0; i < 4; ++i) store_word(row + at + 2 * i, words[i]);
    }
}

// Row y as a copy of the row above, w words from column x; nothing while one field is replicated.
void copy_row(int x, int y, int w) {
    if (field_replication()) return;
    const uint8_t* above = video_pixel_address(x, row_above(y));
    uint8_t* row = video_pixel_address(x, y);
    if (above && row && above != row) std::memmove(row, above, static_cast<size_t>(w) * 2);
}

} // namespace

extern "C" int16_t SKXSMOOTHVIDEOIMAGE(uint16_t mode, uint16_t, uint16_t) {
    if (mode > kSmoothCopy) return 0;
    const uint8_t acquisition = read_register(card::kRegAcquisition);
    if (acquisition & card::kAcquisitionSingleField) return 0;
    if (acquisition & card::kAcquisitionLive) return -1;
    const int v =
        (read_register(kRegScaling) & kVerticalScalingOn) ? read_register(kRegVerticalScale) : kFullScale;
    if (v < kLeastScale) return -1;

    const State& s = state();
    const int n = v * s.AcquisitionHeight / kFullScale + 1;
    int w = read_register(kRegHorizontalScale) * s.AcquisitionWidth / kFullScale + 1;
    const int x = s.window.capture_x;
    // Whole groups inside the row for the average (it works a group at a time), words inside it for the
    // copy.
    const int room = std::max(0, kVideoWidth - x);
    const int average_w = std::min(w, room & ~3);
    w = std::min(w, room);

    int c = 0, a = 0;
    for (int i = 0; i <= n; ++i) {
        const int previous = c;
        while (a < kFullScale) {
            ++c;
            a += v;
        }
        a -= kFullScale;
        const int y = s.window.capture_y + i;
        if ((c ^ previous) != 1 || y >= kVideoHeight) continue;
        if (mode == kSmoothAverage)
            average_row(x, y, average_w);
        else if (mode == kSmoothCopy)
            copy_row(x, y, w);
    }
    return 1;
}

} // namespace orlanda

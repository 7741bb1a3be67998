// acquisition.cpp: the card's acquisition into video memory and its overlay onto the screen (see
// acquisition.h and docs/card-display-model.md).
#include "machine/card/acquisition.h"
#include "machine/card/card_map.h"
#include "machine/card/pixels.h"

#include <algorithm>
#include <vector>

namespace machine::card {

namespace {

constexpr int kUnscaled = 64; // scale factors are in 64ths
constexpr int kLinesPerProtectBit = 32;

// Registers of the card not named in card_map.h because only the card reads them.
enum : uint8_t {
    kRegProtectLow = 0x07,
    kRegProtectHigh = 0x08,
    kRegScaling = 0x21, // bit 2 horizontal, bit 3 vertical scaling on
    kRegCaptureLow = 0x2A,
    kRegHorizontalScale = 0x2D,
    kRegVerticalScale = 0x2E,
    kRegInputStart = 0x30,
    kRegDisplayWindow = 0x41,
    kRegVideoOffsetX = 0x49,
    kRegVideoOffsetY = 0x4A,
    kRegVideoOffsetHigh = 0x4B,
    kRegZoom = 0x4D,
};

int ten_bits(const uint8_t regs[256], int low) {
    return regs[low] | (regs[low + 1] & 3) << 8;
}

int16_t word(const uint8_t regs[256], int low) {
    return static_cast<int16_t>(regs[low] | regs[low + 1] << 8);
}

int scale_factor(const uint8_t regs[256], uint8_t enable_bit, uint8_t reg) {
    const int f = regs[reg];
    return (regs[kRegScaling] & enable_bit) && f > 0 && f < kUnscaled ? f : kUnscaled;
}

// The input pixels of one output line, 3 bytes each: straight from the frame when the line takes
// consecutive pixels that all lie inside it (unscaled), else gathered into `gathered`, black outside it.
const uint8_t* input_line(const Frame& frame, int y, const std::vector<int>& column, bool consecutive,
                          std::vector<uint8_t>& gathered) {
    const bool line_inside = y >= 0 && y < kInputHeight;
    const uint8_t* from = frame.rgb.data() + static_cast<size_t>(line_inside ? y : 0) * kInputWidth * 3;
    if (line_inside && consecutive) return from + static_cast<size_t>(column[0]) * 3;
    for (size_t i = 0; i < column.size(); ++i) {
        const int x = column[i];
        const bool inside = line_inside && x >= 0 && x < kInputWidth;
        for (size_t k = 0; k < 3; ++k)
            gathered[3 * i + k] = inside ? from[static_cast<size_t>(x) * 3 + k] : 0;
    }
    return gathered.data();
}

// Writes a line of `count` input pixels into memory at `to`, `room` memory pixels before the line's end:
// variant 0 whole groups, cut at the end of memory's line.
void store_line(const uint8_t* rgb, int variant, int count, uint8_t* to, int room,
                std::vector<uint8_t>& words) {
    const int written = variant == 1 ? count : (count + 3) / 4 * 4;
    uint8_t* into = written <= room ? to : words.data();
    if (variant == 1)
        rgb_line_to_rgb16(rgb, count, into);
    else
        rgb_line_to_yuv(rgb, count, into);
    if (into != to) std::copy_n(words.data(), 2 * room, to);
}

} // namespace

void acquire_frame(const uint8_t regs[256], int variant, const Frame& frame, uint8_t* memory) {
    const int crop_x = ten_bits(regs, kRegCropXStart), crop_y = ten_bits(regs, kRegCropYStart);
    const int crop_w = ten_bits(regs, kRegCropXEnd) - crop_x + 1;
    const int crop_h = ten_bits(regs, kRegCropYEnd) - crop_y + 1;
    if (crop_w <= 0 || crop_h <= 0) return;
    const int hf = scale_factor(regs, 0x04, kRegHorizontalScale);
    const int vf = scale_factor(regs, 0x08, kRegVerticalScale);
    const int first_x = crop_x + (regs[kRegInputStart] & 0x3F);

    const uint32_t capture =
        regs[kRegCaptureLow] | regs[kRegCaptureLow + 1] << 8 | regs[kRegCaptureLow + 2] << 16;
    const int to_x = static_cast<int>(capture & 0x7FF) / 2;
    const int to_y = static_cast<int>((capture >> 11) * 2);
    const int out_w = std::min(crop_w * hf / kUnscaled, kMemoryWidth - to_x);
    if (out_w <= 0 || to_y >= kMemoryLines) return;

    // Which input line each memory line below the capture point takes.
    std::vector<int> lines;
    if (regs[kRegAcquisition] & kAcquisitionSingleField) {
        const int field_lines = (crop_h + 1) / 2, field_factor = std::min(2 * vf, kUnscaled);
        const int copies = regs[kRegFieldMode] & kFieldReplication ? 2 : 1;
        for (int j = 0; j < field_lines * field_factor / kUnscaled; ++j)
            for (int c = 0; c < copies; ++c) lines.push_back(crop_y + 2 * (j * kUnscaled / field_factor));
    } else {
        for (int j = 0; j < crop_h * vf / kUnscaled; ++j) lines.push_back(crop_y + j * kUnscaled / vf);
    }

    const unsigned protect = regs[kRegProtectLow] | regs[kRegProtectHigh] << 8;
    std::vector<int> column(static_cast<size_t>(out_w));
    for (int i = 0; i < out_w; ++i) column[static_cast<size_t>(i)] = first_x + i * kUnscaled / hf;
    const bool consecutive = hf == kUnscaled && column.front() >= 0 && column.back() < kInputWidth;
    std::vector<uint8_t> gathered(static_cast<size_t>(out_w) * 3), words(static_cast<size_t>(out_w + 3) * 2);
    for (size_t j = 0; j < lines.size() && to_y + static_cast<int>(j) < kMemoryLines; ++j) {
        const int my = to_y + static_cast<int>(j);
        if (!(protect >> (my / kLinesPerProtectBit) & 1)) continue;
        store_line(input_line(frame, lines[j], column, consecutive, gathered), variant, out_w,
                   memory + static_cast<size_t>(my) * kMemoryPitch + static_cast<size_t>(to_x) * 2,
                   kMemoryWidth - to_x, words);
    }
}

bool overlay_enabled(const uint8_t regs[256]) {
    return regs[kRegOverlayControl] & kOverlayOn;
}

ScreenRect display_window_on_screen(const uint8_t regs[256], const Alignment& a) {
    if (!overlay_enabled(regs)) return {};
    // Inclusive in display coordinates; nothing lies left of or above the screen's first pixel.
    ScreenRect r{word(regs, kRegDisplayWindow) - a.display_x, word(regs, kRegDisplayWindow + 2) - a.display_y,
                 word(regs, kRegDisplayWindow + 4) - a.display_x + 1,
                 word(regs, kRegDisplayWindow + 6) - a.display_y + 1};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    return r.empty() ? ScreenRect{} : r;
}

namespace {

// The memory line `my`'s columns first .. first + count - 1 (wrapping at the line's end) decoded to
// 0x00RRGGBB into `line`, indexed by column: at most two runs, each converted a line at a time. Variant 0
// decodes whole groups of four.
void decode_memory_line(int variant, const uint8_t* memory, int my, int first, int count, uint32_t* line) {
    static_assert((kMemoryWidth & (kMemoryWidth - 1)) == 0 && (kMemoryLines & (kMemoryLines - 1)) == 0,
                  "columns and lines wrap with a mask");
    static_assert(kMemoryWidth % 4 == 0, "groups do not cross the line's end");
    const uint8_t* from = memory + static_cast<size_t>(my) * kMemoryPitch;
    if (variant == 0) { // whole groups, from the group of the first column to that of the last
        count += first & 3;
        first &= ~3;
        count = std::min((count + 3) & ~3, kMemoryWidth);
    }
    const int run = std::min(count, kMemoryWidth - first); // up to the line's end, then from its start
    for (const auto& [start, n] : {std::pair{first, run}, std::pair{0, count - run}}) {
        if (n <= 0) continue;
        if (variant == 1)
            rgb16_line_to_rgb32(from + 2 * start, n, line + start);
        else
            yuv_line_to_rgb32(from + 2 * start, n / 4, line + start);
    }
}

} // namespace

void compose(const uint8_t regs[256], int variant, const Alignment& a, const uint8_t* memory,
             uint32_t* pixels, int width, int height, int pitch_pixels, int origin_x, int origin_y) {
    const ScreenRect window = display_window_on_screen(regs, a);
    if (window.empty() || !pixels) return;
    const bool keyed = !(regs[kRegOverlayControl] & kColourKeyOff);
    const int hz = std::min(regs[kRegZoom] & 3, 1), vz = std::min(regs[kRegZoom] >> 2 & 3, 1);
    const int ox = regs[kRegVideoOffsetX] | (regs[kRegVideoOffsetHigh] & 1) << 8;
    const int oy = regs[kRegVideoOffsetY] | (regs[kRegVideoOffsetHigh] >> 4 & 1) << 8;

    // Screen pixel (x, y) is pixels[(y - origin_y) * pitch + x - origin_x]; it shows memory column
    // (x >> hz) + column_offset and line (y >> vz) + line_offset, both wrapping (the memory is 1024 x 512).
    const int first_x = std::max(window.left, origin_x), last_x = std::min(window.right, origin_x + width);
    const int first_y = std::max(window.top, origin_y), last_y = std::min(window.bottom, origin_y + height);
    if (first_x >= last_x || first_y >= last_y) return;
    const int column_offset = 2 * (ox + a.zoom_x[hz]), line_offset = oy + a.zoom_y[vz];
    const int first_column = ((first_x >> hz) + column_offset) & (kMemoryWidth - 1);
    const int columns = std::min(((last_x - 1) >> hz) - (first_x >> hz) + 1, kMemoryWidth);
    // Each memory line shown is decoded once, into its columns' places (a zoomed line is shown twice).
    uint32_t line[kMemoryWidth];
    int decoded = -1;
    for (int y = first_y; y < last_y; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y - origin_y) * static_cast<size_t>(pitch_pixels);
        const int my = ((y >> vz) + line_offset) & (kMemoryLines - 1);
        if (my != decoded) {
            decode_memory_line(variant, memory, my, first_column, columns, line);
            decoded = my;
        }
        for (int x = first_x; x < last_x; ++x) {
            uint32_t& p = row[x - origin_x];
            if (keyed && (p & 0xFFFFFF) != kKeyColour) continue;
            p = (p & 0xFF000000u) | line[((x >> hz) + column_offset) & (kMemoryWidth - 1)];
        }
    }
}

} // namespace machine::card

// median_cut.cpp: the palette of the palette image types by median cut over the 32 x 32 x 32 colour cube.
// The first box holds every colour of the histogram; each step picks a box by the options' box rule, cuts
// it across its longest axis where the cut rule says, and shrinks both halves to the colours they hold.
// Each box then gives one palette entry (its weighted mean or its centre), the palette is sorted, and the
// boxes stay in this file's table until build_colour_map turns the histogram into the colour-to-index map.
#include "median_cut.h"

#include "dos/dos_file.h"
#include "image_types.h"

#include <algorithm>
#include <cstdio>

namespace orlanda {

namespace {

constexpr int kPaletteEntries = 256;
constexpr int kAxisValues = 32;  // 5 bits of each colour
constexpr int kRedStride = 1024; // r x 1024 + g x 32 + b
constexpr int kGreenStride = 32;
constexpr int kChannelScale = 8; // a 5-bit value to 0..248
constexpr int kCentreScale = 4;  // (min + max) x 4 is the middle of the box on 0..248
constexpr const char* kBoxFileName = "ORLANDA.TMP";

enum BoxRule { kMostColours = 0, kLargestPopulation = 1, kLongestAxis = 2, kLargestSquares = 3 };
enum PaletteOrder { kByColours = 0, kByPopulation = 1, kByRgb = 2 };
enum CutRule { kMedianColours = 0, kMedianPopulation = 1, kMiddle = 2 };
constexpr int kOrderShift = 2;   // the palette order's place in the options word
constexpr int kCutRuleShift = 5; // the cut rule's

struct Range {
    int lo, hi;
};

// A box's bounds as three ranges, axis 0 red, 1 green, 2 blue.
struct Bounds {
    Range axis[3];
};

// A box while the cut runs. The colour count is kept wide: a picture can hold all 32768 colours.
struct Box {
    Bounds k;
    uint32_t population;
    uint32_t colours;
};

PaletteEntry g_palette[kPaletteEntries];
Box g_boxes[kMaxPaletteColours];
int g_box_count = 0; // boxes of the last cut, named by the palette entries' `box` bytes

// A box as the box file holds it.
ColourBox file_form(const Box& b) {
    auto byte = [](int v) { return static_cast<uint8_t>(v); };
    return {
        byte(b.k.axis[0].lo), byte(b.k.axis[0].hi), byte(b.k.axis[1].lo), byte(b.k.axis[1].hi),
        byte(b.k.axis[2].lo), byte(b.k.axis[2].hi), b.population,         static_cast<uint16_t>(b.colours)};
}

int cell(int r, int g, int b) {
    return r * kRedStride + g * kGreenStride + b;
}

// Calls f(r, g, b, counter) for every cell of the bounds.
template <typename F>
void for_each_cell(const uint16_t* histogram, const Bounds& k, F f) {
    for (int r = k.axis[0].lo; r <= k.axis[0].hi; ++r)
        for (int g = k.axis[1].lo; g <= k.axis[1].hi; ++g)
            for (int b = k.axis[2].lo; b <= k.axis[2].hi; ++b) f(r, g, b, histogram[cell(r, g, b)]);
}

// The smallest bounds inside `k` that hold every non-zero counter of it (unchanged when it holds none).
Bounds shrink(const uint16_t* histogram, const Bounds& k) {
    Bounds s{{{kAxisValues, -1}, {kAxisValues, -1}, {kAxisValues, -1}}};
    for_each_cell(histogram, k, [&](int r, int g, int b, uint16_t n) {
        if (n == 0) return;
        const int v[3] = {r, g, b};
        for (int a = 0; a < 3; ++a) {
            s.axis[a].lo = std::min(s.axis[a].lo, v[a]);
            s.axis[a].hi = std::max(s.axis[a].hi, v[a]);
        }
    });
    return s.axis[0].hi < 0 ? k : s;
}

int extent(const Range& r) {
    return r.hi - r.lo;
}

// The box rule's choice among boxes 0..count-1; ties go to the lower number (strictly greater wins).
int choose_box(int count, int rule) {
    int best = -1;
    long best_value = -1;
    for (int i = 0; i < count; ++i) {
        const Box& b = g_boxes[i];
        const Bounds& k = b.k;
        long value = 0;
        switch (rule) {
        case kMostColours: value = b.colours; break;
        case kLargestPopulation: value = b.colours >= 2 ? static_cast<long>(b.population) : -1; break;
        case kLongestAxis: value = std::max({extent(k.axis[0]), extent(k.axis[1]), extent(k.axis[2])}); break;
        default:
            for (const Range& r : k.axis) value += static_cast<long>(extent(r)) * extent(r);
            break;
        }
        if (value > best_value) best = i, best_value = value;
    }
    return best;
}

// The axis of greatest extent; of equal ones the first of red, green, blue.
int cut_axis(const Bounds& k) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (extent(k.axis[a]) > extent(k.axis[axis])) axis = a;
    return axis;
}

struct Slice {
    uint32_t population;
    uint32_t colours;
};

// The last value along the axis that the old box keeps, by the cut rule.
int cut_position(const Slice* slices, const Range& r, const Box& box, int rule) {
    if (rule == kMiddle) return (r.lo + r.hi) / 2;
    const bool by_population = rule == kMedianPopulation;
    const uint32_t half = (by_population ? box.population : box.colours) / 2;
    uint32_t below = 0; // S1: the sum of the slices before m'
    int m = r.hi;
    for (int v = r.lo; v <= r.hi; ++v) {
        const uint32_t here = by_population ? slices[v].population : slices[v].colours;
        if (below + here > half) {
            m = v;
            break;
        }
        below += here;
    }
    if (m == r.hi) return r.hi - 1;
    if (m == r.lo) return r.lo;
    const uint32_t through = below + (by_population ? slices[m].population : slices[m].colours); // S2
    return half - below >= through - half ? m - 1 : m;
}

// Cuts box `i` into itself and the new box `fresh`.
void cut_box(const uint16_t* histogram, int i, int fresh, int rule) {
    Box& old_box = g_boxes[i];
    Bounds k = old_box.k;
    const int axis = cut_axis(k);
    const Range r = k.axis[axis];

    Slice slices[kAxisValues] = {};
    for_each_cell(histogram, k, [&](int red, int green, int blue, uint16_t n) {
        if (n == 0) return;
        const int v[3] = {red, green, blue};
        slices[v[axis]].population += n;
        slices[v[axis]].colours += 1;
    });

    const int keep = cut_position(slices, r, old_box, rule);
    uint32_t population = 0, colours = 0;
    for (int v = keep + 1; v <= r.hi; ++v) population += slices[v].population, colours += slices[v].colours;

    Bounds taken = k;
    taken.axis[axis].lo = keep + 1;
    k.axis[axis].hi = keep;

    g_boxes[fresh] = {shrink(histogram, taken), population, colours};
    old_box.population -= population;
    old_box.colours -= colours;
    old_box.k = shrink(histogram, k);
}

// The representative colour of a box as a palette entry.
PaletteEntry colour_of(const uint16_t* histogram, const Box& box, bool centre) {
    const Bounds& k = box.k;
    int channel[3];
    if (centre) {
        for (int a = 0; a < 3; ++a) channel[a] = (k.axis[a].lo + k.axis[a].hi) * kCentreScale;
    } else {
        uint64_t sum[3] = {0, 0, 0}; // up to 32768 x 32767 x 31: more than 32 bits
        uint64_t population = 0;
        for_each_cell(histogram, k, [&](int r, int g, int b, uint16_t n) {
            sum[0] += uint64_t{n} * r;
            sum[1] += uint64_t{n} * g;
            sum[2] += uint64_t{n} * b;
            population += n;
        });
        for (int a = 0; a < 3; ++a)
            channel[a] = population ? static_cast<int>(sum[a] * kChannelScale / population) : 0;
    }
    return {static_cast<uint8_t>(channel[2]), static_cast<uint8_t>(channel[1]),
            static_cast<uint8_t>(channel[0]), 0};
}

void sort_palette(int n, int order) {
    auto by = [order](const PaletteEntry& a, const PaletteEntry& b) {
        const Box& x = g_boxes[a.box];
        const Box& y = g_boxes[b.box];
        switch (order) {
        case kByPopulation: return x.population > y.population;
        case kByRgb:
            if (a.red != b.red) return a.red < b.red;
            if (a.green != b.green) return a.green < b.green;
            return a.blue < b.blue;
        default: return x.colours > y.colours;
        }
    };
    std::sort(g_palette, g_palette + n, by);
}

// The box file: the distinct colour count (16-bit little-endian; 32768 colours wrap to 0, as the 16-bit
// fields always did) and the n boxes of 12 bytes, in box order.
bool write_box_file(int distinct, int n) {
    FILE* f = dos::fopen(kBoxFileName, "wb");
    if (!f) return false;
    const uint8_t count[2] = {static_cast<uint8_t>(distinct & 0xFF),
                              static_cast<uint8_t>((distinct >> 8) & 0xFF)};
    bool ok = std::fwrite(count, 1, sizeof count, f) == sizeof count;
    for (int i = 0; i < n && ok; ++i) {
        const ColourBox b = file_form(g_boxes[i]); // packed, and little-endian on the machines we build for
        ok = std::fwrite(&b, sizeof b, 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

PaletteEntry* palette_table() {
    return g_palette;
}

int median_cut(const uint16_t* histogram, int maximum, uint16_t options) {
    // The first box: every colour present.
    Box first{{{{kAxisValues, -1}, {kAxisValues, -1}, {kAxisValues, -1}}}, 0, 0};
    for (int c = 0; c < kColourCount; ++c) {
        const uint16_t n = histogram[c];
        if (n == 0) continue;
        const int v[3] = {c / kRedStride, c / kGreenStride % kAxisValues, c % kAxisValues};
        for (int a = 0; a < 3; ++a) {
            first.k.axis[a].lo = std::min(first.k.axis[a].lo, v[a]);
            first.k.axis[a].hi = std::max(first.k.axis[a].hi, v[a]);
        }
        first.population += n;
        ++first.colours;
    }
    const int distinct = static_cast<int>(first.colours);

    const int n = std::min(distinct, std::clamp(maximum, 0, kMaxPaletteColours));
    g_box_count = n;
    if (n > 0) g_boxes[0] = first;

    const int box_rule = options & kOptionBoxRule;
    const int cut_bits = (options & kOptionCutRule) >> kCutRuleShift;
    const int cut_rule = cut_bits == 3 ? kMedianColours : cut_bits; // 3 is the colour median too
    for (int m = 1; m < n; ++m) cut_box(histogram, choose_box(m, box_rule), m, cut_rule);

    const bool centre = (options & kOptionCentre) != 0;
    for (int i = 0; i < n; ++i) {
        g_palette[i] = colour_of(histogram, g_boxes[i], centre);
        g_palette[i].box = static_cast<uint8_t>(i);
    }
    const int order = (options & kOptionPaletteOrder) >> kOrderShift;
    sort_palette(n, order == 3 ? kByColours : order); // 3 orders by colour count too

    if ((options & kOptionBoxFile) && !write_box_file(distinct, n)) return -1;
    return distinct;
}

void build_colour_map(int palette_size, uint16_t* histogram) {
    auto* map = reinterpret_cast<uint8_t*>(histogram); // the counters' memory, a byte per colour
    const int n = std::clamp(palette_size, 0, g_box_count);
    for (int i = 0; i < n; ++i) {
        const int box = g_palette[i].box;
        g_palette[i].box = 0;
        if (box >= g_box_count) continue;
        const Bounds& k = g_boxes[box].k;
        for (int r = k.axis[0].lo; r <= k.axis[0].hi; ++r)
            for (int g = k.axis[1].lo; g <= k.axis[1].hi; ++g)
                for (int b = k.axis[2].lo; b <= k.axis[2].hi; ++b)
                    map[cell(r, g, b)] = static_cast<uint8_t>(i);
    }
}

} // namespace orlanda

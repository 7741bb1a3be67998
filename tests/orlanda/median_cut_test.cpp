// median_cut_test.cpp: the palette of the palette image types: how many entries, their colours and
// order, where boxes are cut, the box file ORLANDA.TMP, and the colour-to-index map built afterwards.
#include "images/image_types.h"
#include "images/median_cut.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace orlanda;

namespace {

int colour(int r, int g, int b) {
    return r * 1024 + g * 32 + b;
}

struct Cell {
    int r, g, b;
};
Cell cell_of(int c) {
    return {c / 1024, c / 32 % 32, c % 32};
}

// Runs each test in a fresh current directory, where the box file is written.
class MedianCut : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_dir_); }

    void add(int r, int g, int b, uint16_t n) { histogram_[colour(r, g, b)] = n; }

    // `count` distinct colours spread over the cube, with counts of 1 to 2000 and some saturated.
    void scatter(int count) {
        uint32_t seed = 12345;
        for (int placed = 0; placed < count;) {
            seed = seed * 1103515245 + 12345;
            const int c = static_cast<int>(seed >> 8) % kColourCount;
            if (histogram_[c]) continue;
            histogram_[c] = placed % 37 == 0 ? kCounterLimit : static_cast<uint16_t>(1 + (seed >> 20) % 2000);
            ++placed;
        }
    }

    std::vector<ColourBox> box_file(int* distinct) {
        const std::string bytes = pvtest::read_file(dir_ / "ORLANDA.TMP");
        EXPECT_GE(bytes.size(), 2u);
        EXPECT_EQ((bytes.size() - 2) % sizeof(ColourBox), 0u);
        *distinct = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
        std::vector<ColourBox> boxes((bytes.size() - 2) / sizeof(ColourBox));
        std::memcpy(boxes.data(), bytes.data() + 2, boxes.size() * sizeof(ColourBox));
        return boxes;
    }

    std::vector<uint16_t> histogram_ = std::vector<uint16_t>(kColourCount, 0);
    pvtest::TempDir dir_;
    std::filesystem::path old_dir_;
};

bool inside(const ColourBox& b, Cell c) {
    return b.min_red <= c.r && c.r <= b.max_red && b.min_green <= c.g && c.g <= b.max_green &&
           b.min_blue <= c.b && c.b <= b.max_blue;
}

TEST_F(MedianCut, EmptyHistogramGivesNoPalette) {
    EXPECT_EQ(median_cut(histogram_.data(), 236, 0), 0);
}

TEST_F(MedianCut, OneColourIsOneEntry) {
    add(3, 7, 9, 500);
    ASSERT_EQ(median_cut(histogram_.data(), 236, 0), 1);
    const PaletteEntry e = palette_table()[0];
    EXPECT_EQ(std::tie(e.red, e.green, e.blue), std::make_tuple(uint8_t{24}, uint8_t{56}, uint8_t{72}));
    build_colour_map(1, histogram_.data());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(histogram_.data())[colour(3, 7, 9)], 0);
}

// Fewer colours than entries: one entry per colour, exactly its 5-bit channels x 8, and with options 0
// the map sends every colour to its own entry.
TEST_F(MedianCut, HundredColoursAreKeptExactly) {
    scatter(100);
    std::set<std::tuple<int, int, int>> expected;
    for (int c = 0; c < kColourCount; ++c)
        if (histogram_[c]) expected.insert({cell_of(c).r * 8, cell_of(c).g * 8, cell_of(c).b * 8});
    const std::vector<uint16_t> counts = histogram_;

    ASSERT_EQ(median_cut(histogram_.data(), 236, 0), 100);
    std::set<std::tuple<int, int, int>> got;
    for (int i = 0; i < 100; ++i)
        got.insert({palette_table()[i].red, palette_table()[i].green, palette_table()[i].blue});
    EXPECT_EQ(got, expected);

    build_colour_map(100, histogram_.data());
    const auto* map = reinterpret_cast<const uint8_t*>(histogram_.data());
    for (int c = 0; c < kColourCount; ++c) {
        if (!counts[c]) continue;
        const PaletteEntry e = palette_table()[map[c]];
        EXPECT_EQ(std::make_tuple(int{e.red}, int{e.green}, int{e.blue}),
                  std::make_tuple(cell_of(c).r * 8, cell_of(c).g * 8, cell_of(c).b * 8));
        EXPECT_EQ(e.box, 0);
    }
}

TEST_F(MedianCut, MoreColoursThanEntriesFillAllEntries) {
    scatter(300);
    const std::vector<uint16_t> counts = histogram_;
    ASSERT_EQ(median_cut(histogram_.data(), 236, 0), 300);
    build_colour_map(236, histogram_.data());
    const auto* map = reinterpret_cast<const uint8_t*>(histogram_.data());
    std::vector<int> colours_of(256, 0);
    for (int c = 0; c < kColourCount; ++c)
        if (counts[c]) ++colours_of[map[c]];
    for (int i = 0; i < 236; ++i) EXPECT_GE(colours_of[i], 1) << "entry " << i;
    EXPECT_EQ(std::count(colours_of.begin() + 236, colours_of.end(), 0), 20); // nothing beyond 236
    // options 0 orders the palette by the boxes' colour counts, larger first
    EXPECT_TRUE(std::is_sorted(colours_of.begin(), colours_of.begin() + 236, std::greater<>()));
}

// Every options value: the palette fits, the cut is repeatable, the boxes of the box file partition the
// picture's colours with the right counts, each entry lies in its box and the palette is in the order
// asked for, and the map sends each colour to the entry of the box holding it.
TEST_F(MedianCut, EveryOptionsValueKeepsItsInvariants) {
    scatter(300);
    const std::vector<uint16_t> counts = histogram_;
    std::vector<int> present;
    uint32_t total = 0;
    for (int c = 0; c < kColourCount; ++c)
        if (counts[c]) present.push_back(c), total += counts[c];

    for (uint16_t options = 0; options < 0x80; ++options) {
        SCOPED_TRACE(options);
        std::vector<uint16_t> h = counts;
        ASSERT_EQ(median_cut(h.data(), 236, options | kOptionBoxFile), 300);
        std::vector<PaletteEntry> palette(palette_table(), palette_table() + 236);
        ASSERT_EQ(median_cut(h.data(), 236, options), 300);
        ASSERT_EQ(std::memcmp(palette.data(), palette_table(), 236 * sizeof(PaletteEntry)), 0);

        int distinct;
        const std::vector<ColourBox> boxes = box_file(&distinct);
        EXPECT_EQ(distinct, 300);
        ASSERT_EQ(boxes.size(), 236u);
        uint32_t population = 0;
        for (const ColourBox& b : boxes) {
            uint32_t in_box = 0, people = 0;
            for (int c : present)
                if (inside(b, cell_of(c))) ++in_box, people += counts[c];
            EXPECT_EQ(uint32_t{b.colours}, in_box);
            EXPECT_EQ(uint32_t{b.population}, people);
            population += b.population;
        }
        EXPECT_EQ(population, total);

        const int order = (options & kOptionPaletteOrder) >> 2;
        for (int i = 0; i < 236; ++i) {
            const PaletteEntry& e = palette[i];
            const ColourBox& b = boxes[e.box];
            EXPECT_TRUE(inside(b, {e.red / 8, e.green / 8, e.blue / 8})) << "entry " << i;
            if (i == 0) continue;
            const PaletteEntry& p = palette[i - 1];
            const ColourBox& a = boxes[p.box];
            if (order == 1) {
                EXPECT_GE(uint32_t{a.population}, uint32_t{b.population});
            } else if (order == 2) {
                EXPECT_LE(std::make_tuple(p.red, p.green, p.blue), std::make_tuple(e.red, e.green, e.blue));
            } else {
                EXPECT_GE(int{a.colours}, int{b.colours});
            }
        }

        build_colour_map(236, h.data());
        const auto* map = reinterpret_cast<const uint8_t*>(h.data());
        for (int c : present) ASSERT_TRUE(inside(boxes[palette[map[c]].box], cell_of(c))) << "colour " << c;
    }
}

TEST_F(MedianCut, BoxFileBytes) {
    add(1, 2, 3, 5);
    add(20, 2, 3, 7);
    ASSERT_EQ(median_cut(histogram_.data(), 236, kOptionBoxFile), 2);
    const std::string expected("\x02\x00"                                         // two colours
                               "\x01\x01\x02\x02\x03\x03\x05\x00\x00\x00\x01\x00" // box 0
                               "\x14\x14\x02\x02\x03\x03\x07\x00\x00\x00\x01\x00",
                               26);
    EXPECT_EQ(pvtest::read_file(dir_ / "ORLANDA.TMP"), expected);

    std::filesystem::remove(dir_ / "ORLANDA.TMP");
    std::filesystem::create_directory(dir_ / "ORLANDA.TMP"); // cannot be opened for writing
    EXPECT_EQ(median_cut(histogram_.data(), 236, kOptionBoxFile), -1);
}

// Where the first box is cut along red, by the cut rule: the box file's box 0 keeps red up to `kept`
// (before shrinking), and both boxes shrink to their colours.
TEST_F(MedianCut, CutRules) {
    struct Case {
        std::vector<uint16_t> counts; // at red 0, 1, 2 ...
        uint16_t rule;                // options bits 5-6
        int old_hi, new_lo;           // box 0's last red value, box 1's first
    } cases[] = {
        {{30, 1, 1, 1}, 0x00, 2, 3}, // colours 4, half 2: m' = 2, S1 = 2, S2 = 3 -> keeps m'
        {{30, 1, 1, 1}, 0x20, 0, 1}, // population 33, half 16: m' = lo -> lo alone
        {{30, 1, 1, 1}, 0x40, 1, 2}, // middle of 0..3
        {{30, 1, 1, 1}, 0x60, 2, 3}, // 3 is the colour median again
        {{5, 20, 5}, 0x20, 0, 1},    // half 15, S1 = 5, S2 = 25: 10 >= 10 -> keeps m' - 1
        {{5, 20, 5}, 0x00, 1, 2},    // half 1: m' = 1, S1 = 1, S2 = 2 -> keeps m'
        {{1, 0, 0, 9}, 0x20, 0, 3},  // half 5: m' = hi -> keeps lo..hi - 1, shrunk to 0..0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " first " << c.counts[0]);
        std::fill(histogram_.begin(), histogram_.end(), 0);
        for (size_t r = 0; r < c.counts.size(); ++r)
            if (c.counts[r]) add(static_cast<int>(r), 5, 5, c.counts[r]);
        ASSERT_GE(median_cut(histogram_.data(), 2, static_cast<uint16_t>(c.rule | kOptionBoxFile)), 2);
        int distinct;
        const std::vector<ColourBox> boxes = box_file(&distinct);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].max_red, c.old_hi);
        EXPECT_EQ(boxes[1].min_red, c.new_lo);
    }
}

// Two groups after the first cut: X at red 0 (2 colours, population 200, blue extent 20) and Y at red 31
// (3 colours, population 3, green extent 20). The second cut splits the box the rule picks; equal extents
// go to the lower box number, X.
TEST_F(MedianCut, BoxRules) {
    add(0, 0, 0, 100);
    add(0, 0, 20, 100);
    add(31, 0, 0, 1);
    add(31, 10, 0, 1);
    add(31, 20, 0, 1);
    const int x_colours_after[] = {2, 1, 1, 1}; // rule 0 splits Y; 1 by population, 2 and 3 by the tie, X
    for (uint16_t rule = 0; rule < 4; ++rule) {
        SCOPED_TRACE(rule);
        ASSERT_EQ(median_cut(histogram_.data(), 3, rule | kOptionBoxFile), 5);
        int distinct;
        const std::vector<ColourBox> boxes = box_file(&distinct);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].max_red, 0);
        EXPECT_EQ(int{boxes[0].colours}, x_colours_after[rule]);
    }
}

TEST_F(MedianCut, MeanAndCentre) {
    add(0, 0, 0, 1);
    add(3, 0, 0, 3);
    ASSERT_EQ(median_cut(histogram_.data(), 1, 0), 2);
    EXPECT_EQ(palette_table()[0].red, 18); // (0 x 1 + 3 x 3) x 8 / 4
    ASSERT_EQ(median_cut(histogram_.data(), 1, kOptionCentre), 2);
    EXPECT_EQ(palette_table()[0].red, 12); // (0 + 3) x 4
}

// Every colour present and saturated: the sums of counter x value pass 32 bits, the mean does not move.
TEST_F(MedianCut, SaturatedCountersEverywhere) {
    std::fill(histogram_.begin(), histogram_.end(), kCounterLimit);
    ASSERT_EQ(median_cut(histogram_.data(), 1, 0), kColourCount);
    const PaletteEntry e = palette_table()[0];
    EXPECT_EQ(std::make_tuple(int{e.red}, int{e.green}, int{e.blue}), std::make_tuple(124, 124, 124));

    ASSERT_EQ(median_cut(histogram_.data(), 236, 0), kColourCount);
    build_colour_map(236, histogram_.data());
    const auto* map = reinterpret_cast<const uint8_t*>(histogram_.data());
    EXPECT_TRUE(std::all_of(map, map + kColourCount, [](uint8_t i) { return i < 236; }));
}

} // namespace

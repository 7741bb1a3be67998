// Smoothing a frozen frame on the first card generation: the refusals (and that they change nothing),
// the rows the scale walk picks, the average of two neighbours and the copy of the row above, and the
// edges of video memory.
#include "card_fixture.h"
#include "images/pixels.h"
#include "images/smooth.h"
#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"

#include <set>
#include <vector>

namespace {

namespace card = machine::card;
using orlanda::state;

class Smoothing : public pvtest::OnFrozenCard {
  protected:
    void SetUp() override {
        start(0);
        orlanda::write_register(card::kRegAcquisition, 0); // frozen, both fields
        // A small acquisition: 8 rows of 16 pixels, the horizontal scale full (w = 17: five groups).
        state().AcquisitionWidth = 16;
        state().AcquisitionHeight = 8;
        orlanda::write_register(kRegScaling, 0);
        orlanda::write_register(kRegHorizontalScale, 64);
        capture(0, 10);
        // Each row of the area its own luminance, odd, with colour.
        for (int y = 0; y < 40; ++y) fill_row(y, 0, 32, static_cast<uint8_t>(2 * y + 1), 13, -21);
    }

    static constexpr uint8_t kRegScaling = 0x21, kRegHorizontalScale = 0x2D, kRegVerticalScale = 0x2E;

    static void capture(int x, int y) {
        state().window.capture_x = static_cast<uint16_t>(x);
        state().window.capture_y = static_cast<uint16_t>(y);
    }
    static void vertical_scale(int v) {
        orlanda::write_register(kRegScaling, 0x08);
        orlanda::write_register(kRegVerticalScale, static_cast<uint8_t>(v));
    }
    // Groups of four from x: luminance y (all four), chroma u and v.
    static void fill_row(int row, int x, int width, uint8_t y, int8_t u, int8_t v) {
        for (int g = 0; g < width; g += 4) {
            uint16_t w[4];
            orlanda::encode_group({{y, y, y, y}, u, v}, w);
            for (int i = 0; i < 4; ++i) put(x + g + i, row, w[i]);
        }
    }
    static std::vector<uint16_t> row_words(int row, int x = 0, int width = 32) {
        std::vector<uint16_t> w;
        for (int i = 0; i < width; ++i) w.push_back(word(x + i, row));
        return w;
    }
    static std::vector<std::vector<uint16_t>> area() {
        std::vector<std::vector<uint16_t>> rows;
        for (int y = 0; y < 40; ++y) rows.push_back(row_words(y));
        return rows;
    }
    // The rows a copy of the row above has changed.
    static std::set<int> rows_copied(const std::vector<std::vector<uint16_t>>& before) {
        std::set<int> changed;
        for (int y = 0; y < 40; ++y)
            if (row_words(y) != before[y]) changed.insert(y);
        return changed;
    }
};

} // namespace

// Refused in this order -- mode, one field, live, a vertical scale below half -- and nothing changes.
TEST_F(Smoothing, RefusalsChangeNothing) {
    const auto before = area();
    struct Case {
        uint16_t mode;
        uint8_t acquisition;
        int scale; // 0: vertical scaling off
        int16_t result;
    } const cases[] = {
        {3, 0, 0, 0},
        {0xFFFF, card::kAcquisitionLive, 0, 0},
        {1, card::kAcquisitionSingleField | card::kAcquisitionLive, 0, 0},
        {1, card::kAcquisitionLive, 0, -1},
        {2, card::kAcquisitionLive, 0, -1},
        {1, 0, 31, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        orlanda::write_register(card::kRegAcquisition, c.acquisition);
        if (c.scale)
            vertical_scale(c.scale);
        else
            orlanda::write_register(kRegScaling, 0);
        EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(c.mode, 0, 0), c.result);
        EXPECT_EQ(area(), before);
    }
    orlanda::write_register(card::kRegAcquisition, 0);
    vertical_scale(32); // half is enough
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(0, 0, 0), 1);
    EXPECT_EQ(area(), before); // mode 0 visits only
}

// The rows the walk picks: every second row from the capture row at full scale; at 48/64 the rows where
// the source line moved on by one from odd to even (1, 4, 7 of 0..7). Only w words from capture x are
// copied.
TEST_F(Smoothing, TheScaleWalkPicksTheRows) {
    auto before = area();
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(2, 0, 0), 1);
    EXPECT_EQ(rows_copied(before), (std::set<int>{10, 12, 14, 16, 18})); // n = 9: i = 0..9
    for (int y : {10, 12, 18}) EXPECT_EQ(row_words(y, 0, 17), row_words(y - 1, 0, 17)) << y;

    SetUp();
    before = area();
    vertical_scale(48);
    orlanda::write_register(kRegHorizontalScale, 32); // w = 32 x 16 / 64 + 1 = 9 words
    capture(4, 10);
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(2, 0, 0), 1);
    EXPECT_EQ(rows_copied(before), (std::set<int>{11, 14, 17}));
    EXPECT_EQ(row_words(14, 4, 9), row_words(13, 4, 9));
    EXPECT_EQ(word(3, 14), before[14][3]);
    EXPECT_EQ(word(13, 14), before[14][13]);
}

// With one field replicated the copy does nothing, and says it is done.
TEST_F(Smoothing, CopyDoesNothingWhileAFieldIsReplicated) {
    const auto before = area();
    state().config.InputFlags |= 0x08;
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(2, 0, 0), 1);
    EXPECT_EQ(area(), before);
}

// The average: each luminance the sum of the halves of its neighbours', U and V likewise (signed) with
// their lowest bit cleared. Between two identical rows that is the content with its low bits cleared.
TEST_F(Smoothing, AverageOfTheRowsAboveAndBelow) {
    fill_row(9, 0, 20, 101, 23, -13);
    fill_row(11, 0, 20, 101, 23, -13);
    fill_row(13, 0, 20, 100, -10, 40);
    fill_row(15, 0, 20, 51, 20, -41);
    const auto before = area();
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(1, 0, 0), 1);
    const auto expect_row = [&](int y, uint8_t luma, int8_t u, int8_t v) {
        std::vector<uint16_t> expected(20);
        for (int g = 0; g < 20; g += 4) {
            uint16_t w[4];
            orlanda::encode_group({{luma, luma, luma, luma}, u, v}, w);
            for (int i = 0; i < 4; ++i) expected[g + i] = w[i];
        }
        EXPECT_EQ(row_words(y, 0, 20), expected) << "row " << y;
    };
    expect_row(10, 100, 22, -14);         // between identical rows: the low bits cleared
    expect_row(14, 50 + 25, 4, -2);       // U (-5) + 10 = 5 -> 4; V 20 + (-21) = -1 -> -2
    EXPECT_EQ(row_words(11), before[11]); // the odd rows stay
    EXPECT_EQ(row_words(10, 20, 12),
              std::vector<uint16_t>(before[10].begin() + 20, before[10].end())); // past w
}

// At the edges: the row above the top row is the top row itself (the copy leaves it, the average takes
// its own content), and a row's pixels end at the right edge of video memory.
TEST_F(Smoothing, EdgesOfVideoMemory) {
    capture(0, 0);
    fill_row(0, 0, 20, 41, 0, 0);
    fill_row(1, 0, 20, 81, 0, 0);
    auto before = area();
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(2, 0, 0), 1);
    EXPECT_EQ(row_words(0), before[0]);
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(1, 0, 0), 1);
    EXPECT_EQ(word(0, 0) & 0xFF, 20 + 40);

    SetUp();
    capture(1016, 20);
    orlanda::write_register(kRegHorizontalScale, 255); // w far past the edge
    for (int y = 19; y <= 21; ++y) fill_row(y, 1016, 8, static_cast<uint8_t>(y * 3), 0, 0);
    before = area();
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(2, 0, 0), 1);
    EXPECT_EQ(row_words(20, 1016, 8), row_words(19, 1016, 8));
    EXPECT_EQ(row_words(21), before[21]); // the next line's start is not the row's continuation
    EXPECT_EQ(orlanda::SKXSMOOTHVIDEOIMAGE(1, 0, 0), 1);
    EXPECT_EQ(row_words(21), before[21]);
}

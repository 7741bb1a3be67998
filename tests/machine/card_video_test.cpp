// The simulated card's video: acquisition into video memory, the overlay composed onto a screen, its
// frame sources, and its status bits and interrupt on the machine's clock.
#include "machine/card/card.h"
#include "machine/card/pixels.h"
#include "machine/card/source_kinds.h"
#include "machine/card/source_v4l2.h"
#include "machine/machine.h"
#include "temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/videodev2.h>
#include <png.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using machine::card::Frame;
using machine::card::kInputHeight;
using machine::card::kInputWidth;
using machine::card::Rgb;

constexpr uint16_t kPort = 0x2AD6;
constexpr uint64_t kFrameMicroseconds = 40000; // the test sources run at 25 frames a second
// The library's default acquisition: input start 6, crop window 685 x 461 at 16, 32.
constexpr int kInputStart = 6, kCropX = 16, kCropY = 32, kCropW = 685, kCropH = 461;

void set(uint8_t reg, uint8_t value) {
    machine::outpw(kPort, static_cast<uint16_t>(reg | value << 8));
}
uint8_t get(uint8_t reg) {
    machine::outp(kPort, reg);
    return machine::inp(kPort + 1);
}
void set_word(uint8_t low, int value) {
    set(low, static_cast<uint8_t>(value));
    set(static_cast<uint8_t>(low + 1), static_cast<uint8_t>(value >> 8));
}

// Pixel (x, y) of frame n: red and green name the place, blue the frame.
Rgb coded(int x, int y, uint64_t n) {
    return Rgb{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 3), static_cast<uint8_t>(n * 40)};
}

class CodedSource final : public machine::card::FrameSource {
  public:
    const Frame& frame(uint64_t n) override {
        for (int y = 0; y < kInputHeight; ++y)
            for (int x = 0; x < kInputWidth; ++x) {
                const Rgb c = coded(x, y, n);
                uint8_t* p = &frame_.rgb[(static_cast<size_t>(y) * kInputWidth + static_cast<size_t>(x)) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        return frame_;
    }

  private:
    Frame frame_;
};

uint16_t word_at(int x, int y) {
    const uint8_t* m =
        machine::card::video_memory() + static_cast<size_t>(y) * 2048 + static_cast<size_t>(x) * 2;
    return static_cast<uint16_t>(m[0] | m[1] << 8);
}
void put_word(int x, int y, uint16_t w) {
    uint8_t* m = machine::card::video_memory() + static_cast<size_t>(y) * 2048 + static_cast<size_t>(x) * 2;
    m[0] = static_cast<uint8_t>(w);
    m[1] = static_cast<uint8_t>(w >> 8);
}

// What variant `variant` stores for four input pixels from (x, y) of frame n.
void expected_group(int variant, int x, int y, uint64_t n, uint16_t out[4]) {
    Rgb in[4];
    for (int i = 0; i < 4; ++i) in[i] = coded(x + i, y, n);
    if (variant == 0) {
        machine::card::rgb_to_yuv_group(in, out);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = machine::card::rgb_to_rgb16(in[i]);
    }
}

class CardVideo : public ::testing::Test {
  protected:
    void SetUp() override { start(0); }
    void TearDown() override { machine::reset(); }

    // A card with the library's usual acquisition set up, unscaled, both fields, not yet live.
    void start(int variant,
               std::unique_ptr<machine::card::FrameSource> source = std::make_unique<CodedSource>()) {
        machine::reset();
        machine::use_manual_clock(true);
        machine::card::install(kPort, variant, 1);
        machine::card::use_source(std::move(source));
        set(0x07, 0xFF);
        set(0x08, 0xFF);
        set(0x20, 0x00);
        set(0x21, 0x00);
        set(0x30, kInputStart);
        set(0x50, 0x00);
        set_word(0x22, kCropX);
        set_word(0x24, kCropY);
        set_word(0x26, kCropX + kCropW - 1);
        set_word(0x28, kCropY + kCropH - 1);
        capture(0, 0);
    }
    // The capture address as the library writes it.
    void capture(int x, int y) {
        const int a = 2 * x, line = (y & 0xFFFE) * 4;
        set(0x2A, static_cast<uint8_t>(a & 0xF8));
        set(0x2B, static_cast<uint8_t>(((a >> 8) & 7) | (line & 0xFF)));
        set(0x2C, static_cast<uint8_t>(line >> 8));
    }
    void live(bool on) { set(0x20, static_cast<uint8_t>((get(0x20) & ~1) | (on ? 1 : 0))); }
    // One frame of the source passes on the machine's clock; the card sees it.
    void next_frame() {
        machine::advance_clock(kFrameMicroseconds);
        machine::card::update();
    }
    uint64_t frame_now() const { return machine::clock_us() / kFrameMicroseconds; }
    std::vector<uint8_t> memory() const {
        return {machine::card::video_memory(), machine::card::video_memory() + 0x100000};
    }
    // The memory lines below (x, y) that acquisition wrote (a line it wrote is not all zero at x).
    int lines_written(int x, int y) const {
        int n = 0;
        while (y + n < 512 && word_at(x, y + n) != 0) ++n;
        return n;
    }
};

TEST(CardPixels, TheLayoutsKeepTheLibrarysArithmetic) {
    uint16_t words[4];
    const Rgb red[4] = {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}};
    machine::card::rgb_to_yuv_group(red, words);
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(words[i] & 0xFF, 76); // 77 x 255 + 128 >> 8, bit 0 cleared
        v = v << 2 | (words[i] >> 12 & 3);
    }
    EXPECT_EQ(v, 126); // 181 x 179 >> 8
    const uint16_t grey[4] = {128, 128, 128, 128};
    Rgb out[4];
    machine::card::yuv_group_to_rgb(grey, out);
    EXPECT_EQ(out[3].r, 128);
    EXPECT_EQ(out[3].g, 128);
    EXPECT_EQ(out[3].b, 128);
    EXPECT_EQ(machine::card::rgb_to_rgb16({255, 255, 255}), 0xFFFF);
    EXPECT_EQ(machine::card::rgb_to_rgb16({0, 2, 0}), 0x8000); // + 2 rounds to green 4: the sixth bit
    const Rgb back = machine::card::rgb16_to_rgb(0x8000 | 3 << 10 | 5 << 5 | 7);
    EXPECT_EQ(back.r, 24);
    EXPECT_EQ(back.g, 44);
    EXPECT_EQ(back.b, 56);
}

TEST_F(CardVideo, AcquisitionWritesTheCropAtTheCaptureAddressInEachLayout) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        start(variant);
        capture(102, 21); // the card takes (100, 20): groups of four, line pairs
        live(true);
        next_frame();
        const uint64_t n = frame_now();
        const std::pair<int, int> places[] = {{0, 0}, {4, 0}, {680, 0}, {0, 1}, {0, 460}, {340, 230}};
        for (auto [dx, dy] : places) {
            uint16_t expected[4];
            expected_group(variant, kInputStart + kCropX + dx, kCropY + dy, n, expected);
            for (int i = 0; i < 4 && dx + i < kCropW; ++i)
                EXPECT_EQ(word_at(100 + dx + i, 20 + dy), expected[i]) << dx + i << "," << dy;
        }
        EXPECT_EQ(word_at(99, 20), 0); // left of the capture point
        // Right of the crop's width (variant 0 writes whole groups of four).
        EXPECT_EQ(word_at(100 + (variant == 0 ? (kCropW + 3) / 4 * 4 : kCropW), 20), 0);
        EXPECT_EQ(lines_written(100, 20), kCropH); // the crop's height
        EXPECT_EQ(machine::card::frame_count(), 1u);
    }
}

// A capture address the library never writes but the registers can hold: a column that is no multiple of
// four, two pixels before the end of memory's last line pair. Variant 0's group is cut at the line's end:
// nothing lands in the next line, nor past the end of memory.
TEST_F(CardVideo, AGroupAtTheEndOfAMemoryLineIsCutThere) {
    const uint32_t address = 255u << 11 | 2 * 1022; // lines 510 and 511, column 1022
    set(0x2A, static_cast<uint8_t>(address));
    set(0x2B, static_cast<uint8_t>(address >> 8));
    set(0x2C, static_cast<uint8_t>(address >> 16));
    put_word(0, 511, 0x1234);
    live(true);
    next_frame();
    const int x = kInputStart + kCropX;
    const uint64_t n = frame_now();
    const Rgb group[4] = {coded(x, kCropY, n), coded(x + 1, kCropY, n), coded(x + 1, kCropY, n),
                          coded(x + 1, kCropY, n)}; // two pixels fit: the second repeats
    uint16_t expected[4];
    machine::card::rgb_to_yuv_group(group, expected);
    EXPECT_EQ(word_at(1022, 510), expected[0]);
    EXPECT_EQ(word_at(1023, 510), expected[1]);
    EXPECT_EQ(word_at(0, 511), 0x1234);
}

TEST_F(CardVideo, FreezeKeepsMemoryAndUnfreezeMovesOn) {
    start(1, machine::card::make_source("pattern"));
    live(true);
    machine::advance_clock(kFrameMicroseconds);
    EXPECT_EQ(machine::card::frame_count(), 1u); // asking is enough: the card catches up with the clock
    const std::vector<uint8_t> first = memory();
    next_frame();
    const std::vector<uint8_t> second = memory();
    EXPECT_NE(first, second); // the bars move and the counter counts
    live(false);              // the library's VideoStop and freeze
    const uint64_t frames = machine::card::frame_count();
    for (int i = 0; i < 3; ++i) next_frame();
    EXPECT_EQ(memory(), second);
    EXPECT_EQ(machine::card::frame_count(), frames);
    live(true);
    next_frame();
    EXPECT_NE(memory(), second);
    EXPECT_GT(machine::card::frame_count(), frames);

    // The pattern is a function of the frame number: the same frame again gives the same memory.
    start(1, machine::card::make_source("pattern"));
    live(true);
    next_frame();
    EXPECT_EQ(memory(), first);
}

// A source whose field 0 (even lines) is red and field 1 (odd lines) blue.
class FieldSource final : public machine::card::FrameSource {
  public:
    FieldSource() {
        for (int y = 0; y < kInputHeight; ++y)
            for (int x = 0; x < kInputWidth; ++x)
                frame_.rgb[(static_cast<size_t>(y) * kInputWidth + static_cast<size_t>(x)) * 3 +
                           (y % 2 ? 2 : 0)] = 255;
    }
    const Frame& frame(uint64_t) override { return frame_; }

  private:
    Frame frame_;
};

TEST_F(CardVideo, ScalingFieldsAndReplication) {
    struct Case {
        int hf, vf;
        bool single, replicate;
        int width, lines;
        bool blue_lines; // whether field 1 shows
    } cases[] = {
        {64, 64, false, false, kCropW, kCropH, true},
        {32, 48, false, false, 342, 345, true},    // 685 x 32 / 64, 461 x 48 / 64
        {30, 34, false, false, 321, 244, true},    // the library's 320 x 240 window
        {16, 17, true, false, 171, 122, false},    // 160 x 120: one field, (461 + 1) / 2 x 34 / 64
        {64, 64, true, false, kCropW, 231, false}, // one field unscaled: half as tall
        {64, 64, true, true, kCropW, 462, false},  // field replication: each field line twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hf << "/" << c.vf << (c.single ? " single" : "")
                                        << (c.replicate ? " replicated" : ""));
        start(1, std::make_unique<FieldSource>());
        set(0x21, static_cast<uint8_t>((c.hf < 64 ? 0x04 : 0) | (c.vf < 64 ? 0x08 : 0)));
        set(0x2D, static_cast<uint8_t>(c.hf));
        set(0x2E, static_cast<uint8_t>(c.vf));
        set(0x2F, static_cast<uint8_t>(c.vf));
        set(0x20, static_cast<uint8_t>(0x01 | (c.single ? 0x04 : 0)));
        set(0x50, c.replicate ? 0x08 : 0x00);
        next_frame();
        EXPECT_NE(word_at(c.width - 1, 0), 0);
        EXPECT_EQ(word_at(c.width, 0), 0);
        EXPECT_EQ(lines_written(0, 0), c.lines);
        bool blue = false;
        for (int y = 0; y < c.lines; ++y) blue = blue || machine::card::rgb16_to_rgb(word_at(0, y)).b > 0;
        EXPECT_EQ(blue, c.blue_lines);
        if (c.replicate) {
            for (int y = 0; y < c.lines; y += 2) ASSERT_EQ(word_at(5, y), word_at(5, y + 1)) << y;
        }
    }
}

TEST_F(CardVideo, WriteProtectedSlicesKeepTheirContents) {
    set(0x07, 0xFD); // lines 32..63 protected
    live(true);
    next_frame();
    EXPECT_NE(word_at(10, 31), 0);
    EXPECT_EQ(word_at(10, 32), 0);
    EXPECT_EQ(word_at(10, 63), 0);
    EXPECT_NE(word_at(10, 64), 0);
}

// A screen of 320 x 240: magenta (the key) in a band across the middle and grey elsewhere.
constexpr int kScreenW = 320, kScreenH = 240;
constexpr uint32_t kGrey = 0xFF808080, kMagenta = 0xFFFF00FF;
std::vector<uint32_t> keyed_screen() {
    std::vector<uint32_t> s(kScreenW * kScreenH, kGrey);
    for (int y = 40; y < 200; ++y)
        for (int x = 0; x < kScreenW; ++x) s[static_cast<size_t>(y * kScreenW + x)] = kMagenta;
    return s;
}

class CardOverlay : public CardVideo {
  protected:
    // Memory holds a distinct colour per place; the overlay window is (kX, kY, kW, kH) at zoom `zoom`,
    // its picture starting at memory (0, 0), as the library programs it for the 1024 x 768 mode.
    void SetUp() override {
        start(1);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x)
                put_word(x, y,
                         machine::card::rgb_to_rgb16({static_cast<uint8_t>(x), static_cast<uint8_t>(y), 99}));
    }
    void window(int zoom, uint8_t overlay_bits) {
        set_word(0x41, kX);
        set_word(0x43, kY);
        set_word(0x45, kX + kW - 1);
        set_word(0x47, kY + kH - 1);
        const int ox = (-kX >> (zoom + 1)) & 0x1FF, oy = (-kY >> zoom) & 0x1FF;
        set(0x49, static_cast<uint8_t>(ox));
        set(0x4A, static_cast<uint8_t>(oy));
        set(0x4B, static_cast<uint8_t>((ox >> 8) | (oy >> 8) << 4));
        set(0x4D, static_cast<uint8_t>(zoom | zoom << 2));
        set(0x40, overlay_bits);
    }
    static uint32_t video(int mx, int my) {
        const Rgb c = machine::card::rgb16_to_rgb(
            machine::card::rgb_to_rgb16({static_cast<uint8_t>(mx), static_cast<uint8_t>(my), 99}));
        return 0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    }
    static constexpr int kX = 100, kY = 20, kW = 160, kH = 120;
};

TEST_F(CardOverlay, KeyColouredPixelsShowVideoInsideTheDisplayWindowOnly) {
    for (int zoom : {0, 1}) {
        SCOPED_TRACE(zoom);
        window(zoom, 0x13); // overlay on, colour key on
        EXPECT_TRUE(machine::card::overlay_active());
        std::vector<uint32_t> screen = keyed_screen();
        const std::vector<uint32_t> before = screen;
        machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                const size_t i = static_cast<size_t>(y * kScreenW + x);
                const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
                if (inside && before[i] == kMagenta)
                    ASSERT_EQ(screen[i], video((x - kX) >> zoom, (y - kY) >> zoom)) << x << "," << y;
                else
                    ASSERT_EQ(screen[i], before[i]) << x << "," << y;
            }
    }
    // Colour key off: the whole display window shows video; overlay off: nothing does.
    window(0, 0x0B);
    std::vector<uint32_t> screen = keyed_screen();
    machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
    EXPECT_EQ(screen[static_cast<size_t>(kY * kScreenW + kX)], video(0, 0)); // grey there before
    window(0, 0x12);
    EXPECT_FALSE(machine::card::overlay_active());
    screen = keyed_screen();
    machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
    EXPECT_EQ(screen, keyed_screen());
}

// A window's own pixels composed where the window stands get what the whole screen gets there; pixels
// left of or above the screen stay as they are.
TEST_F(CardOverlay, AWindowsPixelsComposeAsTheScreenDoesWhereTheWindowStands) {
    window(0, 0x13);
    const machine::card::ScreenRect area = machine::card::overlay_area();
    EXPECT_TRUE(area.left == kX && area.top == kY && area.right == kX + kW && area.bottom == kY + kH);
    const std::vector<uint32_t> plain = keyed_screen();
    std::vector<uint32_t> screen = plain;
    machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
    constexpr int kWinW = 90, kWinH = 70;
    for (auto [left, top] :
         {std::pair{kX - 30, kY - 20}, std::pair{kX + 100, kY + 90}, std::pair{-20, -10}}) {
        SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
        std::vector<uint32_t> own(kWinW * kWinH, kMagenta);
        const auto on_screen = [&](int x, int y) { return x >= 0 && y >= 0 && x < kScreenW && y < kScreenH; };
        for (int y = 0; y < kWinH; ++y)
            for (int x = 0; x < kWinW; ++x)
                if (on_screen(left + x, top + y))
                    own[static_cast<size_t>(y * kWinW + x)] =
                        plain[static_cast<size_t>((top + y) * kScreenW + left + x)];
        machine::card::compose_overlay(own.data(), kWinW, kWinH, kWinW, left, top);
        for (int y = 0; y < kWinH; ++y)
            for (int x = 0; x < kWinW; ++x)
                ASSERT_EQ(own[static_cast<size_t>(y * kWinW + x)],
                          on_screen(left + x, top + y)
                              ? screen[static_cast<size_t>((top + y) * kScreenW + left + x)]
                              : kMagenta)
                    << x << "," << y;
    }
    set(0x40, 0x12);
    EXPECT_TRUE(machine::card::overlay_area().empty());
}

TEST_F(CardOverlay, AWindowPartlyOffTheScreenAndTheAlignment) {
    // The library clips the start at the screen's edge and keeps the true end and offset.
    set_word(0x41, 0);
    set_word(0x43, 0);
    set_word(0x45, -30 + 100 - 1);
    set_word(0x47, 50 + 60 - 1);
    set(0x49, static_cast<uint8_t>(15)); // -(-30) >> 1
    set(0x4A, static_cast<uint8_t>(-50 & 0xFF));
    set(0x4B, 0x10);
    set(0x4D, 0);
    set(0x40, 0x13);
    std::vector<uint32_t> screen(kScreenW * kScreenH, kMagenta);
    machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
    EXPECT_EQ(screen[static_cast<size_t>(60 * kScreenW + 0)], video(30, 10));
    EXPECT_EQ(screen[static_cast<size_t>(60 * kScreenW + 69)], video(99, 10));
    EXPECT_EQ(screen[static_cast<size_t>(60 * kScreenW + 70)], kMagenta);

    // A card aligned 8 pixels right of the VGA picture: the library's display offset of 8 puts the
    // window back where it was meant to be.
    machine::card::Alignment a;
    a.display_x = 8;
    machine::card::set_alignment(a);
    window(0, 0x13);
    set_word(0x41, kX + 8);
    set_word(0x45, kX + kW - 1 + 8);
    screen.assign(kScreenW * kScreenH, kMagenta);
    machine::card::compose_overlay(screen.data(), kScreenW, kScreenH, kScreenW);
    EXPECT_EQ(screen[static_cast<size_t>(kY * kScreenW + kX - 1)], kMagenta);
    EXPECT_EQ(screen[static_cast<size_t>(kY * kScreenW + kX)], video(0, 0));
    EXPECT_EQ(screen[static_cast<size_t>(kY * kScreenW + kX + kW)], kMagenta);
}

// The picture runs on across the memory line's end (column 1023, then 0) and may start inside a group of
// four: each screen pixel shows the memory pixel the display model names, decoded as the single-pixel
// conversions decode it, in both layouts and at both zooms.
TEST_F(CardVideo, ThePictureWrapsAtTheMemoryLinesEndAndStartsInsideAGroup) {
    for (int variant : {0, 1})
        for (int zoom : {0, 1}) {
            SCOPED_TRACE("variant " + std::to_string(variant) + " zoom " + std::to_string(zoom));
            start(variant);
            uint32_t seed = 12345;
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 1024; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    put_word(x, y, static_cast<uint16_t>(seed >> 8));
                }
            constexpr int kLeft = 101, kTop = 30, kWidth = 200, kHeight = 40;
            // A few columns before the line's end, inside a group (the video offset moves by two columns).
            const int first_column = zoom ? 1022 : 1021;
            const int column_offset = (first_column - (kLeft >> zoom)) & 1023;
            ASSERT_EQ(column_offset % 2, 0);
            const int ox = column_offset / 2, oy = 500 - (kTop >> zoom); // lines wrap at 512 too
            set_word(0x41, kLeft);
            set_word(0x43, kTop);
            set_word(0x45, kLeft + kWidth - 1);
            set_word(0x47, kTop + kHeight - 1);
            set(0x49, static_cast<uint8_t>(ox));
            set(0x4A, static_cast<uint8_t>(oy));
            set(0x4B, static_cast<uint8_t>((ox >> 8 & 1) | (oy >> 8 & 1) << 4));
            set(0x4D, static_cast<uint8_t>(zoom | zoom << 2));
            set(0x40, 0x0B); // overlay on, colour key off: the whole window shows video
            constexpr int kW = 400, kH = 100;
            std::vector<uint32_t> screen(kW * kH, 0xFF123456);
            machine::card::compose_overlay(screen.data(), kW, kH, kW);
            const uint8_t* memory = machine::card::video_memory();
            auto word = [&](int mx, int my) {
                const uint8_t* p = memory + static_cast<size_t>(my) * 2048 + static_cast<size_t>(mx) * 2;
                return static_cast<uint16_t>(p[0] | p[1] << 8);
            };
            for (int y = kTop; y < kTop + kHeight; ++y)
                for (int x = kLeft; x < kLeft + kWidth; ++x) {
                    const int mx = ((x >> zoom) + column_offset) & 1023, my = ((y >> zoom) + oy) & 511;
                    Rgb c;
                    if (variant == 1) {
                        c = machine::card::rgb16_to_rgb(word(mx, my));
                    } else {
                        uint16_t group[4];
                        Rgb out[4];
                        for (int i = 0; i < 4; ++i) group[i] = word((mx & ~3) + i, my);
                        machine::card::yuv_group_to_rgb(group, out);
                        c = out[mx & 3];
                    }
                    ASSERT_EQ(screen[static_cast<size_t>(y * kW + x)],
                              0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b))
                        << x << "," << y << " memory " << mx << "," << my;
                }
            EXPECT_EQ(screen[static_cast<size_t>(kTop * kW + kLeft - 1)], 0xFF123456u);
        }
}

// Live video as the library programs it for the 1024 x 768 mode (all alignment offsets 0): a scaled
// window, capture address (0, 0), video offset from the window's corner. The pixel acquired at the
// capture address shows at the window's top-left, and the picture runs on from there.
TEST_F(CardVideo, LiveVideoShowsTheCapturePointAtTheWindowsCorner) {
    constexpr int kX = 200, kY = 100, kW = 320, kH = 240, kWidth = 1024, kHeight = 768;
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        start(variant);
        set(0x21, 0x0C); // 320 x 240 from 685 x 461: factors 30 and 34, both fields
        set(0x2D, 30);
        set(0x2E, 34);
        set(0x2F, 34);
        set(0x20, 0x01);
        set_word(0x41, kX);
        set_word(0x43, kY);
        set_word(0x45, kX + kW - 1);
        set_word(0x47, kY + kH - 1);
        const int ox = (-kX >> 1) & (variant == 0 ? 0x1FE : 0x1FF), oy = -kY & 0x1FF;
        set(0x49, static_cast<uint8_t>(ox));
        set(0x4A, static_cast<uint8_t>(oy));
        set(0x4B, static_cast<uint8_t>((ox >> 8) | (oy >> 8) << 4));
        set(0x4D, 0x00);
        set(0x40, 0x13);
        next_frame();
        std::vector<uint32_t> screen(kWidth * kHeight, kMagenta);
        machine::card::compose_overlay(screen.data(), kWidth, kHeight, kWidth);
        // The first four pixels acquired: every 64 / 30th input pixel from the crop's corner.
        Rgb acquired[4];
        uint16_t at_capture[4];
        for (int i = 0; i < 4; ++i)
            acquired[i] = coded(kInputStart + kCropX + i * 64 / 30, kCropY, frame_now());
        if (variant == 0)
            machine::card::rgb_to_yuv_group(acquired, at_capture);
        else
            at_capture[0] = machine::card::rgb_to_rgb16(acquired[0]);
        Rgb shown[4];
        if (variant == 0)
            machine::card::yuv_group_to_rgb(at_capture, shown);
        else
            shown[0] = machine::card::rgb16_to_rgb(at_capture[0]);
        const auto rgb = [](Rgb c) {
            return 0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
        };
        EXPECT_EQ(screen[static_cast<size_t>(kY * kWidth + kX)], rgb(shown[0]));
        EXPECT_EQ(screen[static_cast<size_t>(kY * kWidth + kX - 1)], kMagenta);
        EXPECT_EQ(screen[static_cast<size_t>((kY - 1) * kWidth + kX)], kMagenta);
        // The scaled picture fills the window: its last pixel is the last one acquired.
        EXPECT_EQ(word_at(variant == 0 ? 324 : 321, 0),
                  0); // 685 x 30 / 64 = 321 columns, 461 x 34 / 64 = 244 lines
        EXPECT_EQ(word_at(0, 244), 0);
        EXPECT_NE(word_at(kW - 1, kH - 1), 0);
        EXPECT_NE(screen[static_cast<size_t>((kY + kH - 1) * kWidth + kX + kW - 1)], kMagenta);
        EXPECT_EQ(screen[static_cast<size_t>((kY + kH) * kWidth + kX + kW)], kMagenta);
    }
}

// ---- time

int g_interrupts = 0;
void count_interrupt() {
    ++g_interrupts;
    machine::outp(0xA0, 0x20);
    machine::outp(0x20, 0x20);
}

TEST_F(CardVideo, StatusBitsFollowTheFieldsAndTheRetrace) {
    // One second of polling: 50 syncs alternating the field bit, 60 retraces, in few readings.
    const uint64_t end = machine::clock_us() + 1'000'000;
    int syncs = 0, retraces = 0, reads = 0, field_changes = 0;
    uint8_t last = get(0x09);
    while (machine::clock_us() < end) {
        const uint8_t s = get(0x09);
        ++reads;
        syncs += (s & 0x04) && !(last & 0x04);
        retraces += (s & 0x10) && !(last & 0x10);
        if ((s ^ last) & 0x08) {
            ++field_changes;
            EXPECT_TRUE(s & 0x04) << "the field changes at the sync";
        }
        last = s;
    }
    EXPECT_NEAR(syncs, 50, 1);
    EXPECT_NEAR(field_changes, 50, 1);
    EXPECT_NEAR(retraces, 60, 1);
    EXPECT_LT(reads, 500); // each reading that finds nothing new moves the clock on to the next change
}

// A source whose every frame costs the machine 45 ms, longer than a frame lasts, as acquisition takes in
// a slow (sanitized) build: on the manual clock that time is the same on every run.
class SlowSource final : public machine::card::FrameSource {
  public:
    const Frame& frame(uint64_t) override {
        machine::advance_clock(45'310);
        return frame_;
    }

  private:
    Frame frame_;
};

// With every acquisition outlasting a frame, waits for the sync's rising edge as the library makes them
// still end within a few readings: the reading that moved the clock on shows the change it moved to
// (sampled after the card's work, the 160 us pulse is seen about once in 125 readings).
TEST_F(CardVideo, PollsSeeTheSyncWhenTheCardsWorkOutlastsIt) {
    start(0, std::make_unique<SlowSource>());
    machine::advance_clock(7'777); // in the middle of a field, not at the clock's start
    live(true);
    constexpr int kEdges = 10, kBound = 1000;
    int reads = 0;
    const auto sync = [&] {
        ++reads;
        return (get(0x09) & 0x04) != 0;
    };
    for (int edge = 0; edge < kEdges && reads < kBound; ++edge) {
        while (sync() && reads < kBound) {
        }
        while (!sync() && reads < kBound) {
        }
    }
    EXPECT_LT(reads, kEdges * 10);
}

TEST_F(CardVideo, TheVerticalSyncInterruptComesAtTheFieldsItIsEnabledFor) {
    machine::set_vector(11 + 0x68, count_interrupt);
    set(0x82, 1 << 2); // line 11
    const std::pair<int, int> modes[] = {{0, 0}, {1, 25}, {2, 25}, {3, 50}};
    for (auto [mode, per_second] : modes) {
        set(0x09, static_cast<uint8_t>(mode));
        g_interrupts = 0;
        for (int ms = 0; ms < 1000; ++ms) {
            machine::advance_clock(1000);
            machine::card::update();
        }
        EXPECT_NEAR(g_interrupts, per_second, 1) << mode;
    }
    // Syncs that pass unseen make one request, delivered when the card is next looked at.
    set(0x09, 0x03);
    g_interrupts = 0;
    machine::advance_clock(200'000);
    get(0x00);
    EXPECT_EQ(g_interrupts, 1);
}

TEST(CardClock, BusyWaitsCostNoWallTimeAndTheClockKeepsUpWithTheWall) {
    machine::reset();
    machine::use_manual_clock(false);
    machine::card::install(kPort, 0, 1);
    const uint64_t before = machine::clock_us();
    // The library's interrupt-test wait: ten ticks of the BIOS count.
    const uint32_t start = machine::bios_ticks();
    int reads = 0;
    while (machine::bios_ticks() - start < 10) ++reads;
    EXPECT_LE(reads, 12);
    EXPECT_GE(machine::clock_us() - before, 9 * 54'900u); // the first tick had begun already
    // A poll of the sync ends within a few readings.
    reads = 0;
    const uint8_t sync = get(0x09) & 0x04;
    while ((get(0x09) & 0x04) == sync) ++reads;
    EXPECT_LE(reads, 8); // retrace edges come in between
    // Wall time passing moves the machine's clock too.
    const uint64_t a = machine::clock_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(machine::clock_us() - a, 20'000u);
    machine::reset();
}

// ---- frame sources

TEST(CardSources, CommandLinesSplitOnBlanksAndKeepQuotedOnes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(machine::card::split_arguments("ffmpeg  -i x"), (V{"ffmpeg", "-i", "x"}));
    EXPECT_EQ(machine::card::split_arguments("prog \"a b\" c\"d e\"f \"\""), (V{"prog", "a b", "cd ef", ""}));
    EXPECT_EQ(machine::card::split_arguments("  "), V{});
}

bool have_ffmpeg() {
    return std::system("ffmpeg -version > /dev/null 2>&1") == 0;
}

// ffmpeg's testsrc2 first frame at w x h in `pix_fmt`, as raw bytes.
std::vector<uint8_t> testsrc2_frame(const pvtest::TempDir& dir, int w, int h, const char* pix_fmt) {
    const std::string out = dir / (std::string(pix_fmt) + ".raw");
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                                std::to_string(h) + ":rate=25 -frames:v 1 -f rawvideo -pix_fmt " + pix_fmt +
                                " " + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CardSources, ACommandsFramesAreReadFromItsOutput) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    pvtest::TempDir dir;
    const std::vector<uint8_t> rgb = testsrc2_frame(dir, 160, 120, "rgb24");
    ASSERT_EQ(rgb.size(), 160u * 120 * 3);
    Frame expected;
    machine::card::scale_to_input(rgb.data(), 160, 120, 160 * 3, expected);

    auto source = machine::card::make_source(
        "command:160x120@25:ffmpeg -v error -f lavfi -i \"testsrc2=size=160x120:rate=25\" -frames:v 1 "
        "-f rawvideo -pix_fmt rgb24 -");
    EXPECT_DOUBLE_EQ(source->frames_per_second(), 25.0);
    const Frame black;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source->frame(0).rgb == black.rgb && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(source->frame(0).rgb == expected.rgb); // the program ended: its one frame stays

    // A program that does not exist gives black, and nothing breaks.
    auto missing = machine::card::make_source("command:16x16@25:/nonexistent/frame-program");
    EXPECT_TRUE(missing->frame(0).rgb == black.rgb);
}

void write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

TEST(CardSources, ImagesOfEachFormatFillTheInputFrame) {
    pvtest::TempDir dir;
    // 4 x 2 pixels: each becomes a block of 192 x 288 input pixels.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9,   9,   9,
                                      1,   2, 3, 4, 5,   6, 7, 8, 9,   200, 100, 50};
    write_png(dir / "four.png", 4, 2, rgb);
    // The same picture as a 24-bit BMP, bottom line first, lines padded to 4 bytes.
    std::vector<uint8_t> bmp(54, 0);
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, 4, 4);
    le(22, 2, 4);
    le(26, 1, 2);
    le(28, 24, 2);
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 4; ++x)
            for (int c = 2; c >= 0; --c) bmp.push_back(rgb[static_cast<size_t>((y * 4 + x) * 3 + c)]);
    le(2, static_cast<uint32_t>(bmp.size()), 4);
    std::ofstream(dir / "four.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    for (const char* name : {"four.png", "four.bmp"}) {
        SCOPED_TRACE(name);
        auto source = machine::card::make_source("image:" + (dir / name));
        const Frame& f = source->frame(7);
        const std::tuple<int, int, int> places[] = {
            {0, 0, 0}, {191, 287, 0}, {192, 0, 1}, {767, 575, 7}, {400, 300, 6}};
        for (auto [x, y, block] : places) {
            const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * kInputWidth + static_cast<size_t>(x)) * 3];
            EXPECT_EQ(std::vector<uint8_t>(p, p + 3),
                      std::vector<uint8_t>(&rgb[static_cast<size_t>(block) * 3],
                                           &rgb[static_cast<size_t>(block) * 3 + 3]))
                << x << "," << y;
        }
    }
    if (have_ffmpeg()) { // a JPEG of a flat colour, within the coder's loss
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0x3366CC:size=64x48 -frames:v 1 " +
                               (dir / "flat.jpg"))
                                  .c_str()),
                  0);
        auto jpeg = machine::card::make_source("image:" + (dir / "flat.jpg"));
        const Frame& f = jpeg->frame(0);
        EXPECT_NEAR(f.rgb[300 * 768 * 3 + 400 * 3 + 0], 0x33, 6);
        EXPECT_NEAR(f.rgb[300 * 768 * 3 + 400 * 3 + 1], 0x66, 6);
        EXPECT_NEAR(f.rgb[300 * 768 * 3 + 400 * 3 + 2], 0xCC, 6);
    }
    // A file that is no picture gives black.
    std::ofstream(dir / "text.png") << "not a picture";
    const Frame black;
    EXPECT_TRUE(machine::card::make_source("image:" + (dir / "text.png"))->frame(0).rgb == black.rgb);
}

// The PNG's chunk checksum (CRC-32 of the chunk's type and data), so that a patched header still reads.
uint32_t png_crc(const uint8_t* bytes, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pictures and programs from outside cannot make the card ask for gigabytes, read a folder as a
// picture, or run its syncs faster than their pulse: each is refused with its reason and shows black.
TEST(CardSources, PicturesAndProgramsFromOutsideAreBounded) {
    pvtest::TempDir dir;
    write_png(dir / "small.png", 2, 2, std::vector<uint8_t>(12, 200));
    std::vector<uint8_t> png = file_bytes(dir / "small.png");
    ASSERT_GT(png.size(), 33u);
    for (int at : {16, 20}) { // IHDR's width and height, big-endian, then the chunk's checksum
        png[static_cast<size_t>(at)] = 0;
        png[static_cast<size_t>(at) + 1] = 0;
        png[static_cast<size_t>(at) + 2] = 0x75;
        png[static_cast<size_t>(at) + 3] = 0x30; // 30000
    }
    const uint32_t crc = png_crc(&png[12], 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    write_bytes(dir / "huge.png", png);
    std::vector<std::pair<std::string, std::string>> cases = {{dir / "huge.png", "larger than 16384"},
                                                              {dir.path().string(), "not a file"}};
    if (have_ffmpeg()) { // a JPEG whose frame header says 65000 x 65000
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=red:size=64x48 -frames:v 1 " +
                               (dir / "small.jpg"))
                                  .c_str()),
                  0);
        std::vector<uint8_t> jpeg = file_bytes(dir / "small.jpg");
        for (size_t i = 0; i + 8 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
                for (size_t at : {i + 5, i + 7}) jpeg[at] = 0xFD, jpeg[at + 1] = 0xE8;
                break;
            }
        write_bytes(dir / "huge.jpg", jpeg);
        cases.push_back({dir / "huge.jpg", "larger than 16384"});
    }
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        std::string error;
        EXPECT_FALSE(machine::card::read_image_file(path, rgb, width, height, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_LT(rgb.capacity(), 1u << 20);
        auto source = machine::card::make_source("image:" + path);
        EXPECT_EQ(source->frame(0).rgb, Frame{}.rgb);
    }
    for (const char* rate : {"1000", "0.5", "inf"}) {
        auto source = machine::card::make_source(std::string("command:8x8@") + rate + ":cat /dev/zero");
        EXPECT_EQ(source->frame(0).rgb, Frame{}.rgb) << rate;
    }
}

TEST(CardSources, RecordedCameraFramesConvertToTheInputFrame) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg";
    pvtest::TempDir dir;
    const std::vector<uint8_t> yuyv = testsrc2_frame(dir, 320, 240, "yuyv422");
    const std::vector<uint8_t> rgb = testsrc2_frame(dir, 320, 240, "rgb24");
    ASSERT_EQ(yuyv.size(), 320u * 240 * 2);
    Frame converted, expected;
    ASSERT_TRUE(machine::card::convert_camera_frame(V4L2_PIX_FMT_YUYV, 320, 240, yuyv.data(), yuyv.size(),
                                                    converted));
    machine::card::scale_to_input(rgb.data(), 320, 240, 320 * 3, expected);
    double difference = 0;
    for (size_t i = 0; i < expected.rgb.size(); ++i)
        difference += std::abs(converted.rgb[i] - expected.rgb[i]);
    // libv4lconvert's integer arithmetic differs from ffmpeg's by about 8 on average over this picture; a
    // wrong layout or byte order differs by far more.
    EXPECT_LT(difference / static_cast<double>(expected.rgb.size()), 12.0);
}

TEST(CardSources, ARealCameraWhereThereIsOne) {
    if (access("/dev/video0", R_OK | W_OK) != 0) GTEST_SKIP() << "no camera";
    auto source = machine::card::make_source("v4l2:/dev/video0");
    const Frame black;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source->frame(0).rgb == black.rgb && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(source->frame(0).rgb == black.rgb);
}

} // namespace

// The card's live video on the headless screen, driven by the video library as the program drives it:
// screenshots of windows show the picture exactly where a window's own key-coloured pixels lie inside
// the display window, video memory holds the acquired frame at the capture address in each pixel
// layout, freezing holds the picture, and the image and program sources show their pictures.
#include "init.h"
#include "machine/card/card.h"
#include "machine/card/pixels.h"
#include "machine/machine.h"
#include "overlay.h"
#include "state.h"
#include "temp_dir.h"
#include "win/display.h"
#include "win/gdi.h"
#include "win/win16.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <png.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using machine::card::Rgb;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr uint64_t kFrameMicroseconds = 40000;
constexpr uint32_t kKey = 0xFF00FF, kGrey = 0xC0C0C0;
// The overlay window as the program's picture window asks for it: 320 x 200, scaled, at a place whose x
// is a multiple of 4 (variant 0 moves the video offset in groups of four).
constexpr int kX = 200, kY = 160, kW = 320, kH = 200;
// The library's default acquisition: input start 6, crop 685 x 461 at (16, 32); scaled to 320 x 200 that
// is a horizontal factor of 30/64 and a vertical one of 28/64, which takes one field (lines 32, 34 ...)
// scaled by 56/64.
constexpr int kFirstInputX = 6 + 16, kFirstInputLine = 32, kHorizontalFactor = 30, kFieldFactor = 56;

// Windows painted with one colour each (the class brush erases them).
LRESULT CALLBACK FlatProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A screenshot as the headless display writes it, read back: 0x00RRGGBB pixels.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Shot& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

Shot read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Shot shot;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        shot.pixels.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    return shot;
}

void write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

uint32_t rgb_of(Rgb c) {
    return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

class CardOnScreen : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        machine::reset();
        machine::use_manual_clock(true);
        machine::set_vga_mode(kScreenW, kScreenH, false); // the mode record of entry 4: every offset 0
        machine::card::install(0x2AD6, variant(), 1);     // with the moving test pattern
        setenv("PARVELA_DRIVE_C", dir.path().c_str(), 1);
        setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
        orlanda::state() = orlanda::State{};
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
        WNDCLASS wc{};
        wc.lpfnWndProc = FlatProc;
        wc.lpszClassName = "KeyColoured";
        wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
        RegisterClass(&wc); // a second registration in the process fails; the first stands
        wc.lpszClassName = "Grey";
        wc.hbrBackground = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        RegisterClass(&wc);
    }
    void TearDown() override {
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        unsetenv("STROBIXCF");
        unsetenv("PARVELA_DRIVE_C");
        machine::reset();
    }
    virtual int variant() const { return GetParam(); }

    HWND make(const char* cls, int x, int y, int w, int h) {
        HWND hwnd =
            CreateWindow(cls, cls, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        UpdateWindow(hwnd);
        made.push_back(hwnd);
        return hwnd;
    }
    // Live video as the picture window starts it.
    static void start_live_video() {
        orlanda::ORL_SETCAPTUREADDRESS(0, 0);
        orlanda::ORL_CREATEWINDOW(kX, kY, kW, kH, 1);
        orlanda::ORL_SETCOLORKEY(0xFD);
        orlanda::ORL_ENABLECOLORKEY();
        orlanda::ORL_ENABLEVIDEO();
    }
    static void next_frame() {
        machine::advance_clock(kFrameMicroseconds);
        machine::card::update();
    }
    Shot screenshot(HWND hwnd) {
        const std::string path = dir / "shot.png";
        std::string why;
        EXPECT_TRUE(win::write_window_png(hwnd, path, why)) << why;
        return read_png(path);
    }
    static uint16_t word(int x, int y) {
        const uint8_t* m =
            machine::card::video_memory() + static_cast<size_t>(y) * 2048 + static_cast<size_t>(x) * 2;
        return static_cast<uint16_t>(m[0] | m[1] << 8);
    }
    // Video memory pixel (x, y) as the overlay shows it, by the variant's layout.
    uint32_t shown(int x, int y) const {
        Rgb c;
        if (variant() == 1) {
            c = machine::card::rgb16_to_rgb(word(x, y));
        } else {
            const uint16_t group[4] = {word(x & ~3, y), word((x & ~3) + 1, y), word((x & ~3) + 2, y),
                                       word((x & ~3) + 3, y)};
            Rgb out[4];
            machine::card::yuv_group_to_rgb(group, out);
            c = out[x & 3];
        }
        return rgb_of(c);
    }
    static bool in_display_window(int x, int y) { return x >= kX && x < kX + kW && y >= kY && y < kY + kH; }
    // The screenshot of the window standing at (left, top): video memory through the display model
    // (memory pixel (X - kX, Y - kY) at screen pixel (X, Y)) where the window's own pixels are the key
    // inside the display window; its own colour everywhere else.
    void expect_keyed_picture(const Shot& shot, int left, int top, uint32_t own) const {
        ASSERT_GT(shot.width, 0);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const int sx = left + x, sy = top + y;
                const uint32_t expected =
                    own == kKey && in_display_window(sx, sy) ? shown(sx - kX, sy - kY) : own;
                ASSERT_EQ(shot.at(x, y), expected) << "screen " << sx << "," << sy;
            }
    }

    pvtest::TempDir dir;
    std::vector<HWND> made;
};

// What the card stores for output pixel (i, j) and the three after it, acquired from `frame`.
void expected_words(int variant, const machine::card::Frame& frame, int i, int j, uint16_t out[4]) {
    Rgb in[4];
    const int line = kFirstInputLine + 2 * (j * 64 / kFieldFactor);
    for (int k = 0; k < 4; ++k) {
        const int x = kFirstInputX + (i + k) * 64 / kHorizontalFactor;
        const uint8_t* p = &frame.rgb[(static_cast<size_t>(line) * machine::card::kInputWidth + x) * 3];
        in[k] = Rgb{p[0], p[1], p[2]};
    }
    if (variant == 0) {
        machine::card::rgb_to_yuv_group(in, out);
    } else {
        for (int k = 0; k < 4; ++k) out[k] = machine::card::rgb_to_rgb16(in[k]);
    }
}

TEST_P(CardOnScreen, ThePatternShowsExactlyWhereAWindowIsKeyedInsideTheDisplayWindow) {
    // A grey window under the whole display window, a key-coloured one over its lower right part, and a
    // small grey one over part of that.
    HWND under = make("Grey", kX - 50, kY - 40, kW + 100, kH + 80);
    constexpr int kKeyedX = kX + 160, kKeyedY = kY + 80;
    HWND keyed = make("KeyColoured", kKeyedX, kKeyedY, 300, 200);
    constexpr int kCoverX = kX + 200, kCoverY = kY + 140;
    HWND cover = make("Grey", kCoverX, kCoverY, 60, 40);
    start_live_video();
    next_frame();
    next_frame();

    // Video memory holds the pattern's frame at the capture address, scaled to 320 x 200, in the
    // variant's layout.
    const uint64_t n = machine::clock_us() / kFrameMicroseconds;
    auto pattern = machine::card::make_source("pattern");
    for (int j = 0; j < kH; j += 7)
        for (int i = 0; i + 3 < kW; i += 4) {
            uint16_t expected[4];
            expected_words(variant(), pattern->frame(n), i, j, expected);
            for (int k = 0; k < 4; ++k) ASSERT_EQ(word(i + k, j), expected[k]) << i + k << "," << j;
        }

    // The keyed window's screenshot shows the picture in its part of the display window (also under
    // the grey window over it: the key is its own pixels'), magenta outside; the grey windows show no
    // video at all.
    const Shot shot = screenshot(keyed);
    expect_keyed_picture(shot, kKeyedX, kKeyedY, kKey);
    expect_keyed_picture(screenshot(under), kX - 50, kY - 40, kGrey);
    expect_keyed_picture(screenshot(cover), kCoverX, kCoverY, kGrey);
    std::set<uint32_t> colours;
    for (int y = 0; y < kY + kH - kKeyedY; y += 5)
        for (int x = 0; x < kX + kW - kKeyedX; x += 5) colours.insert(shot.at(x, y));
    EXPECT_GE(colours.size(), 4u) << "the pattern's bars, ramp and counter";

    // Frozen, the picture stays; moved on the screen without the library being told, the window shows
    // the picture where it stays on the screen; unfrozen, the bars move on.
    orlanda::ORL_FREEZEVIDEO();
    const Shot frozen = screenshot(keyed);
    for (int i = 0; i < 3; ++i) next_frame();
    EXPECT_TRUE(screenshot(keyed) == frozen);
    MoveWindow(keyed, kKeyedX - 12, kKeyedY - 6, 300, 200, TRUE);
    UpdateWindow(keyed);
    expect_keyed_picture(screenshot(keyed), kKeyedX - 12, kKeyedY - 6, kKey);
    MoveWindow(keyed, kKeyedX, kKeyedY, 300, 200, TRUE);
    UpdateWindow(keyed);
    EXPECT_TRUE(screenshot(keyed) == frozen);
    orlanda::ORL_UNFREEZEVIDEO();
    next_frame();
    const Shot moving = screenshot(keyed);
    EXPECT_FALSE(moving == frozen);
    expect_keyed_picture(moving, kKeyedX, kKeyedY, kKey);

    // The overlay off: the window shows its own pixels again.
    orlanda::ORL_DISABLEVIDEO();
    const Shot off = screenshot(keyed);
    EXPECT_TRUE(std::all_of(off.pixels.begin(), off.pixels.end(), [](uint32_t p) { return p == kKey; }));
}

INSTANTIATE_TEST_SUITE_P(BothVariants, CardOnScreen, ::testing::Values(0, 1));

// The picture sources, seen through the 16-bit layout (within its precision of 8 a channel).
class SourcesOnScreen : public CardOnScreen {
  protected:
    int variant() const override { return 1; }

    // Shows `source` in a key-coloured window over the whole display window and checks, at points
    // where the source picture (w x h RGB) is flat around the pixel the card samples there, that the
    // screenshot shows its colour.
    void expect_source_shown(const std::string& source, int w, int h, const std::vector<uint8_t>& rgb) {
        HWND keyed = make("KeyColoured", kX, kY, kW, kH);
        machine::card::use_source(machine::card::make_source(source));
        start_live_video();
        // A program's frames come on wall time: let the first one arrive.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            next_frame();
            if (word(kW / 2, kH / 2) != 0 || word(0, 0) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < give_up);
        next_frame();
        const Shot shot = screenshot(keyed);
        ASSERT_EQ(shot.width, kW);

        const auto source_pixel = [&](int sx, int sy) {
            const uint8_t* p = &rgb[(static_cast<size_t>(sy) * w + sx) * 3];
            return Rgb{p[0], p[1], p[2]};
        };
        const auto near = [](Rgb a, Rgb b, int tolerance) {
            return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
                   std::abs(a.b - b.b) <= tolerance;
        };
        int compared = 0;
        std::set<uint32_t> colours;
        for (int y = 4; y < kH - 4; y += 12)
            for (int x = 4; x < kW - 4; x += 12) {
                // Screen -> video memory -> input frame -> source picture.
                const int input_x = kFirstInputX + x * 64 / kHorizontalFactor;
                const int input_y = kFirstInputLine + 2 * (y * 64 / kFieldFactor);
                const int sx = input_x * w / machine::card::kInputWidth;
                const int sy = input_y * h / machine::card::kInputHeight;
                const Rgb want = source_pixel(sx, sy);
                bool flat = sx >= 2 && sy >= 2 && sx + 2 < w && sy + 2 < h;
                for (int dy = -2; flat && dy <= 2; ++dy)
                    for (int dx = -2; flat && dx <= 2; ++dx)
                        flat = near(source_pixel(sx + dx, sy + dy), want, 2);
                if (!flat) continue;
                const uint32_t got = shot.at(x, y);
                EXPECT_TRUE(near(Rgb{static_cast<uint8_t>(got >> 16), static_cast<uint8_t>(got >> 8),
                                     static_cast<uint8_t>(got)},
                                 want, 8))
                    << source << " at " << x << "," << y << ": shown " << std::hex << got << ", source "
                    << rgb_of(want);
                ++compared;
                colours.insert(rgb_of(want));
            }
        EXPECT_GE(compared, 20);
        EXPECT_GE(colours.size(), 3u);
    }
};

TEST_F(SourcesOnScreen, AnImageFileShowsItsPicture) {
    // Four flat quarters and a band of their mixtures.
    constexpr int kW0 = 64, kH0 = 48;
    const Rgb quarters[4] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {230, 230, 60}};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kH0; ++y)
        for (int x = 0; x < kW0; ++x) {
            const Rgb c = quarters[(y >= kH0 / 2) * 2 + (x >= kW0 / 2)];
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    write_png(dir / "quarters.png", kW0, kH0, rgb);
    expect_source_shown("image:" + (dir / "quarters.png"), kW0, kH0, rgb);
}

TEST_F(SourcesOnScreen, AProgramsFramesShowTheirPicture) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    constexpr int kW0 = 320, kH0 = 240;
    const std::string reference = dir / "testsrc2.raw";
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -f rawvideo "
                     "-pix_fmt rgb24 " +
                     reference)
                        .c_str()),
        0);
    std::ifstream in(reference, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(rgb.size(), size_t{kW0} * kH0 * 3);
    expect_source_shown("command:320x240@25:ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 "
                        "-frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                        kW0, kH0, rgb);
}

} // namespace

// The simulated card driven by the video library itself: live video as the program sets it up (capture
// address (0, 0), a scaled window, the colour key, the overlay on) shows the pixel at the capture address
// at the overlay window's top-left on the 1024 x 768 screen, and freezing through the library keeps the
// picture.
#include "init.h"
#include "machine/card/card.h"
#include "machine/card/pixels.h"
#include "machine/machine.h"
#include "overlay.h"
#include "state.h"
#include "temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kMagenta = 0xFFFF00FF;
constexpr uint64_t kFrameMicroseconds = 40000;

// Every input pixel a colour of its own near its neighbours' (red the column, green the line), blue the
// frame: a picture shifted by a pixel, or not moving on, shows.
class PlacesSource final : public machine::card::FrameSource {
  public:
    const machine::card::Frame& frame(uint64_t n) override {
        uint8_t* p = frame_.rgb.data();
        for (int y = 0; y < machine::card::kInputHeight; ++y)
            for (int x = 0; x < machine::card::kInputWidth; ++x, p += 3) {
                p[0] = static_cast<uint8_t>(x * 7);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>(n * 40);
            }
        return frame_;
    }

  private:
    machine::card::Frame frame_;
};

class CardWithLibrary : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        machine::reset();
        machine::use_manual_clock(true);
        machine::set_vga_mode(kWidth, kHeight, false); // the mode record of entry 4: every offset 0
        machine::card::install(0x2AD6, GetParam(), 1);
        machine::card::use_source(std::make_unique<PlacesSource>());
        setenv("PARVELA_DRIVE_C", dir.path().c_str(), 1);
        setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
        orlanda::state() = orlanda::State{};
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    }
    void TearDown() override {
        unsetenv("STROBIXCF");
        unsetenv("PARVELA_DRIVE_C");
        machine::reset();
    }
    static void next_frame() {
        machine::advance_clock(kFrameMicroseconds);
        machine::card::update();
    }
    static std::vector<uint32_t> composed() {
        std::vector<uint32_t> screen(kWidth * kHeight, kMagenta);
        machine::card::compose_overlay(screen.data(), kWidth, kHeight, kWidth);
        return screen;
    }
    // Memory pixel (x, y) as the overlay shows it.
    uint32_t shown(int x, int y) const {
        const uint8_t* m = machine::card::video_memory() + static_cast<size_t>(y) * 2048;
        auto word = [&](int at) { return static_cast<uint16_t>(m[2 * at] | m[2 * at + 1] << 8); };
        machine::card::Rgb c;
        if (GetParam() == 1) {
            c = machine::card::rgb16_to_rgb(word(x));
        } else {
            const uint16_t group[4] = {word(x & ~3), word((x & ~3) + 1), word((x & ~3) + 2),
                                       word((x & ~3) + 3)};
            machine::card::Rgb out[4];
            machine::card::yuv_group_to_rgb(group, out);
            c = out[x & 3];
        }
        return 0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    }

    pvtest::TempDir dir;
};

TEST_P(CardWithLibrary, LiveVideoStartsAtTheWindowsTopLeftAndFreezes) {
    constexpr int kX = 200, kY = 100, kW = 320, kH = 240;
    orlanda::ORL_SETCAPTUREADDRESS(0, 0);
    orlanda::ORL_CREATEWINDOW(kX, kY, kW, kH, 1);
    orlanda::ORL_SETCOLORKEY(0xFD);
    orlanda::ORL_ENABLECOLORKEY();
    orlanda::ORL_ENABLEVIDEO();
    next_frame();
    ASSERT_TRUE(machine::card::overlay_active());
    std::vector<uint32_t> screen = composed();
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y * kWidth + x)]; };
    ASSERT_NE(shown(0, 0), shown(1, 0));
    ASSERT_NE(shown(0, 0), shown(0, 1));
    EXPECT_EQ(at(kX, kY), shown(0, 0));
    EXPECT_EQ(at(kX + 37, kY + 11), shown(37, 11));
    EXPECT_EQ(at(kX + kW - 1, kY + kH - 1), shown(kW - 1, kH - 1));
    const std::pair<int, int> outside[] = {{kX - 1, kY}, {kX, kY - 1}, {kX + kW, kY}, {kX, kY + kH}};
    for (auto [x, y] : outside) EXPECT_EQ(at(x, y), kMagenta) << x << "," << y;

    // The picture moves on each frame; frozen, the picture stays; unfrozen, it moves again.
    next_frame();
    const std::vector<uint32_t> moving = composed();
    EXPECT_NE(moving, screen);
    orlanda::ORL_FREEZEVIDEO();
    const std::vector<uint32_t> frozen = composed();
    const uint64_t frames = machine::card::frame_count();
    for (int i = 0; i < 3; ++i) next_frame();
    EXPECT_EQ(composed(), frozen);
    EXPECT_EQ(machine::card::frame_count(), frames);
    orlanda::ORL_UNFREEZEVIDEO();
    next_frame();
    EXPECT_NE(composed(), frozen);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, CardWithLibrary, ::testing::Values(0, 1));

} // namespace

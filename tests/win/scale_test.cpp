// The display's scale: chosen from the screen's resolution, the Xft.dpi resource or PARVELA_SCALE, and the
// nearest-neighbour enlargement each window goes through on its way to a dense screen.
#include "win/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

TEST(Scale, FromTheScreensResolution) {
    const struct {
        double dpi;
        int scale;
    } cases[] = {{96, 1},  {144, 1}, {191.9, 1}, {192, 2}, {250, 2}, {287.9, 2},
                 {288, 3}, {600, 3}, {0, 1},     {-96, 1}, {NAN, 1}};
    for (const auto& c : cases) EXPECT_EQ(win::scale_for_dpi(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(Scale, XftDpiAmongTheServersResources) {
    const struct {
        const char* resources;
        std::optional<double> dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", 192.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0},
        {"Xft.dpi: 96.5", 96.5}, // the last line without its line end
        {"Xcursor.size:\t48\n", std::nullopt},
        {"Xft.dpis:\t192\n", std::nullopt}, // another resource whose name begins alike
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t192 dots\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(win::xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(Scale, AskedForInTheEnvironment) {
    const struct {
        const char* value; // null: not set
        std::optional<int> scale;
        bool refused;
    } cases[] = {{nullptr, std::nullopt, false},
                 {"", std::nullopt, false},
                 {"1", 1, false},
                 {"2", 2, false},
                 {"3", 3, false},
                 {"0", std::nullopt, true},
                 {"4", std::nullopt, true},
                 {"2x", std::nullopt, true},
                 {"-2", std::nullopt, true}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("PARVELA_SCALE", c.value, 1);
        else
            unsetenv("PARVELA_SCALE");
        std::string why;
        EXPECT_EQ(win::scale_from_environment(why), c.scale) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(!why.empty(), c.refused) << why;
    }
    unsetenv("PARVELA_SCALE");
}

// Each pixel becomes a square of equal pixels; the destination's pixels beyond the enlarged part (a wider
// pitch) are left alone, and so are the source's beyond its width.
TEST(Scale, EnlargesEachPixelToASquare) {
    constexpr int kWidth = 3, kHeight = 2, kFromPitch = 4, kUntouched = 0xDEAD;
    const std::vector<uint32_t> from{1, 2, 3, 99, 4, 5, 6, 99};
    for (const int scale : {1, 2, 3}) {
        const int to_pitch = kWidth * scale + 1;
        std::vector<uint32_t> to(static_cast<size_t>(to_pitch * kHeight * scale), kUntouched);
        win::scale_pixels(from.data(), kFromPitch, kWidth, kHeight, scale, to.data(), to_pitch);
        for (int y = 0; y < kHeight * scale; ++y) {
            for (int x = 0; x < kWidth * scale; ++x)
                EXPECT_EQ(to[static_cast<size_t>(y * to_pitch + x)],
                          from[static_cast<size_t>(y / scale * kFromPitch + x / scale)])
                    << "scale " << scale << " at " << x << "," << y;
            EXPECT_EQ(to[static_cast<size_t>(y * to_pitch + kWidth * scale)],
                      static_cast<uint32_t>(kUntouched));
        }
    }
}

// card_frame.h: what the image benchmarks share: a working folder of their own (the current directory,
// removed by the program at its end), and the simulated card (variant 0, frozen) holding a 640 x 480
// photograph-like frame -- soft gradients, a little noise and a flat block -- put into video memory
// through the card's own conversion, so that ours and the peer start from the same pixels.
#pragma once

#include "images/image_types.h"
#include "images/pixels.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

constexpr int kFrameWidth = 640, kFrameHeight = 480;

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark: %s\n", what);
        std::exit(1);
    }
}

inline const std::filesystem::path& working_folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "pv-bench-image-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        std::filesystem::current_path(pattern);
        return std::filesystem::path(pattern);
    }();
    return path;
}

inline void remove_working_folder() {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(working_folder(), ignored);
}

// The frame in video memory at (0, 0), as the card holds it, read back as red, green, blue.
inline const std::vector<uint8_t>& card_frame() {
    static const std::vector<uint8_t> rgb = [] {
        machine::reset();
        machine::card::install(0x2AD6, 0, 1);
        orlanda::State& s = orlanda::state();
        s = orlanda::State{};
        s.config.PortAddress = 0x2AD6;
        s.config.VideoAddress = 15;
        s.window.Frozen = 1; // nothing to stop: the picture stays
        orlanda::write_register(0x06, 0x0F);
        check(orlanda::map_video_memory(), "video memory not mapped");
        std::vector<uint8_t> picture(size_t{kFrameWidth} * kFrameHeight * 3);
        uint32_t noise = 12345;
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x) {
                noise = noise * 1103515245 + 12345;
                uint8_t* p = &picture[(static_cast<size_t>(y) * kFrameWidth + x) * 3];
                const bool block = x > 200 && x < 320 && y > 120 && y < 260;
                const double d = std::hypot(x - 420.0, y - 220.0);
                p[0] = block ? 210 : static_cast<uint8_t>(std::min(255.0, 60 + 150 * std::exp(-d / 180.0)));
                p[1] = block ? 40 : static_cast<uint8_t>(y * 200 / kFrameHeight + (noise >> 28));
                p[2] = block ? 50 : static_cast<uint8_t>(x * 180 / kFrameWidth + (noise >> 29));
            }
        orlanda::WriteVideoRows(picture.data(), nullptr, 0, 0, kFrameWidth, kFrameHeight, orlanda::kTiffRgb);
        std::vector<uint8_t> held(picture.size());
        orlanda::ReadVideoRows(held.data(), 0, 0, kFrameWidth, kFrameHeight, orlanda::kTiffRgb, nullptr);
        return held;
    }();
    return rgb;
}

} // namespace bench

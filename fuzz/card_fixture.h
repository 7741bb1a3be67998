// card_fixture.h: the simulated card for the image fuzz targets: initialized once as at load, its video
// memory mapped and acquisition frozen (so that only what the target does changes it), in a folder of
// its own that is the current directory and is removed at exit; and the check that a picture written
// into video memory changed nothing outside its rectangle.
#pragma once

#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include "images/image_types.h"
#include "machine/card/card.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace pvfuzz {

inline void require(bool holds) {
    if (!holds) std::abort();
}

inline void start_card(int variant) {
    static bool started = false;
    if (started) return;
    started = true;
    char name[] = "/tmp/pvfuzz-card-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) std::abort();
    static const std::string made = name; // made before the handler is set, so it outlives it
    std::atexit([] { std::filesystem::remove_all(made); });
    setenv("PARVELA_DISPLAY", "headless", 1);
    setenv("PARVELA_DRIVE_C", name, 1);
    setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    machine::reset();
    machine::use_manual_clock(true);
    machine::set_vga_mode(640, 480, false);
    machine::card::install(0x2AD6, variant, 1);
    orlanda::state() = orlanda::State{};
    require(orlanda::ORL_INITIALIZE() == 1);
    require(orlanda::map_video_memory());
    orlanda::ORL_FREEZEVIDEO();
}

constexpr int kLineBytes = orlanda::kVideoWidth * 2;

// Every line of video memory, one after another.
inline void copy_memory(std::vector<uint8_t>& to) {
    to.resize(static_cast<size_t>(kLineBytes) * orlanda::kVideoHeight);
    for (int y = 0; y < orlanda::kVideoHeight; ++y)
        std::memcpy(&to[static_cast<size_t>(y) * kLineBytes], orlanda::video_pixel_address(0, y), kLineBytes);
}

// Only columns [x, x + width) of rows [y, y + height) differ between the two copies of video memory.
inline void require_unchanged_outside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                      int x, int y, int width, int height) {
    const size_t first = static_cast<size_t>(std::clamp(x, 0, orlanda::kVideoWidth)) * 2;
    const size_t end = static_cast<size_t>(std::clamp(x + width, 0, orlanda::kVideoWidth)) * 2;
    for (int row = 0; row < orlanda::kVideoHeight; ++row) {
        const uint8_t* b = &before[static_cast<size_t>(row) * kLineBytes];
        const uint8_t* a = &after[static_cast<size_t>(row) * kLineBytes];
        if (row < y || row >= y + height) {
            require(std::memcmp(b, a, kLineBytes) == 0);
        } else {
            require(std::memcmp(b, a, first) == 0);
            require(std::memcmp(b + end, a + end, kLineBytes - end) == 0);
        }
    }
}

} // namespace pvfuzz

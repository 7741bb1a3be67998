// fuzz_load: any bytes as an image file for the video library's loader, one target a format: the input
// is given the format's first bytes (unless it starts with them already) so that the fuzzer works on the
// format's header and rows. The file is loaded into the simulated card's video memory at a place taken
// from the input's length (often at or past the memory's edge), on either card variant and in and out of
// half-width mode. The load answers one of its results, reads and writes nothing outside its buffers
// (the sanitizers watch), and changes no word of video memory outside the picture's rectangle.
#include "images/image_types.h"
#include "images/load.h"
#include "init.h"
#include "machine/card/card.h"
#include "machine/machine.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

#if defined(PV_LOAD_BMP)
const std::string kMagic = "BM";
#elif defined(PV_LOAD_TGA)
const std::string kMagic = ""; // anything the other formats do not claim
#elif defined(PV_LOAD_TIFF)
const std::string kMagic("II*\0", 4);
#elif defined(PV_LOAD_PCX)
const std::string kMagic = "\x0a\x05";
#elif defined(PV_LOAD_GIF)
const std::string kMagic = "GIF87a";
#elif defined(PV_LOAD_YUV12C)
const std::string kMagic = "YUV12C";
#else
#error "which format: PV_LOAD_BMP, _TGA, _TIFF, _PCX, _GIF or _YUV12C"
#endif

constexpr int kLineBytes = orlanda::kVideoWidth * 2;

void require(bool holds) {
    if (!holds) std::abort();
}

// The card initialized as at load, video memory mapped and acquisition frozen, in a folder of its own.
void set_up_card() {
    char name[] = "/tmp/pvfuzz-load-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) std::abort();
    static const std::string made = name;
    std::atexit([] { std::filesystem::remove_all(made); });
    setenv("PARVELA_DISPLAY", "headless", 1);
    setenv("PARVELA_DRIVE_C", name, 1);
    setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    machine::reset();
    machine::use_manual_clock(true);
    machine::set_vga_mode(640, 480, false);
    machine::card::install(0x2AD6, 1, 1);
    orlanda::state() = orlanda::State{};
    require(orlanda::ORL_INITIALIZE() == 1);
    require(orlanda::map_video_memory());
    orlanda::ORL_FREEZEVIDEO();
}

void copy_memory(std::vector<uint8_t>& to) {
    to.resize(static_cast<size_t>(kLineBytes) * orlanda::kVideoHeight);
    for (int y = 0; y < orlanda::kVideoHeight; ++y)
        std::memcpy(&to[static_cast<size_t>(y) * kLineBytes], orlanda::video_pixel_address(0, y), kLineBytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_card();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = input.compare(0, kMagic.size(), kMagic) == 0 ? input : kMagic + input;
    FILE* out = std::fopen("INPUT", "wb");
    require(out != nullptr);
    require(std::fwrite(file.data(), 1, file.size(), out) == file.size());
    require(std::fclose(out) == 0);

    orlanda::State& s = orlanda::state();
    s.CardVariant = static_cast<uint16_t>(size & 1);
    s.HalfWidthMode = static_cast<uint8_t>(size >> 1 & 1);
    const int x = static_cast<int>(size * 37 % 1100), y = static_cast<int>(size * 13 % 560);
    static std::vector<uint8_t> before, after; // kept: a megabyte each, every run
    copy_memory(before);
    s.LastImageWidth = s.LastImageHeight = 0;

    const int16_t result =
        orlanda::ORL_LOADIMAGERECT("INPUT", static_cast<int16_t>(x), static_cast<int16_t>(y));
    require(result >= orlanda::kLoadUnsupported && result <= orlanda::kLoaded);
    require(result != orlanda::kLoadCannotOpen && result != orlanda::kLoadNoMemory);

    copy_memory(after);
    const int left = (x + 3) & ~3, width = s.LastImageWidth, height = s.LastImageHeight;
    // Columns [left, left + width) of rows [y, y + height) may change; nothing else.
    const size_t first = static_cast<size_t>(std::clamp(left, 0, orlanda::kVideoWidth)) * 2;
    const size_t end = static_cast<size_t>(std::clamp(left + width, 0, orlanda::kVideoWidth)) * 2;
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
    s.PictureShown = 0;
    return 0;
}

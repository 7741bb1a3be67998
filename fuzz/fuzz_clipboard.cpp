// fuzz_clipboard: any bytes as the clipboard's DIB for the video library's clipboard load. The bytes are
// the whole global block (so the block's size is the input's), written into the simulated card's video
// memory at a place taken from the input's length (often at or past the memory's edge), on either card
// variant and in and out of half-width mode. The load answers 1, 0 or -4, reads nothing outside the block
// (the sanitizers watch), leaves the clipboard closed, changes nothing unless it answers 1, and then no
// word of video memory outside the picture's rectangle.
#include "images/clipboard.h"
#include "images/image_types.h"
#include "init.h"
#include "machine/card/card.h"
#include "machine/machine.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLineBytes = orlanda::kVideoWidth * 2;

void require(bool holds) {
    if (!holds) std::abort();
}

// The card initialized as at load, video memory mapped and acquisition frozen, in a folder of its own.
void set_up_card() {
    char name[] = "/tmp/pvfuzz-clip-XXXXXX";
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

void put_on_clipboard(const uint8_t* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(size));
    require(block != nullptr);
    if (size) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    require(OpenClipboard(nullptr));
    EmptyClipboard();
    require(SetClipboardData(CF_DIB, block) != nullptr);
    CloseClipboard();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_card();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put_on_clipboard(data, size);
    orlanda::State& s = orlanda::state();
    s.CardVariant = static_cast<uint16_t>(size & 1);
    s.HalfWidthMode = static_cast<uint8_t>(size >> 1 & 1);
    const int x = static_cast<int>(size * 37 % 1100) - 40, y = static_cast<int>(size * 13 % 560) - 20;
    std::vector<uint8_t> before, after;
    copy_memory(before);
    s.LastImageWidth = s.LastImageHeight = 0;

    const int16_t result =
        orlanda::ORL_LOADCLIPBOARDFORMAT(nullptr, static_cast<int16_t>(x), static_cast<int16_t>(y));
    require(result == 1 || result == 0 || result == orlanda::kClipUnsupported);
    require(OpenClipboard(nullptr)); // the load closed it again
    CloseClipboard();

    copy_memory(after);
    const int width = result == 1 ? s.LastImageWidth : 0, height = result == 1 ? s.LastImageHeight : 0;
    // Columns [x, x + width) of rows [y, y + height) may change; nothing else.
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
    s.PictureShown = 0;
    return 0;
}

// fuzz_clipboard: any bytes as the clipboard's DIB for the video library's clipboard load. The bytes are
// the whole global block (so the block's size is the input's), written into the simulated card's video
// memory at a place taken from the input's length (often at or past the memory's edge), on either card
// variant and in and out of half-width mode. The load answers 1, 0 or -4, reads nothing outside the block
// (the sanitizers watch), leaves the clipboard closed, changes nothing unless it answers 1, and then no
// word of video memory outside the picture's rectangle.
#include "card_fixture.h"
#include "images/clipboard.h"
#include "images/image_types.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void put_on_clipboard(const uint8_t* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(size));
    pvfuzz::require(block != nullptr);
    if (size) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    pvfuzz::require(OpenClipboard(nullptr));
    EmptyClipboard();
    pvfuzz::require(SetClipboardData(CF_DIB, block) != nullptr);
    CloseClipboard();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pvfuzz::start_card(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put_on_clipboard(data, size);
    orlanda::State& s = orlanda::state();
    s.CardVariant = static_cast<uint16_t>(size & 1);
    s.HalfWidthMode = static_cast<uint8_t>(size >> 1 & 1);
    const int x = static_cast<int>(size * 37 % 1100) - 40, y = static_cast<int>(size * 13 % 560) - 20;
    std::vector<uint8_t> before, after;
    pvfuzz::copy_memory(before);
    s.LastImageWidth = s.LastImageHeight = 0;

    const int16_t result =
        orlanda::ORL_LOADCLIPBOARDFORMAT(nullptr, static_cast<int16_t>(x), static_cast<int16_t>(y));
    pvfuzz::require(result == 1 || result == 0 || result == orlanda::kClipUnsupported);
    pvfuzz::require(OpenClipboard(nullptr)); // the load closed it again
    CloseClipboard();

    pvfuzz::copy_memory(after);
    const int width = result == 1 ? s.LastImageWidth : 0, height = result == 1 ? s.LastImageHeight : 0;
    pvfuzz::require_unchanged_outside(before, after, x, y, width, height);
    s.PictureShown = 0;
    return 0;
}

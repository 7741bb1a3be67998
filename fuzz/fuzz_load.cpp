// fuzz_load: any bytes as an image file for the video library's loader, one target a format: the input
// is given the format's first bytes (unless it starts with them already) so that the fuzzer works on the
// format's header and rows. The file is loaded into the simulated card's video memory at a place taken
// from the input's length (often at or past the memory's edge), on either card variant and in and out of
// half-width mode. The load answers one of its results, reads and writes nothing outside its buffers
// (the sanitizers watch), and changes no word of video memory outside the picture's rectangle.
#include "card_fixture.h"
#include "images/image_types.h"
#include "images/load.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pvfuzz::start_card(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = input.compare(0, kMagic.size(), kMagic) == 0 ? input : kMagic + input;
    FILE* out = std::fopen("INPUT", "wb");
    pvfuzz::require(out != nullptr);
    pvfuzz::require(std::fwrite(file.data(), 1, file.size(), out) == file.size());
    pvfuzz::require(std::fclose(out) == 0);

    orlanda::State& s = orlanda::state();
    s.CardVariant = static_cast<uint16_t>(size & 1);
    s.HalfWidthMode = static_cast<uint8_t>(size >> 1 & 1);
    const int x = static_cast<int>(size * 37 % 1100), y = static_cast<int>(size * 13 % 560);
    static std::vector<uint8_t> before, after; // kept: a megabyte each, every run
    pvfuzz::copy_memory(before);
    s.LastImageWidth = s.LastImageHeight = 0;

    const int16_t result =
        orlanda::ORL_LOADIMAGERECT("INPUT", static_cast<int16_t>(x), static_cast<int16_t>(y));
    pvfuzz::require(result >= orlanda::kLoadUnsupported && result <= orlanda::kLoaded);
    pvfuzz::require(result != orlanda::kLoadCannotOpen && result != orlanda::kLoadNoMemory);

    pvfuzz::copy_memory(after);
    const int left = (x + 3) & ~3;
    pvfuzz::require_unchanged_outside(before, after, left, y, s.LastImageWidth, s.LastImageHeight);
    s.PictureShown = 0;
    return 0;
}

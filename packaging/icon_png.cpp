// icon_png.cpp: the program's icon as a PNG for the desktop's icon theme. Reads the 32 x 32 XPM icon the
// program itself carries and writes it enlarged by a whole factor, each pixel becoming a square block
// (nearest neighbour, so the hand-drawn pixels stay crisp), transparent where the icon says None.
//
//   pv_icon_png ICON.xpm FACTOR OUT.png   (FACTOR 1 to 8: 1 gives 32 x 32, 2 gives 64 x 64, 4 gives 128)
#include "xpm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr int kIconSize = 32; // what read_xpm_icon gives
constexpr int kMaxFactor = 8;

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pv_icon_png ICON.xpm FACTOR OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const long factor = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || factor < 1 || factor > kMaxFactor) {
        std::fprintf(stderr, "pv_icon_png: the factor must be a whole number from 1 to %d\n", kMaxFactor);
        return 2;
    }
    std::vector<uint32_t> argb;
    std::string why;
    if (!rc::read_xpm_icon(argv[1], argb, why)) {
        std::fprintf(stderr, "pv_icon_png: %s: %s\n", argv[1], why.c_str());
        return 1;
    }

    const int size = kIconSize * static_cast<int>(factor);
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y / factor) * kIconSize + x / factor];
            uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = static_cast<uint8_t>(p >> 24);
        }
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[3], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "pv_icon_png: %s: %s\n", argv[3], image.message);
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}

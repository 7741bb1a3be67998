// dib_png.cpp: packed DIBs to and from PNG (through libpng's simplified interface, in memory) and BMP files.
#include "win/dib_png.h"

#include "win/dib.h"

#include <cstring>
#include <png.h>

namespace win {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kRgb = 3; // bytes of a 24-bit pixel
const png_color kWhite{255, 255, 255};

void write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool within_cap(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDibSide && height <= kMaxDibSide &&
           width * height <= kMaxConvertedPixels;
}

} // namespace

// libpng's simplified interface keeps its error jumps inside libpng: no jump crosses a frame of ours.
bool png_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& png_out) noexcept {
    png_out.clear();
    try {
        DibReader reader(dib, size);
        if (!reader.ok() || !within_cap(reader.width(), reader.height())) return false;
        const size_t width = static_cast<size_t>(reader.width()),
                     height = static_cast<size_t>(reader.height());
        std::vector<uint8_t> rgb(width * height * kRgb); // top-down, red green blue
        for (size_t y = 0; y < height; ++y) {
            const uint32_t* pixels = reader.row(static_cast<int>(y));
            if (!pixels) return false; // a whole DIB gives every row; this only guards the reading
            uint8_t* out = rgb.data() + y * width * kRgb;
            for (size_t x = 0; x < width; ++x, out += kRgb) {
                out[0] = static_cast<uint8_t>(pixels[x] >> 16);
                out[1] = static_cast<uint8_t>(pixels[x] >> 8);
                out[2] = static_cast<uint8_t>(pixels[x]);
            }
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(image);
        png_out.assign(bytes, 0);
        if (!png_image_write_to_memory(&image, png_out.data(), &bytes, 0, rgb.data(), 0, nullptr)) {
            png_image_free(&image);
            png_out.clear();
            return false;
        }
        png_out.resize(bytes);
        return true;
    } catch (const std::exception&) { // no memory for the copies
        png_out.clear();
        return false;
    }
}

bool dib_of_png(const uint8_t* data, size_t size, std::vector<uint8_t>& dib) noexcept {
    dib.clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    try {
        if (!png_image_begin_read_from_memory(&image, data, size)) return false;
        // The declared size is checked before any memory for the picture is asked for.
        if (!within_cap(image.width, image.height)) {
            png_image_free(&image);
            return false;
        }
        image.format = PNG_FORMAT_BGR; // the order of a DIB's bytes
        // 16-bit samples are sRGB like the 8-bit ones (without it libpng takes them as linear light and
        // every 16-bit picture comes in too bright).
        image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
        const uint32_t width = image.width, height = image.height;
        const size_t stride = (size_t{width} * kRgb + 3) / 4 * 4;
        dib.assign(kInfoHeaderSize + stride * height, 0);
        BITMAPINFOHEADER h{kInfoHeaderSize,
                           static_cast<LONG>(width),
                           static_cast<LONG>(height),
                           1,
                           24,
                           BI_RGB,
                           static_cast<DWORD>(stride * height),
                           0,
                           0,
                           0,
                           0};
        std::memcpy(dib.data(), &h, sizeof h);
        // A negative stride fills the rows bottom-up, as the DIB keeps them.
        if (!png_image_finish_read(&image, &kWhite, dib.data() + kInfoHeaderSize,
                                   -static_cast<png_int_32>(stride), nullptr)) {
            png_image_free(&image);
            dib.clear();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        png_image_free(&image);
        dib.clear();
        return false;
    }
}

bool bmp_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& bmp) noexcept {
    bmp.clear();
    DibLayout layout;
    if (check_dib(dib, size, layout) != DibFault::none || size > UINT32_MAX - kFileHeader) return false;
    try {
        bmp.assign(kFileHeader + size, 0);
    } catch (const std::exception&) {
        return false;
    }
    bmp[0] = 'B';
    bmp[1] = 'M';
    write32(&bmp[2], static_cast<uint32_t>(kFileHeader + size));
    write32(&bmp[10], static_cast<uint32_t>(kFileHeader + layout.bits_at));
    std::memcpy(bmp.data() + kFileHeader, dib, size);
    return true;
}

bool dib_of_bmp(const uint8_t* bmp, size_t size, std::vector<uint8_t>& dib) noexcept {
    dib.clear();
    if (size <= kFileHeader || bmp[0] != 'B' || bmp[1] != 'M') return false;
    DibLayout layout;
    if (check_dib(bmp + kFileHeader, size - kFileHeader, layout) != DibFault::none) return false;
    try {
        dib.assign(bmp + kFileHeader, bmp + size);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace win

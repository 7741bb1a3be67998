// dib_png.cpp: packed DIBs to and from PNG (through libpng, in memory) and BMP files.
#include "win/dib_png.h"

#include "win/dib.h"

#include <cstring>
#include <png.h>

namespace win {

namespace {

constexpr size_t kInfoHeader = 40;
constexpr size_t kFileHeader = 14;

// Where the rows start: after the header and its colour table.
size_t bits_offset(const uint8_t* dib, size_t size) {
    if (size < 12) return 0;
    uint32_t header;
    std::memcpy(&header, dib, 4);
    if (header == 12) { // core header: three-byte colours
        uint16_t bpp;
        std::memcpy(&bpp, dib + 10, 2);
        return 12 + (bpp <= 8 ? (size_t{1} << bpp) * 3 : 0);
    }
    if (header < kInfoHeader || size < kInfoHeader) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    size_t colours = h.biClrUsed ? h.biClrUsed : h.biBitCount <= 8 ? (size_t{1} << h.biBitCount) : 0;
    return header + colours * 4;
}

struct Reader {
    const uint8_t* data;
    size_t size, at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->at + n > r->size) png_error(png, "the PNG data ends early");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

void write_to_memory(png_structp png, png_bytep in, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + n);
}

void flush_nothing(png_structp) {}

// libpng reports errors by jumping back here; the frames between hold nothing that needs destroying.
bool encode(png_structp png, png_infop info, DibReader& dib, std::vector<uint8_t>& out,
            std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, write_to_memory, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(dib.width()), static_cast<png_uint_32>(dib.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < dib.height(); ++y) {
        const uint32_t* pixels = dib.row(y);
        for (int x = 0; x < dib.width(); ++x) {
            const uint32_t p = pixels ? pixels[x] : 0;
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

bool decode(png_structp png, png_infop info, Reader& reader, std::vector<uint8_t>& dib) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_color_16 white{0, 255, 255, 255, 255};
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 3) return false;
    std::vector<png_byte> pixels(static_cast<size_t>(width) * height * 3);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width * 3;
    png_read_image(png, rows.data());
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    dib.assign(kInfoHeader + stride * height, 0);
    BITMAPINFOHEADER h{40,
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
    for (png_uint_32 y = 0; y < height; ++y) { // bottom-up, blue green red
        uint8_t* out = dib.data() + kInfoHeader + static_cast<size_t>(height - 1 - y) * stride;
        const png_byte* in = rows[y];
        for (png_uint_32 x = 0; x < width; ++x) {
            out[x * 3] = in[x * 3 + 2];
            out[x * 3 + 1] = in[x * 3 + 1];
            out[x * 3 + 2] = in[x * 3];
        }
    }
    return true;
}

} // namespace

bool png_of_dib(const uint8_t* dib, size_t size, std::vector<uint8_t>& png_out) {
    const size_t offset = bits_offset(dib, size);
    if (!offset || offset >= size) return false;
    DibReader reader(reinterpret_cast<const BITMAPINFO*>(dib), dib + offset, 0, 0x7FFFFFFF);
    if (!reader.ok()) return false;
    // The rows must all be there.
    uint16_t bpp;
    std::memcpy(&bpp, dib + (dib[0] == 12 ? 10 : 14), 2);
    const size_t stride = (static_cast<size_t>(reader.width()) * bpp + 31) / 32 * 4;
    if (size - offset < stride * static_cast<size_t>(reader.height())) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(reader.width()) * 3);
    png_out.clear();
    const bool ok = png && info && encode(png, info, reader, png_out, row);
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool dib_of_png(const uint8_t* data, size_t size, std::vector<uint8_t>& dib) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Reader reader{data, size, 0};
    const bool ok = png && info && decode(png, info, reader, dib);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

std::vector<uint8_t> bmp_of_dib(const uint8_t* dib, size_t size) {
    std::vector<uint8_t> bmp(kFileHeader + size);
    const uint32_t total = static_cast<uint32_t>(kFileHeader + size);
    const uint32_t bits = static_cast<uint32_t>(kFileHeader + bits_offset(dib, size));
    bmp[0] = 'B';
    bmp[1] = 'M';
    std::memcpy(&bmp[2], &total, 4);
    std::memcpy(&bmp[10], &bits, 4);
    if (size) std::memcpy(bmp.data() + kFileHeader, dib, size);
    return bmp;
}

bool dib_of_bmp(const uint8_t* bmp, size_t size, std::vector<uint8_t>& dib) {
    if (size <= kFileHeader + 12 || bmp[0] != 'B' || bmp[1] != 'M') return false;
    dib.assign(bmp + kFileHeader, bmp + size);
    return true;
}

} // namespace win

// picture_convert.cpp: contact pictures to and from the forms vCards carry; see picture_convert.h.
#include "picture_convert.h"

#include "win/dib_check.h"
#include "win/dib_png.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <jpeglib.h>
#include <new>

namespace pvdb {

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t kBmpSignature[] = {'B', 'M'};
constexpr size_t kRgb = 3;          // bytes of a 24-bit pixel
constexpr uint16_t kDepth24 = 24;   // bits of a 24-bit pixel
constexpr size_t kRowAlignment = 4; // DIB rows are padded to whole 32-bit words

template <size_t N>
bool starts_with(std::string_view bytes, const uint8_t (&signature)[N]) {
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- JPEG

// libjpeg reports a fault by calling error_exit, which must not return: it jumps back to the decoder's
// start, from where nothing of ours but plain data lies between.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpeg_fault(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {} // warnings of a damaged but readable file: nothing to print

// The decoding once the header is read: the picture as a packed 24-bit bottom-up DIB.
bool decode_jpeg_rows(jpeg_decompress_struct& info, std::vector<uint8_t>& dib) {
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return false;
    info.out_color_space = JCS_EXT_BGR; // a DIB's byte order
    jpeg_calc_output_dimensions(&info);
    const uint64_t width = info.output_width, height = info.output_height;
    if (width < 1 || height < 1 || width > static_cast<uint64_t>(win::kMaxDibSide) ||
        height > static_cast<uint64_t>(win::kMaxDibSide) || width * height > win::kMaxConvertedPixels)
        return false;
    const size_t stride = (width * kRgb + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    try {
        dib.assign(win::kInfoHeaderSize + stride * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* header = dib.data();
    put32(header, win::kInfoHeaderSize);
    put32(header + 4, static_cast<uint32_t>(width));
    put32(header + 8, static_cast<uint32_t>(height)); // positive: bottom-up
    put16(header + 12, 1);
    put16(header + 14, kDepth24);
    put32(header + 20, static_cast<uint32_t>(stride * height));
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = dib.data() + win::kInfoHeaderSize + (height - 1 - info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool dib_of_jpeg(std::string_view bytes, std::vector<uint8_t>& dib) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fault;
    errors.manager.output_message = jpeg_quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        dib.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool ok = decode_jpeg_rows(info, dib);
    jpeg_destroy_decompress(&info);
    if (!ok) dib.clear();
    return ok;
}

} // namespace

bool bmp24_of_image(std::string_view bytes, std::vector<uint8_t>& bmp, std::string& why) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<uint8_t> dib;
    bool read = false;
    if (starts_with(bytes, kPngSignature)) {
        read = win::dib_of_png(data, bytes.size(), dib); // 24 bits already
        why = "PNG that cannot be read";
    } else if (starts_with(bytes, kJpegSignature)) {
        read = dib_of_jpeg(bytes, dib);
        why = "JPEG that cannot be read";
    } else if (starts_with(bytes, kBmpSignature)) {
        std::vector<uint8_t> any_depth, png;
        read = win::dib_of_bmp(data, bytes.size(), any_depth) &&
               win::png_of_dib(any_depth.data(), any_depth.size(), png) &&
               win::dib_of_png(png.data(), png.size(), dib); // through PNG: 24 bits whatever the depth
        why = "BMP that cannot be read";
    } else {
        why = "not a PNG, JPEG or BMP image";
        return false;
    }
    if (!read || !win::bmp_of_dib(dib.data(), dib.size(), bmp)) return false;
    why.clear();
    return true;
}

bool png_of_bmp_file(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& png) {
    std::vector<uint8_t> dib;
    return win::dib_of_bmp(bmp.data(), bmp.size(), dib) && win::png_of_dib(dib.data(), dib.size(), png);
}

} // namespace pvdb

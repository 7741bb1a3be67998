// source_image.cpp: a still picture from a PNG (libpng), JPEG (libjpeg-turbo) or BMP file (read here:
// uncompressed 8, 24 and 32 bits per pixel), told apart by their first bytes. The same picture every
// frame; a file that cannot be read gives black and says why once.
#include "machine/card/source_kinds.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

namespace machine::card {

namespace {

// The largest picture read, on each side: far more than the card's 768 x 576 input, and a bound on the
// memory a crafted header can ask for before any pixel is decoded.
constexpr uint32_t kMaxSide = 16384;

bool too_large(uint32_t width, uint32_t height, std::string& error) {
    if (width <= kMaxSide && height <= kMaxSide) return false;
    error = "the picture is larger than 16384 pixels on a side";
    return true;
}

bool read_png(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgb, int& width, int& height,
              std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        error = image.message;
        return false;
    }
    if (too_large(image.width, image.height, error)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

bool read_jpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgb, int& width, int& height,
               std::string& error) {
    jpeg_decompress_struct info{};
    JpegError e{};
    info.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = jpeg_fail;
    if (setjmp(e.jump)) {
        error = e.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    if (too_large(info.image_width, info.image_height, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            rgb.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

uint32_t le(const std::vector<uint8_t>& f, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + static_cast<size_t>(i)];
    return v;
}

bool read_bmp(const std::vector<uint8_t>& f, std::vector<uint8_t>& rgb, int& width, int& height,
              std::string& error) {
    constexpr size_t kFileHeader = 14, kInfoHeader = 40;
    if (f.size() < kFileHeader + kInfoHeader || le(f, 14, 4) < kInfoHeader) {
        error = "not a BMP file with an information header";
        return false;
    }
    const size_t bits_at = le(f, 10, 4);
    width = static_cast<int32_t>(le(f, 18, 4));
    const auto signed_height = static_cast<int32_t>(le(f, 22, 4));
    const uint32_t bits = le(f, 28, 2), compression = le(f, 30, 4);
    height = signed_height < 0 ? static_cast<int>(-static_cast<int64_t>(std::max(signed_height, -INT32_MAX)))
                               : signed_height;
    if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSide) || height > static_cast<int>(kMaxSide) ||
        compression != 0 ||
        (bits != 8 && bits != 24 && bits != 32)) {
        error = "only uncompressed BMP files of 8, 24 or 32 bits are read";
        return false;
    }
    const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
    const size_t palette_at = kFileHeader + le(f, 14, 4);
    if (bits_at + stride * static_cast<size_t>(height) > f.size() ||
        (bits == 8 && palette_at + 1024 > f.size())) {
        error = "the BMP file is shorter than its pixels";
        return false;
    }
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        const size_t line = bits_at + stride * static_cast<size_t>(signed_height < 0 ? y : height - 1 - y);
        uint8_t* to = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x, to += 3) {
            const uint8_t* from = bits == 8 ? &f[palette_at + 4 * size_t{f[line + static_cast<size_t>(x)]}]
                                            : &f[line + static_cast<size_t>(x) * bits / 8];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

class ImageSource final : public FrameSource {
  public:
    explicit ImageSource(const std::string& path) {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        std::string error;
        if (read_image_file(path, rgb, width, height, error))
            scale_to_input(rgb.data(), width, height, static_cast<size_t>(width) * 3, frame_);
        else
            std::fprintf(stderr, "card: cannot show %s: %s\n", path.c_str(), error.c_str());
    }
    const Frame& frame(uint64_t) override { return frame_; }

  private:
    Frame frame_;
};

} // namespace

bool read_image_file(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
                     std::string& error) {
    std::error_code why;
    if (!std::filesystem::is_regular_file(path, why)) { // a folder opens as a stream and fails when read
        error = "not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    std::vector<uint8_t> file;
    try {
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        error = std::string("cannot read the file: ") + e.what();
        return false;
    }
    if (file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0)
        return read_png(file, rgb, width, height, error);
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
        return read_jpeg(file, rgb, width, height, error);
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        return read_bmp(file, rgb, width, height, error);
    error = "not a PNG, JPEG or BMP file";
    return false;
}

std::unique_ptr<FrameSource> make_image_source(const std::string& path) {
    return std::make_unique<ImageSource>(path);
}

} // namespace machine::card

// save.cpp: ORL_SAVEIMAGERECT. Rows are read from video memory in the pixel form of the file (pixels.h)
// and written as they come. The computed-palette types read the rows as 15-bit colours instead, count
// them in a histogram and keep them in ORLANDA.RAW (current directory); once every row is read the median
// cut gives the palette (median_cut.h), and a second pass writes the file's rows from ORLANDA.RAW as
// palette indices.
//
// The grey type can also go to the caller's memory as a DIB (header, rows or both), and the clipboard
// builds its BMP through save_bmp_rect().
//
// The file is made under a temporary name beside its target and renamed over it only when whole: the
// program saves every contact's photograph this way, and a half-written file under that name would
// destroy the photograph it replaces.
#include "save.h"

#include "coders.h"
#include "dos/atomic_file.h"
#include "dos/dos_file.h"
#include "dos/dos_path.h"
#include "image_types.h"
#include "median_cut.h"
#include "pixels.h"
#include "registers.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace orlanda {

namespace {

constexpr int kRowBytes = kVideoWidth * 4;           // a row of the widest form, 4 bytes a pixel
constexpr int kCodedRowBytes = 2 * kVideoWidth + 16; // a PCX- or LZW-coded row at its largest
constexpr const char* kRawFile = "ORLANDA.RAW";
constexpr const char* kPaletteFile = "ORLANDA.PAL";

bool g_fail_memory = false;

// ---- Headers, laid out little-endian at the offsets their formats fix

class Header {
  public:
    explicit Header(size_t size) : bytes_(size, 0) {}
    void u8(size_t at, uint32_t v) { bytes_[at] = static_cast<uint8_t>(v); }
    void u16(size_t at, uint32_t v) {
        u8(at, v);
        u8(at + 1, v >> 8);
    }
    void u32(size_t at, uint32_t v) {
        u16(at, v);
        u16(at + 2, v >> 16);
    }
    void text(size_t at, const char* s) { std::memcpy(&bytes_[at], s, std::strlen(s)); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

// BMP file header (14 bytes) and information header (40), then `palette_entries` 4-byte entries:
//    0 "BM"   2 file size   6 two reserved zeros   10 offset of the pixels
//   14 header size 40   18 width   22 height (positive: rows bottom-up)   26 planes 1   28 bits a pixel
//   30 compression 0   34 image size   38/42 resolution 0   46 colours used   50 colours important 0
constexpr size_t kBmpFileHeader = 14;
constexpr size_t kBmpHeaders = 54;
Header bmp_headers(int width, int height, int bits, uint32_t palette_entries) {
    const uint32_t image = static_cast<uint32_t>(height) * static_cast<uint32_t>(width * bits / 8);
    const uint32_t offset = kBmpHeaders + 4 * palette_entries;
    Header h(kBmpHeaders);
    h.text(0, "BM");
    h.u32(2, image + offset);
    h.u32(10, offset);
    h.u32(14, 40);
    h.u32(18, static_cast<uint32_t>(width));
    h.u32(22, static_cast<uint32_t>(height));
    h.u16(26, 1);
    h.u16(28, static_cast<uint32_t>(bits));
    h.u32(34, image);
    h.u32(46, bits == 24 ? 0 : palette_entries);
    return h;
}

// TGA, 18 bytes: 0 identification length 0, 1 colour-map type 0, 2 image type 2 (true colour), 3..7
// colour-map fields 0, 8/10 origin 0, 12 width, 14 height, 16 bits a pixel, 17 descriptor 0x20
// (first row at the top).
Header tga_header(int width, int height, int bits) {
    Header h(18);
    h.u8(2, 2);
    h.u16(12, static_cast<uint32_t>(width));
    h.u16(14, static_cast<uint32_t>(height));
    h.u8(16, static_cast<uint32_t>(bits));
    h.u8(17, 0x20);
    return h;
}

// YUV12C, 16 bytes: "YUV12C", then the words 0, 0, 0, width, height.
Header yuv12c_header(int width, int height) {
    Header h(16);
    h.text(0, "YUV12C");
    h.u16(12, static_cast<uint32_t>(width));
    h.u16(14, static_cast<uint32_t>(height));
    return h;
}

// PCX, 128 bytes: 0 manufacturer 10, 1 version 5, 2 encoding 1, 3 bits a pixel 8, 4/6 xmin/ymin 0,
// 8/10 xmax/ymax, 12/14 resolution = the display's size, 16 a 48-byte colour map of zeros, 64 reserved,
// 65 planes 1, 66 bytes a line, 68 palette information 0, then zeros.
Header pcx_header(int width, int height) {
    const ModeRecord& mode = state().CurrentMode;
    Header h(128);
    h.u8(0, 10);
    h.u8(1, 5);
    h.u8(2, 1);
    h.u8(3, 8);
    h.u16(8, static_cast<uint32_t>(width - 1));
    h.u16(10, static_cast<uint32_t>(height - 1));
    h.u16(12, mode.DisplayWidth);
    h.u16(14, mode.DisplayHeight);
    h.u8(65, 1);
    h.u16(66, static_cast<uint32_t>(width));
    return h;
}

// GIF87a screen descriptor, 13 bytes: "GIF87a", 6 width, 8 height, 10 flags 0x87 (a global table of 256
// entries), 11 background 0, 12 aspect 0.
Header gif_header(int width, int height) {
    Header h(13);
    h.text(0, "GIF87a");
    h.u16(6, static_cast<uint32_t>(width));
    h.u16(8, static_cast<uint32_t>(height));
    h.u8(10, 0x87);
    return h;
}

// GIF image descriptor, 10 bytes: ",", 1/3 left and top 0, 5 width, 7 height, 9 flags 0; then the LZW
// minimum code size.
Header gif_image_descriptor(int width, int height) {
    Header h(11);
    h.text(0, ",");
    h.u16(5, static_cast<uint32_t>(width));
    h.u16(7, static_cast<uint32_t>(height));
    h.u8(10, kLzwMinimumCodeSize);
    return h;
}

// TIFF, little-endian: "II", 42, the directory at 8; the directory's entry count, its 12-byte entries
// (tag, type, count, value or offset) and a zero next-directory offset. RGB's three BitsPerSample words
// follow at 182 and its pixels at 188; the palette's colour map (1536 bytes) at 182 and its pixels at
// 1718; grey pixels at 170. The resolutions are rationals placed after the pixels (at an even offset).
enum TiffType : uint16_t { kTiffShort = 3, kTiffLong = 4, kTiffRational = 5 };
constexpr size_t kTiffDirectory = 8;
constexpr size_t kTiffEntry = 12;
constexpr uint32_t kTiffRgbBits = 182;        // RGB: the three BitsPerSample words
constexpr uint32_t kTiffColourMap = 182;      // palette: 3 x 256 words
constexpr uint32_t kTiffRgbPixels = 188;      // 182 + 6
constexpr uint32_t kTiffPalettePixels = 1718; // 182 + 1536
constexpr uint32_t kTiffGreyPixels = 170;

uint32_t tiff_pixels_offset(uint16_t type) {
    return type == kTiffRgb ? kTiffRgbPixels : type == kTiffPalette ? kTiffPalettePixels : kTiffGreyPixels;
}

uint32_t tiff_pixel_bytes(uint16_t type, int width, int height) {
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * (type == kTiffRgb ? 3u : 1u);
}

// Where the two resolution rationals go: after the pixels, on a word boundary.
uint32_t tiff_resolution_offset(uint16_t type, int width, int height) {
    const uint32_t end = tiff_pixels_offset(type) + tiff_pixel_bytes(type, width, height);
    return end + (end & 1);
}

// The header and directory up to the pixels (RGB: with its BitsPerSample words; palette: the colour map
// comes in the second pass). Entries in ascending tag order, as TIFF readers require.
Header tiff_header(uint16_t type, int width, int height) {
    const bool rgb = type == kTiffRgb, palette = type == kTiffPalette;
    const uint32_t rationals = tiff_resolution_offset(type, width, height);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<Entry> entries = {
        {254, kTiffLong, 1, 0},                                    // NewSubfileType
        {256, kTiffShort, 1, static_cast<uint32_t>(width)},        // ImageWidth
        {257, kTiffShort, 1, static_cast<uint32_t>(height)},       // ImageLength
        {258, kTiffShort, rgb ? 3u : 1u, rgb ? kTiffRgbBits : 8u}, // BitsPerSample
        {259, kTiffShort, 1, 1},                                   // Compression: none
        {262, kTiffShort, 1,
         rgb       ? 2u
         : palette ? 3u
                   : 1u},                                           // PhotometricInterpretation
        {273, kTiffLong, 1, tiff_pixels_offset(type)},              // StripOffsets
        {277, kTiffShort, 1, rgb ? 3u : 1u},                        // SamplesPerPixel
        {278, kTiffLong, 1, static_cast<uint32_t>(height)},         // RowsPerStrip: one strip
        {279, kTiffLong, 1, tiff_pixel_bytes(type, width, height)}, // StripByteCounts
        {282, kTiffRational, 1, rationals},                         // XResolution
        {283, kTiffRational, 1, rationals + 8},                     // YResolution
        {296, kTiffShort, 1, 1},                                    // ResolutionUnit: none
    };
    if (rgb) entries.push_back({284, kTiffShort, 1, 1});                    // PlanarConfiguration: contiguous
    if (palette) entries.push_back({320, kTiffShort, 768, kTiffColourMap}); // ColorMap
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    const size_t directory_end = kTiffDirectory + 2 + entries.size() * kTiffEntry + 4;
    Header h(rgb ? kTiffRgbPixels : directory_end);
    h.text(0, "II");
    h.u16(2, 42);
    h.u32(4, kTiffDirectory);
    h.u16(kTiffDirectory, static_cast<uint32_t>(entries.size()));
    size_t at = kTiffDirectory + 2;
    for (const Entry& e : entries) {
        h.u16(at, e.tag);
        h.u16(at + 2, e.type);
        h.u32(at + 4, e.count);
        h.u32(at + 8, e.value); // a SHORT sits in the field's first two bytes
        at += kTiffEntry;
    }
    if (rgb)
        for (int i = 0; i < 3; ++i) h.u16(kTiffRgbBits + 2 * i, 8);
    return h;
}

// The two resolutions after the pixels: square pixels, 1/1 each (the unit is none).
Header tiff_resolutions(uint16_t type, int width, int height) {
    const uint32_t end = tiff_pixels_offset(type) + tiff_pixel_bytes(type, width, height);
    Header h((end & 1) + 16);
    const size_t at = end & 1;
    for (int i = 0; i < 2; ++i) {
        h.u32(at + 8 * i, 1);
        h.u32(at + 8 * i + 4, 1);
    }
    return h;
}

// ---- Fixed palettes

// The 128-level grey palette of BMP files: entry i = (2i, 2i, 2i, 0), blue first.
Header grey_palette_bgr0() {
    Header h(128 * 4);
    for (uint32_t i = 0; i < 128; ++i)
        for (int c = 0; c < 3; ++c) h.u8(4 * i + c, 2 * i);
    return h;
}

// The 256-entry grey palette of PCX and GIF files: red, green, blue; 0..127 grey (2i), the rest black.
Header grey_palette_rgb() {
    Header h(256 * 3);
    for (uint32_t i = 0; i < 128; ++i)
        for (int c = 0; c < 3; ++c) h.u8(3 * i + c, 2 * i);
    return h;
}

// The computed palette's n entries as red, green, blue triples, the rest of 256 zero.
Header computed_palette_rgb(int n) {
    const PaletteEntry* p = palette_table();
    Header h(256 * 3);
    for (int i = 0; i < n; ++i) {
        h.u8(3 * i, p[i].red);
        h.u8(3 * i + 1, p[i].green);
        h.u8(3 * i + 2, p[i].blue);
    }
    return h;
}

// The same as blue, green, red, 0 entries (BMP files, ORLANDA.PAL).
Header computed_palette_bgr0(int n) {
    const PaletteEntry* p = palette_table();
    Header h(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        h.u8(4 * i, p[i].blue);
        h.u8(4 * i + 1, p[i].green);
        h.u8(4 * i + 2, p[i].red);
    }
    return h;
}

// The TIFF colour map: 256 reds, 256 greens, 256 blues as 16-bit values. An 8-bit value v is v x 257,
// so that 255 is full intensity (65535) as TIFF readers take it.
Header tiff_colour_map(int n) {
    const PaletteEntry* p = palette_table();
    Header h(3 * 256 * 2);
    for (int i = 0; i < n; ++i) {
        h.u16(2 * i, p[i].red * 257u);
        h.u16(512 + 2 * i, p[i].green * 257u);
        h.u16(1024 + 2 * i, p[i].blue * 257u);
    }
    return h;
}

// ---- The output file, written through a buffer

class Output {
  public:
    explicit Output(std::unique_ptr<dos::AtomicFile> file) : file_(std::move(file)) {
        buffer_.reserve(kSize);
    }
    bool put(const void* data, size_t size) {
        if (buffer_.size() + size > kSize && !flush()) return false;
        if (size > kSize) return file_->write(static_cast<const unsigned char*>(data), size);
        const auto* bytes = static_cast<const uint8_t*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return true;
    }
    bool put(const Header& h) { return put(h.data(), h.size()); }
    bool put_byte(uint8_t b) { return put(&b, 1); }
    // Everything written out (else a short write) and the file renamed over its target (else the name
    // could not be had); 0 when both went well.
    int16_t keep() {
        if (!flush() || !file_->finish()) return kSaveShortWrite;
        return file_->commit() ? 0 : kSaveCannotCreate;
    }

  private:
    static constexpr size_t kSize = 64 * 1024;
    bool flush() {
        const bool ok = buffer_.empty() || file_->write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    std::unique_ptr<dos::AtomicFile> file_;
    std::vector<unsigned char> buffer_;
};

// ---- One save

// ORLANDA.RAW: the rows' 15-bit colours between the two passes; closed and removed when it goes.
class RawFile {
  public:
    ~RawFile() {
        close();
        if (made_) dos::remove(kRawFile);
    }
    bool create() {
        file_ = dos::fopen(kRawFile, "wb");
        made_ = file_ != nullptr;
        return made_;
    }
    bool reopen_for_reading() {
        close();
        file_ = dos::fopen(kRawFile, "rb");
        return file_ != nullptr;
    }
    bool write(const void* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }
    bool read(void* data, size_t size) { return std::fread(data, 1, size, file_) == size; }
    bool close() {
        const bool ok = !file_ || std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

  private:
    FILE* file_ = nullptr;
    bool made_ = false;
};

// Acquisition stopped while the rows are read, and started again whatever the outcome.
class Pause {
  public:
    Pause() : stopped_(!state().window.Frozen) {
        if (stopped_) VideoStop();
    }
    ~Pause() {
        if (stopped_) VideoResume();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

  private:
    bool stopped_;
};

bool bottom_up(uint16_t type) {
    return type <= kBmpGrey;
}

// Bytes a row takes in the file as read (the coded types: before coding).
size_t file_row_bytes(uint16_t type, int width) {
    return computes_palette(type) ? static_cast<size_t>(width) * 2 : read_row_bytes(type, width);
}

class Save {
  public:
    // Rows to `out`, or (grey only) to `memory`, width bytes a row, when it is given.
    Save(Output* out, uint16_t type, uint16_t options, int x, int y, int width, int height,
         uint8_t* memory = nullptr)
        : out_(out), memory_(memory), type_(type), options_(options), x_(x), y_(y), width_(width),
          height_(height) {}

    // The grey rows alone, into the caller's memory.
    int16_t rows_to_memory() { return transfer_rows() ? 1 : kSaveShortWrite; }

    int16_t run() {
        if (computes_palette(type_)) {
            histogram_.reset(g_fail_memory ? nullptr : new (std::nothrow) uint16_t[kColourCount]());
            if (!histogram_) return kSaveNoMemory;
            if (!raw_.create()) return kSaveCannotCreate;
        }
        if (!write_header()) return kSaveShortWrite;
        if (type_ == kGifPalette || type_ == kGifGrey) {
            lzw_table_.reset(g_fail_memory ? nullptr : new (std::nothrow) uint32_t[kLzwTableSlots]);
            if (!lzw_table_) return kSaveNoMemory;
            lzw_.emplace(lzw_table_.get());
        }
        if (!transfer_rows()) return kSaveShortWrite;
        int16_t result = 1;
        if (computes_palette(type_)) {
            result = second_pass();
            if (result < 0) return result;
        }
        if (!write_trailer()) return kSaveShortWrite;
        return result;
    }

  private:
    bool write_header() {
        switch (type_) {
        case kBmp24: return out_->put(bmp_headers(width_, height_, 24, 0));
        case kBmpGrey: return out_->put(bmp_headers(width_, height_, 8, 128)) && out_->put(grey_palette_bgr0());
        case kTga32: return out_->put(tga_header(width_, height_, 32));
        case kTga24: return out_->put(tga_header(width_, height_, 24));
        case kTga16: return out_->put(tga_header(width_, height_, 16));
        case kYuv12c: return out_->put(yuv12c_header(width_, height_));
        case kTiffRgb:
        case kTiffPalette:
        case kTiffGrey: return out_->put(tiff_header(type_, width_, height_));
        case kPcxPalette:
        case kPcxGrey: return out_->put(pcx_header(width_, height_));
        case kGifPalette: return out_->put(gif_header(width_, height_));
        case kGifGrey:
            return out_->put(gif_header(width_, height_)) && out_->put(grey_palette_rgb()) &&
                   out_->put(gif_image_descriptor(width_, height_));
        default: return true; // the palette BMP's headers wait for the palette
        }
    }

    // Rows are read once each and written r x s times: r = 2 when the overlay doubles the rows
    // (ExtraVerticalZoom), s = 2 when one field is replicated without scaling. The rows read are the first
    // height / r of the rectangle, in file order. An odd height with r = 2 takes one more row, the next
    // in the same order, once. The file holds exactly `height` rows: with s = 2 and an odd height the
    // last copy is left out.
    bool transfer_rows() {
        const WindowState& w = state().window;
        const int r = w.ExtraVerticalZoom ? 2 : 1;
        const int s = field_replication() && !w.ScalingOn ? 2 : 1;
        const int rows_read = height_ / r;
        const auto video_row = [&](int k) {
            const int row = bottom_up(type_) ? y_ + rows_read - k - 1 : y_ + k;
            return std::clamp(row, 0, kVideoHeight - 1); // the row before a rectangle at the top is none
        };
        int k = 0;
        for (; k < rows_read && written_ < height_; k += s)
            if (!transfer(video_row(k), std::min(r * s, height_ - written_))) return false;
        if (r == 2 && height_ % 2 == 1 && written_ < height_) return transfer(video_row(k), 1);
        return true;
    }

    bool transfer(int video_row, int copies) {
        ReadVideoRows(row_, static_cast<int16_t>(x_), static_cast<int16_t>(video_row),
                      static_cast<int16_t>(width_), 1, type_, histogram_.get());
        const size_t bytes = file_row_bytes(type_, width_);
        for (int c = 0; c < copies; ++c, ++written_) {
            if (memory_) {
                std::memcpy(memory_ + static_cast<size_t>(written_) * bytes, row_, bytes);
            } else if (computes_palette(type_)) {
                if (!raw_.write(row_, bytes)) return false;
            } else if (!put_row(row_)) {
                return false;
            }
        }
        return true;
    }

    // A row of the file as it goes in: coded for PCX and GIF, as it is otherwise.
    bool put_row(const uint8_t* row) {
        switch (type_) {
        case kPcxPalette:
        case kPcxGrey: return out_->put(coded_, static_cast<size_t>(pcx_encode_row(row, coded_, width_)));
        case kGifPalette:
        case kGifGrey: return out_->put(coded_, static_cast<size_t>(lzw_->encode_row(row, coded_, width_)));
        case kBmpPalette:
        case kTiffPalette: return out_->put(row, static_cast<size_t>(width_));
        default: return out_->put(row, file_row_bytes(type_, width_));
        }
    }

    // The palette from the histogram, then the file's rows from ORLANDA.RAW as palette indices.
    int16_t second_pass() {
        if (!raw_.close()) return kSaveShortWrite;
        const int colours = median_cut(histogram_.get(), kMaxPaletteColours, options_);
        if (colours < 0) return kSaveCannotCreate;
        const int n = std::min(colours, kMaxPaletteColours);
        build_colour_map(n, histogram_.get());
        bool ok = true;
        switch (type_) {
        case kBmpPalette:
            ok = out_->put(bmp_headers(width_, height_, 8, static_cast<uint32_t>(n))) &&
                 out_->put(computed_palette_bgr0(n));
            break;
        case kTiffPalette: ok = out_->put(tiff_colour_map(n)); break;
        case kGifPalette:
            ok = out_->put(computed_palette_rgb(n)) && out_->put(gif_image_descriptor(width_, height_));
            break;
        default: break;
        }
        if (!ok) return kSaveShortWrite;
        if ((options_ & kOptionPaletteFile) && !write_palette_file(n)) return kSaveCannotCreate;

        if (!raw_.reopen_for_reading()) return kSaveCannotCreate;
        const auto* map = reinterpret_cast<const uint8_t*>(histogram_.get());
        uint16_t colour_row[kVideoWidth];
        uint8_t indices[kVideoWidth];
        for (int row = 0; row < height_; ++row) {
            if (!raw_.read(colour_row, static_cast<size_t>(width_) * 2)) return kSaveShortWrite;
            for (int i = 0; i < width_; ++i) indices[i] = map[colour_row[i] & 0x7FFF];
            if (!put_row(indices)) return kSaveShortWrite;
        }
        if (type_ == kPcxPalette && !(out_->put_byte(12) && out_->put(computed_palette_rgb(n))))
            return kSaveShortWrite;
        return static_cast<int16_t>(std::min(colours, 32767));
    }

    // ORLANDA.PAL: "PAL", the entry count as a word, the entries as blue, green, red, 0.
    bool write_palette_file(int n) {
        FILE* f = dos::fopen(kPaletteFile, "wb");
        if (!f) return false;
        Header head(5);
        head.text(0, "PAL");
        head.u16(3, static_cast<uint32_t>(n));
        const Header entries = computed_palette_bgr0(n);
        const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                        std::fwrite(entries.data(), 1, entries.size(), f) == entries.size();
        return std::fclose(f) == 0 && ok;
    }

    bool write_trailer() {
        switch (type_) {
        case kPcxGrey: return out_->put_byte(12) && out_->put(grey_palette_rgb());
        case kGifPalette:
        case kGifGrey: {
            const int bytes = lzw_->finish(coded_);
            const uint8_t end[2] = {0, ';'}; // the zero-length block, the trailer
            return out_->put(coded_, static_cast<size_t>(bytes)) && out_->put(end, 2);
        }
        case kTiffRgb:
        case kTiffPalette:
        case kTiffGrey: return out_->put(tiff_resolutions(type_, width_, height_));
        default: return true;
        }
    }

    Output* out_;
    uint8_t* memory_;
    const uint16_t type_, options_;
    const int x_, y_, width_, height_;
    int written_ = 0; // rows written so far
    std::unique_ptr<uint16_t[]> histogram_;
    std::unique_ptr<uint32_t[]> lzw_table_;
    std::optional<LzwEncoder> lzw_;
    RawFile raw_;
    uint8_t row_[kRowBytes] = {}; // what half-width memory cannot give (a last half group) stays black
    uint8_t coded_[kCodedRowBytes];
};

// The file the save makes or replaces: a link is followed to the file it names, so that the file is
// replaced and not the link. Empty when no file can be made there: no name (a drive that is not
// mapped), a folder, or a file this user may not write (the name is not taken from it by a rename).
std::string file_to_replace(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty()) return "";
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return path;
    if (fs::is_directory(status) || ::access(path.c_str(), W_OK) != 0) return "";
    const fs::path real = fs::canonical(path, error);
    return error ? path : real.string();
}

bool saves(uint16_t type) {
    return type < kImageTypeCount && type != kBmp4 && type != kPcx4;
}

} // namespace

namespace test {
void fail_save_memory(bool fail) {
    g_fail_memory = fail;
}
} // namespace test

namespace {

// The memory forms of the grey save: the DIB's information header and grey palette at the start
// (kOptionDibToMemory), the rows bottom-up after them or at the start (kOptionRowsToMemory). The caller's
// memory is taken as it is given: the interface hands over a bare pointer, which must hold
// kMemoryDibRows + width x height bytes; there is no size to check it against.
int16_t save_to_memory(uint8_t* memory, int x, int y, int width, int height, uint16_t options) {
    // Header only: the card is not touched, so acquisition is left running.
    std::optional<Pause> pause;
    if (options != kOptionDibToMemory) pause.emplace();
    if (options & kOptionDibToMemory) {
        const Header headers = bmp_headers(width, height, 8, 128);
        const Header palette = grey_palette_bgr0();
        std::memcpy(memory, headers.data() + kBmpFileHeader, kBmpHeaders - kBmpFileHeader);
        std::memcpy(memory + kBmpHeaders - kBmpFileHeader, palette.data(), palette.size());
    }
    if (!(options & kOptionRowsToMemory)) return 1;
    uint8_t* rows = memory + ((options & kOptionDibToMemory) ? kMemoryDibRows : 0);
    return std::make_unique<Save>(nullptr, kBmpGrey, options, x, y, width, height, rows)->rows_to_memory();
}

// Makes (or replaces) the file at `path` (a DOS name) and saves the rectangle, already adjusted to
// whole groups, into it.
int16_t save_file(const char* path, int x, int y, int width, int height, uint16_t type, uint16_t options) {
    const std::string target = file_to_replace(dos::to_linux(path));
    if (target.empty()) return kSaveCannotCreate;
    int error = 0;
    std::unique_ptr<dos::AtomicFile> file = dos::AtomicFile::create(target, error);
    if (!file) return kSaveCannotCreate;
    Output out(std::move(file));
    int16_t result;
    {
        const Pause pause;
        auto save = std::make_unique<Save>(&out, type, options, x, y, width, height);
        result = save->run();
    }
    if (result > 0)
        if (const int16_t failure = out.keep()) result = failure;
    return result;
}

} // namespace

int16_t save_bmp_rect(const char* path, int x, int y, int width, int height, uint16_t type, uint16_t options) {
    if (type > kBmpGrey || !path || width <= 0 || width > kVideoWidth || height <= 0 || x < 0 ||
        x >= kVideoWidth || y < 0 || y + height > kVideoHeight || !video_memory_mapped())
        return kSaveOutside;
    return save_file(path, x, y, width, height, type, options);
}

extern "C" int16_t ORL_SAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height,
                                     uint16_t type, uint16_t options) {
    const bool to_memory = options & (kOptionRowsToMemory | kOptionDibToMemory);
    // Memory output is the grey DIB's alone.
    if (!saves(type) || (to_memory && type != kBmpGrey)) return kSaveNotAType;
    // Whole groups of 4: x rounded up, the width (at most the memory's) less the rounding, rounded down.
    const int left = (x + 3) & ~3;
    const int cols = (std::min<int>(width, kVideoWidth) - (left - x)) & ~3;
    if (x < 0 || y < 0 || cols <= 0 || height <= 0 || left + cols > kVideoWidth ||
        y + height > kVideoHeight || !video_memory_mapped() || !path)
        return kSaveOutside;
    if (to_memory)
        return save_to_memory(reinterpret_cast<uint8_t*>(const_cast<char*>(path)), left, y, cols, height,
                              options);
    return save_file(path, left, y, cols, height, type, options);
}

} // namespace orlanda

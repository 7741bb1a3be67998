// load.cpp: ORL_LOADIMAGERECT. The file's first 8 bytes say what it is: YUV12C, PCX, TIFF (little-endian),
// BMP, GIF87a, and anything else is taken for TGA. Of each format the loader reads what the image save
// writes, and also 4-bit BMP and PCX files and BMP files with the OS/2 core header. The header gives the
// picture's size and type code (kept in LastImageWidth/Height/Type for the metrics query), then the
// palette is read, and only then is anything written: row by row through WriteVideoRows, which converts
// the file's pixel form into the card's.
//
// Files come from anywhere: every header field that sizes a read or a buffer is checked against the
// buffers first, every read is checked for what it gave, and rows are written only inside video memory.
#include "load.h"

#include "coders.h"
#include "dos/dos_file.h"
#include "image_types.h"
#include "median_cut.h"
#include "pixels.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace orlanda {

namespace {

constexpr int kRecognitionBytes = 8;
constexpr size_t kRowBytes = kVideoWidth * 4; // the widest row a picture that fits can have (TGA 32)
constexpr size_t kInputBytes = 64 * 1024;     // coded rows are decoded from this much of the file at a time
constexpr int kPaletteEntries = 256;

bool g_fail_memory = false;

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16;
}

bool same_text(const uint8_t* bytes, const char* text) {
    for (size_t i = 0; text[i]; ++i)
        if (std::toupper(bytes[i]) != std::toupper(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The image file, closed once whatever way the load ends.
class File {
  public:
    explicit File(FILE* f) : f_(f) {}
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool read(void* to, size_t n) { return std::fread(to, 1, n, f_) == n; }
    size_t read_some(void* to, size_t n) { return std::fread(to, 1, n, f_); }
    bool seek(uint64_t at) { return at <= LONG_MAX && std::fseek(f_, static_cast<long>(at), SEEK_SET) == 0; }
    bool skip(size_t n) { return std::fseek(f_, static_cast<long>(n), SEEK_CUR) == 0; }
    bool byte(uint8_t& b) { return read(&b, 1); }
    long tell() { return std::ftell(f_); }
    // The file's length, or -1.
    long length() {
        struct stat st {};
        return fstat(fileno(f_), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }

  private:
    FILE* f_;
};

// How a picture's palette is laid out in its file.
enum class PaletteForm {
    kNone,
    kBgrx,     // 4 bytes an entry: blue, green, red, unused (BMP information header)
    kBgr,      // 3 bytes: blue, green, red (BMP core header)
    kRgb,      // 3 bytes: red, green, blue (PCX, GIF)
    kTiffMap,  // 256 red words, 256 green, 256 blue; the low byte of each
    kGreyRamp, // no table in the file: the 128-level grey ramp
};

// Everything the header says about a picture.
constexpr uint16_t kNoType = 0xFFFF;     // the header named no type this load takes
constexpr uint32_t kNoSize = UINT32_MAX; // the header's size was not reached

struct Picture {
    uint16_t type = kNoType;
    uint32_t width = kNoSize, height = kNoSize; // as the header gives them, before the size check
    bool bottom_up = false;
    uint64_t data_at = 0; // the first row's offset
    size_t row_bytes = 0; // a row as the file holds it (coded formats: decoded)
    enum class Coding { kNone, kPcx, kGif } coding = Coding::kNone;
    PaletteForm palette = PaletteForm::kNone;
    uint64_t palette_at = 0;
    int palette_count = 0;
    uint8_t gif_colours[3 * kPaletteEntries] = {}; // GIF: the table read with the header
    uint8_t pcx_map[48] = {};                      // 4-bit PCX: the header's 16 entries
};

// The grey TIFF's palette: entry i = 2i for the levels 0..127 the image save writes; above that, where
// the 128-level ramp has nothing, a grey file from another program shows white, the ramp's end.
void grey_ramp(PaletteEntry* p) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        const auto v = static_cast<uint8_t>(std::min(2 * i, 255));
        p[i] = {v, v, v, 0};
    }
}

class Load {
  public:
    explicit Load(File& file) : file_(file) {}

    int16_t header(const uint8_t first[kRecognitionBytes]);
    int16_t read_palette();
    int16_t write_rows(int x, int y);
    void use_decoder(std::unique_ptr<LzwDecoder> decoder) { lzw_ = std::move(decoder); }

    Picture pic;

  private:
    int16_t yuv12c(const uint8_t* first);
    int16_t pcx(const uint8_t* first);
    int16_t tiff(const uint8_t* first);
    int16_t bmp(const uint8_t* first);
    int16_t gif(const uint8_t* first);
    int16_t tga(const uint8_t* first);
    bool next_row(uint8_t* row);
    bool decode_row(uint8_t* row, int count);

    File& file_;
    PaletteEntry palette_[kPaletteEntries] = {};
    uint8_t row_[kRowBytes] = {};   // a row as WriteVideoRows takes it
    uint8_t plain_[kRowBytes] = {}; // 4-bit PCX: the four planes before they are packed
    uint8_t input_[kInputBytes];    // coded rows: file bytes not yet decoded
    size_t input_at_ = 0, input_end_ = 0;
    bool input_done_ = false; // the file has given all it has
    PcxDecoder pcx_;
    std::unique_ptr<LzwDecoder> lzw_;
};

// Reads the rest of the header whose first 8 bytes are `first` (at most `size` bytes in all) into `h`.
bool rest_of_header(File& file, const uint8_t* first, uint8_t* h, size_t size) {
    std::memcpy(h, first, kRecognitionBytes);
    return file.read(h + kRecognitionBytes, size - kRecognitionBytes);
}

// YUV12C, 16 bytes: "YUV12C", then five words; the fourth and fifth are the width and the height.
int16_t Load::yuv12c(const uint8_t* first) {
    uint8_t h[16];
    if (!rest_of_header(file_, first, h, sizeof h)) return kLoadShort;
    pic.type = kYuv12c;
    pic.width = u16(h + 12);
    pic.height = u16(h + 14);
    pic.row_bytes = pic.width * 3 / 2;
    pic.data_at = sizeof h;
    return kLoaded;
}

// PCX, 128 bytes: 2 encoding, 3 bits a pixel, 4..11 xmin ymin xmax ymax, 16 the 16-colour map,
// 65 planes, 66 bytes a line (of one plane).
int16_t Load::pcx(const uint8_t* first) {
    uint8_t h[128];
    if (!rest_of_header(file_, first, h, sizeof h)) return kLoadShort;
    // The width and height in 16 bits, as the fields are: an xmax below xmin is a very wide picture.
    pic.width = static_cast<uint16_t>(u16(h + 8) - u16(h + 4) + 1);
    pic.height = static_cast<uint16_t>(u16(h + 10) - u16(h + 6) + 1);
    if (h[2] != 1) return kLoadUnsupported;
    const int depth = h[3] * h[65];
    const size_t line = u16(h + 66);
    if (depth == 8) {
        pic.type = kPcxPalette;
        pic.row_bytes = line;
        pic.palette = PaletteForm::kRgb;
        pic.palette_count = kPaletteEntries;
    } else if (depth == 4) {
        pic.type = kPcx4;
        pic.row_bytes = 4 * line;
        pic.palette = PaletteForm::kRgb;
        pic.palette_count = 16;
        std::memcpy(pic.pcx_map, h + 16, sizeof pic.pcx_map);
    } else {
        return kLoadUnsupported;
    }
    // A line longer than the widest picture's row cannot be one of a picture that fits.
    if (pic.row_bytes > kRowBytes) return kLoadUnsupported;
    pic.data_at = sizeof h;
    pic.coding = Picture::Coding::kPcx;
    return kLoaded;
}

// TIFF, little-endian: "II", 42, the first directory's offset; the directory's entry count and its
// 12-byte entries (tag, type, count, value or offset).
int16_t Load::tiff(const uint8_t* first) {
    enum : uint16_t { kByte = 1, kShort = 3, kLong = 4 };
    if (!file_.seek(u32(first + 4))) return kLoadShort;
    uint8_t count_bytes[2];
    if (!file_.read(count_bytes, 2)) return kLoadShort;
    uint32_t width = 0, height = 0, bits = 0, compression = 1, planar = 1;
    uint32_t bits_at = 0, strip_at = 0, map_at = 0, rows_per_strip = UINT32_MAX;
    bool bits_listed = false, strip_given = false;
    int photometric = -1;
    for (int i = u16(count_bytes); i > 0; --i) {
        uint8_t e[12];
        if (!file_.read(e, sizeof e)) return kLoadShort;
        const uint16_t tag = u16(e), type = u16(e + 2);
        const uint32_t count = u32(e + 4);
        // A number is where the value field starts, as wide as its type.
        const uint32_t value = type == kByte ? e[8] : type == kShort ? u16(e + 8) : u32(e + 8);
        switch (tag) {
        case 256: width = pic.width = value; break;
        case 257: height = pic.height = value; break;
        case 258:
            if (count == 1) {
                bits = value;
            } else if (count == 3) {
                bits_listed = true;
                bits_at = u32(e + 8);
            } else {
                return kLoadUnsupported;
            }
            break;
        case 259: compression = value; break;
        case 262: photometric = static_cast<int>(value); break;
        case 273:
            if (count != 1) return kLoadUnsupported; // more than one strip
            strip_at = value;
            strip_given = true;
            break;
        case 278: rows_per_strip = value; break;
        case 284: planar = value; break;
        case 320: map_at = u32(e + 8); break;
        default: break;
        }
    }
    if (compression != 1 || planar != 1 || !strip_given) return kLoadUnsupported; // no strip: no pixels
    switch (photometric) {
    case 1: pic.type = kTiffGrey; break;
    case 3: pic.type = kTiffPalette; break;
    case 2: pic.type = kTiffRgb; break;
    default: return kLoadUnsupported;
    }
    if (bits_listed) {
        uint8_t three[6];
        if (!file_.seek(bits_at) || !file_.read(three, sizeof three)) return kLoadShort;
        if (u16(three) != 8 || u16(three + 2) != 8 || u16(three + 4) != 8) return kLoadUnsupported;
        bits = 24;
    }
    if (bits != (pic.type == kTiffRgb ? 24u : 8u)) return kLoadUnsupported;
    // One strip: without the tag the whole picture is one (TIFF's own default).
    if (rows_per_strip != UINT32_MAX && (rows_per_strip > 0xFFFF || rows_per_strip != height))
        return kLoadUnsupported;
    pic.row_bytes = static_cast<size_t>(width) * (bits / 8);
    pic.data_at = strip_at;
    if (pic.type == kTiffPalette) {
        pic.palette = PaletteForm::kTiffMap;
        pic.palette_at = map_at;
        pic.palette_count = kPaletteEntries;
    } else if (pic.type == kTiffGrey) {
        pic.palette = PaletteForm::kGreyRamp;
    }
    return kLoaded;
}

// BMP: a 14-byte file header and a 40-byte information header (18 width, 22 height, 28 bits a pixel,
// 46 colours used), or the 12-byte core header (18 width, 20 height, 24 bits a pixel). The rows follow
// the palette, bottom-up; the compression and the pixels' offset are not looked at.
int16_t Load::bmp(const uint8_t* first) {
    uint8_t h[54];
    if (!rest_of_header(file_, first, h, sizeof h)) return kLoadShort;
    int bits;
    uint32_t used = 0;
    const bool info = u32(h + 14) == 40;
    if (info) {
        pic.width = u16(h + 18); // the low words of the 32-bit fields
        pic.height = u16(h + 22);
        bits = u16(h + 28);
        used = u32(h + 46);
        pic.palette = PaletteForm::kBgrx;
        pic.palette_at = 54;
    } else {
        pic.width = u16(h + 18);
        pic.height = u16(h + 20);
        bits = u16(h + 24);
        pic.palette = PaletteForm::kBgr;
        pic.palette_at = 26;
    }
    const int entry = info ? 4 : 3;
    switch (bits) {
    case 24:
        pic.type = kBmp24;
        pic.row_bytes = (pic.width + 1) * 3 & ~3u;
        pic.palette = PaletteForm::kNone;
        break;
    case 8:
        pic.type = kBmpPalette;
        pic.row_bytes = (pic.width + 3) & ~3u;
        pic.palette_count = used ? static_cast<int>(std::min<uint32_t>(used, INT_MAX)) : 256;
        break;
    case 4:
        pic.type = kBmp4;
        pic.row_bytes = ((pic.width + 7) & ~7u) / 2;
        pic.palette_count = used ? static_cast<int>(std::min<uint32_t>(used, INT_MAX)) : 16;
        break;
    default: return kLoadUnsupported;
    }
    // The palette table has 256 entries: a longer palette is no picture this reads.
    if (pic.palette_count > kPaletteEntries) return kLoadUnsupported;
    pic.bottom_up = true;
    pic.data_at = pic.palette_at + static_cast<uint64_t>(entry) * static_cast<uint64_t>(pic.palette_count);
    return kLoaded;
}

// GIF87a: the 13-byte screen descriptor (10: flags, the table size in bits 0-2, a global table in bit 7),
// the table, then blocks until the first image: extensions ("!") are skipped, an image descriptor (",")
// gives the picture: left, top, width, height, flags (bit 7 a local table, bit 6 interlaced, bits 0-2
// its size), its table, and the LZW code size.
int16_t Load::gif(const uint8_t* first) {
    constexpr uint8_t kTableOf256 = 7, kHasTable = 0x80, kInterlaced = 0x40;
    uint8_t h[13];
    if (!rest_of_header(file_, first, h, sizeof h)) return kLoadShort;
    if ((h[10] & 7) != kTableOf256) return kLoadUnsupported;
    if ((h[10] & kHasTable) && !file_.read(pic.gif_colours, sizeof pic.gif_colours)) return kLoadShort;
    for (;;) {
        uint8_t block;
        if (!file_.byte(block)) return kLoadShort;
        if (block == '!') {
            uint8_t label, length;
            if (!file_.byte(label)) return kLoadShort;
            do {
                if (!file_.byte(length) || !file_.skip(length)) return kLoadShort;
            } while (length != 0);
        } else if (block == ',') {
            break;
        } else if (block == ';') {
            return kLoadShort; // the file ends before any picture
        } else {
            return kLoadUnsupported;
        }
    }
    uint8_t d[9];
    if (!file_.read(d, sizeof d)) return kLoadShort;
    pic.type = kGifPalette;
    pic.width = u16(d + 4);
    pic.height = u16(d + 6);
    if (d[8] & kHasTable) {
        if ((d[8] & 7) != kTableOf256) return kLoadUnsupported;
        if (!file_.read(pic.gif_colours, sizeof pic.gif_colours)) return kLoadShort;
    }
    if (d[8] & kInterlaced) return kLoadUnsupported;
    uint8_t code_size;
    if (!file_.byte(code_size)) return kLoadShort;
    if (code_size != kLzwMinimumCodeSize) return kLoadUnsupported;
    const long data_at = file_.tell();
    if (data_at < 0) return kLoadShort;
    pic.data_at = static_cast<uint64_t>(data_at);
    pic.palette = PaletteForm::kRgb;
    pic.palette_count = kPaletteEntries;
    pic.row_bytes = pic.width;
    pic.coding = Picture::Coding::kGif;
    return kLoaded;
}

// TGA, 18 bytes: 2 image type, 12 width, 14 height, 16 bits a pixel, 17 descriptor (bit 5: first row at
// the top). The rows start right after the header.
int16_t Load::tga(const uint8_t* first) {
    uint8_t h[18];
    if (!rest_of_header(file_, first, h, sizeof h)) return kLoadShort;
    pic.width = u16(h + 12);
    pic.height = u16(h + 14);
    if (h[2] != 2 && h[2] != 4) return kLoadUnsupported;
    switch (h[16]) {
    case 16: pic.type = kTga16; break;
    case 24: pic.type = kTga24; break;
    case 32: pic.type = kTga32; break;
    default: return kLoadUnsupported;
    }
    pic.bottom_up = !(h[17] & 0x20);
    pic.row_bytes = static_cast<size_t>(pic.width) * (h[16] / 8);
    pic.data_at = sizeof h;
    return kLoaded;
}

int16_t Load::header(const uint8_t first[kRecognitionBytes]) {
    if (same_text(first, "YUV12C")) return yuv12c(first);
    if (first[0] == 10 && first[1] == 5) return pcx(first);
    if (same_text(first, "II") && u16(first + 2) == 42) return tiff(first);
    if (same_text(first, "BM")) return bmp(first);
    if (same_text(first, "GIF87a")) return gif(first);
    return tga(first);
}

int16_t Load::read_palette() {
    const int n = pic.palette_count;
    switch (pic.palette) {
    case PaletteForm::kNone: return kLoaded;
    case PaletteForm::kGreyRamp: grey_ramp(palette_); return kLoaded;
    case PaletteForm::kBgrx:
    case PaletteForm::kBgr: {
        const int entry = pic.palette == PaletteForm::kBgrx ? 4 : 3;
        uint8_t bytes[4 * kPaletteEntries];
        if (!file_.seek(pic.palette_at) || !file_.read(bytes, static_cast<size_t>(entry * n)))
            return kLoadShort;
        for (int i = 0; i < n; ++i)
            palette_[i] = {bytes[entry * i], bytes[entry * i + 1], bytes[entry * i + 2], 0};
        return kLoaded;
    }
    case PaletteForm::kTiffMap: {
        uint8_t words[3 * 2 * kPaletteEntries];
        if (!file_.seek(pic.palette_at) || !file_.read(words, sizeof words)) return kLoadShort;
        // TIFF's colour values are 16 bits (65535 full): the high byte is the 8-bit value. A map whose
        // values all stay below 256 holds 8-bit values in its words, as older writers made them: then the
        // low byte is (libtiff reads such maps the same way).
        bool eight_bit = true;
        for (size_t i = 1; i < sizeof words; i += 2) eight_bit = eight_bit && words[i] == 0;
        const int at = eight_bit ? 0 : 1;
        for (int i = 0; i < kPaletteEntries; ++i)
            palette_[i] = {words[1024 + 2 * i + at], words[512 + 2 * i + at], words[2 * i + at], 0};
        return kLoaded;
    }
    case PaletteForm::kRgb: {
        uint8_t bytes[3 * kPaletteEntries];
        const uint8_t* rgb = bytes;
        if (pic.type == kPcxPalette) { // the file's last 768 bytes
            const long length = file_.length();
            if (length < static_cast<long>(sizeof bytes)) return kLoadShort;
            if (!file_.seek(static_cast<uint64_t>(length) - sizeof bytes) || !file_.read(bytes, sizeof bytes))
                return kLoadShort;
        } else {
            rgb = pic.type == kPcx4 ? pic.pcx_map : pic.gif_colours;
        }
        for (int i = 0; i < n; ++i) palette_[i] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
        return kLoaded;
    }
    }
    return kLoaded;
}

// Fills `count` bytes of `row` from the coded data, reading on as far as it takes: a row is whole, or the
// picture is broken (a code or the file ends before it).
bool Load::decode_row(uint8_t* row, int count) {
    int filled = 0;
    while (filled < count) {
        if (input_at_ == input_end_ && !input_done_) {
            input_end_ = file_.read_some(input_, sizeof input_);
            input_at_ = 0;
            input_done_ = input_end_ < sizeof input_;
        }
        const size_t available = input_end_ - input_at_;
        long used;
        int gave;
        if (pic.coding == Picture::Coding::kPcx) {
            used = static_cast<long>(
                pcx_.decode_row(input_ + input_at_, available, row + filled, count - filled));
            gave = pcx_.filled();
        } else {
            used = lzw_->decode_row(input_ + input_at_, available, row + filled, count - filled);
            gave = lzw_->filled();
            if (used < 0 || lzw_->failed()) return false; // the end code inside the picture, or a bad code
        }
        filled += gave;
        input_at_ += static_cast<size_t>(used);
        if (filled < count && used == 0 && gave == 0) return false; // no more to be had
    }
    return true;
}

bool Load::next_row(uint8_t* row) {
    switch (pic.coding) {
    case Picture::Coding::kNone: return file_.read(row, pic.row_bytes);
    case Picture::Coding::kGif: return decode_row(row, static_cast<int>(pic.row_bytes));
    case Picture::Coding::kPcx:
        if (pic.type == kPcx4) {
            if (!decode_row(plain_, static_cast<int>(pic.row_bytes))) return false;
            planes_to_nibbles(plain_, row, static_cast<int>(pic.row_bytes));
            return true;
        }
        return decode_row(row, static_cast<int>(pic.row_bytes));
    }
    return false;
}

int16_t Load::write_rows(int x, int y) {
    if (!file_.seek(pic.data_at)) return kLoadShort;
    std::memcpy(palette_table(), palette_, sizeof palette_);
    show_picture();
    const auto* palette = reinterpret_cast<const uint8_t*>(palette_table());
    const int height = static_cast<int>(pic.height);
    for (int r = 0; r < height; ++r) {
        if (!next_row(row_)) return kLoadShort;
        const int target = pic.bottom_up ? y + height - 1 - r : y + r;
        // Only rows and columns inside video memory are written (the writer cuts the columns).
        if (target < 0 || target >= kVideoHeight || x >= kVideoWidth) continue;
        const int16_t written =
            WriteVideoRows(row_, palette, static_cast<int16_t>(x), static_cast<int16_t>(target),
                           static_cast<int16_t>(pic.width), 1, pic.type);
        if (written != 1) return written;
    }
    return kLoaded;
}

} // namespace

void show_picture() {
    state().PictureShown = 1;
    apply_window(); // a shown picture takes the unscaled path, 1:1
    if (field_replication()) field_replication_bits(false);
}

namespace test {
void fail_load_memory(bool fail) {
    g_fail_memory = fail;
}
} // namespace test

extern "C" int16_t ORL_LOADIMAGERECT(const char* path, int16_t x, int16_t y) {
    if (!path) return kLoadCannotOpen;
    FILE* f = dos::fopen(path, "rb");
    if (!f) return kLoadCannotOpen;
    File file(f);
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) return kLoadCannotOpen;

    uint8_t first[kRecognitionBytes];
    if (!file.read(first, sizeof first)) return kLoadShort;
    auto load = std::make_unique<Load>(file);
    Picture& pic = load->pic;
    const int16_t parsed = load->header(first);
    // Every header read is the last image's, also one of a kind this load does not take: its size when
    // the header got that far, and its type when it named one.
    State& s = state();
    if (parsed == kLoaded || parsed == kLoadUnsupported) {
        if (pic.width != kNoSize && pic.height != kNoSize) {
            s.LastImageWidth = static_cast<uint16_t>(std::min<uint32_t>(pic.width, 0xFFFF));
            s.LastImageHeight = static_cast<uint16_t>(std::min<uint32_t>(pic.height, 0xFFFF));
        }
        if (pic.type != kNoType) s.LastImageType = pic.type;
    }
    if (parsed != kLoaded) return parsed;
    if (pic.width > kVideoWidth || pic.height > kVideoHeight) return kLoadTooLarge;

    if (const int16_t result = load->read_palette(); result != kLoaded) return result;
    if (pic.coding == Picture::Coding::kGif) {
        // The decoder's table: 4096 strings of a prefix code and a byte, and a string's bytes.
        std::unique_ptr<LzwDecoder> decoder(g_fail_memory ? nullptr : new (std::nothrow) LzwDecoder);
        if (!decoder) return kLoadNoMemory;
        load->use_decoder(std::move(decoder));
    }
    return load->write_rows((x + 3) & ~3, y);
}

} // namespace orlanda

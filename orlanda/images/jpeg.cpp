// jpeg.cpp: the JPEG operations through the codec library and the two row callbacks it calls back. Each
// operation looks for the codec, loads it, calls its entry point by name and frees it again on every path.
// The DOS file name is turned into the Linux path the codec opens.
#include "jpeg.h"

#include "dos/dos_path.h"
#include "dos/shipped_file.h"
#include "image_types.h"
#include "pixels.h"
#include "qzjpeg.h"
#include "registers.h"
#include "state.h"
#include "win/kernel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace orlanda {

namespace {

constexpr const char* kCodecName = "qzjpeg.dll";
constexpr const char* kCodecFile = "libqzjpeg.so";
constexpr uintptr_t kFirstHandle = 32; // LoadLibrary's results below this are error codes
constexpr int kModeColour = 0;
constexpr int kModeGrey = 1;
constexpr int kGroupPixels = 4;
constexpr int kGroupBytes = 6;
constexpr int kChromaOffset = 128;
constexpr uint16_t kLumaBits = 0xFE; // Y as exchanged: bit 0 clear
// Folders the dynamic loader searches after the library path.
constexpr const char* kSystemLibraryFolders[] = {"/usr/local/lib",
                                                 "/usr/lib/x86_64-linux-gnu",
                                                 "/lib/x86_64-linux-gnu",
                                                 "/usr/lib64",
                                                 "/lib64",
                                                 "/usr/lib",
                                                 "/lib"};

// ---- Finding and loading the codec

bool is_file(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The folder of the library LoadLibrary lives in (libpvplatform.so), whose dlopen of a bare name searches
// its own RUNPATH: in an installed tree that is $ORIGIN, where the codec lies beside it; "" when unknown.
std::string loader_folder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&LoadLibrary), &info) || !info.dli_fname) return {};
    const std::string p(info.dli_fname);
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Whether the codec's file exists where LoadLibrary looks: beside the program, then where the loader's
// dlopen searches (the library path, the RUNPATH of the library that calls it, the system's folders).
bool codec_present() {
    if (const std::string beside = dos::program_folder(); !beside.empty() && is_file(beside + kCodecFile))
        return true;
    if (const char* list = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const size_t end = rest.find(':');
            const std::string_view folder = rest.substr(0, end);
            if (!folder.empty() && is_file(std::string(folder) + "/" + kCodecFile)) return true;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    if (const std::string folder = loader_folder(); !folder.empty() && is_file(folder + "/" + kCodecFile))
        return true;
    for (const char* folder : kSystemLibraryFolders)
        if (is_file(std::string(folder) + "/" + kCodecFile)) return true;
    return false;
}

// The codec, loaded for one operation and freed when it ends.
class Codec {
  public:
    Codec() : handle_(LoadLibrary(kCodecName)) {}
    ~Codec() {
        if (loaded()) FreeLibrary(handle_);
    }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    bool loaded() const { return reinterpret_cast<uintptr_t>(handle_) >= kFirstHandle; }
    template <typename Proc>
    Proc entry(const char* name) const {
        return reinterpret_cast<Proc>(GetProcAddress(handle_, name));
    }

  private:
    HINSTANCE handle_;
};

// The common steps: -1 without the codec's file, -2 when it does not load, else `call` with the entry
// point (null when the codec lacks it).
template <typename Proc, typename Call>
int16_t with_codec(const char* entry_name, Call call) {
    if (!codec_present()) return kJpegNoCodec;
    const Codec codec;
    if (!codec.loaded()) return kJpegCodecRefused;
    return call(codec.entry<Proc>(entry_name));
}

std::string linux_path(const char* path) {
    return path ? dos::to_linux(path) : std::string();
}

// The codec's text to the caller, when it asked for it and the codec failed.
void pass_text(int16_t result, const char (&codec_text)[QZ_TEXT_SIZE], char* text) {
    if (result == 0 || !text) return;
    const size_t length = strnlen(codec_text, QZ_TEXT_SIZE - 1);
    std::memcpy(text, codec_text, length);
    text[length] = '\0';
}

// ---- Video memory as the callbacks see it: one line at a time, columns outside it read as 0 and are not
// written

class VideoLine {
  public:
    explicit VideoLine(int row)
        : line_(row >= 0 && row < kVideoHeight ? video_pixel_address(0, row) : nullptr) {}
    bool present() const { return line_ != nullptr; }
    uint16_t word(int column) const {
        if (!line_ || column < 0 || column >= kVideoWidth) return 0;
        uint16_t w;
        std::memcpy(&w, line_ + 2 * column, sizeof w);
        return w;
    }
    // The memory of a column inside video memory, on a line that is there.
    uint8_t* address(int column) const { return line_ + 2 * column; }
    void set(int column, uint16_t w) const {
        if (line_ && column >= 0 && column < kVideoWidth) std::memcpy(line_ + 2 * column, &w, sizeof w);
    }

  private:
    uint8_t* line_;
};

// The exchange form is the first generation's whatever the card: on variant 1 the 16-bit RGB words are
// converted with the card's own arithmetic, so that a picture keeps its colours on either card.
bool rgb_memory() {
    return state().CardVariant != 0;
}

// The group of the four words from `column` on, those at `limit` and beyond counting as 0 (black).
YuvGroup read_group(const VideoLine& line, int column, int limit) {
    uint16_t words[kGroupPixels];
    for (int i = 0; i < kGroupPixels; ++i) words[i] = column + i < limit ? line.word(column + i) : 0;
    if (!rgb_memory()) return decode_group(words);
    Rgb pixels[kGroupPixels];
    for (int i = 0; i < kGroupPixels; ++i) pixels[i] = word_to_rgb(words[i]);
    return rgb_to_group(pixels);
}

// The video words of a group.
void group_words(const YuvGroup& g, uint16_t words[kGroupPixels]) {
    if (!rgb_memory()) return encode_group(g, words);
    for (int i = 0; i < kGroupPixels; ++i) words[i] = rgb_to_word(yuv_to_rgb(g.y[i], g.u, g.v));
}

uint8_t word_luma(uint16_t word) {
    return static_cast<uint8_t>((rgb_memory() ? luma(word_to_rgb(word)) : word) & kLumaBits);
}

uint16_t grey_word(uint8_t y) {
    return rgb_memory() ? rgb_to_word({y, y, y}) : y;
}

void put_exchange_group(uint8_t* out, uint8_t y0, uint8_t y1, uint8_t y2, uint8_t y3, int8_t u, int8_t v) {
    out[0] = y0;
    out[1] = y1;
    out[2] = static_cast<uint8_t>(v + kChromaOffset);
    out[3] = static_cast<uint8_t>(u + kChromaOffset);
    out[4] = y2;
    out[5] = y3;
}

int8_t exchange_chroma(uint8_t byte) {
    return static_cast<int8_t>(byte - kChromaOffset);
}

// ---- The direct path: on first-generation memory the groups wholly inside video memory and the rectangle
// go between the exchange form and the video words by bit moves alone, eight bytes of memory at a time.

struct Groups {
    int first, end; // the exchange groups [first, end) of a row
};

Groups direct_groups(const VideoLine& line, int left, int width) {
    const int groups = (width + kGroupPixels - 1) / kGroupPixels;
    if (!line.present() || rgb_memory() || state().HalfWidthMode != 0) return {groups, groups};
    const int first = std::min(left >= 0 ? 0 : (-left + kGroupPixels - 1) / kGroupPixels, groups);
    const int limit = std::min(left + width, kVideoWidth); // the columns before it are inside both
    const int end = limit > left ? std::min((limit - left) / kGroupPixels, groups) : 0;
    return {first, std::max(first, end)};
}

void fetch_direct(const uint8_t* video, uint8_t* out, int groups) {
    for (int k = 0; k < groups; ++k, video += 2 * kGroupPixels, out += kGroupBytes) {
        uint64_t q;
        std::memcpy(&q, video, sizeof q);
        const auto w0 = static_cast<uint16_t>(q), w1 = static_cast<uint16_t>(q >> 16),
                   w2 = static_cast<uint16_t>(q >> 32), w3 = static_cast<uint16_t>(q >> 48);
        // U's bit pairs sit in bits 15-14 of each word, V's in 13-12, the first word's the highest; the
        // lowest bit of each is not read.
        const unsigned u = (w0 >> 8 & 0xC0) | (w1 >> 10 & 0x30) | (w2 >> 12 & 0x0C) | (w3 >> 14 & 0x02);
        const unsigned v = (w0 >> 6 & 0xC0) | (w1 >> 8 & 0x30) | (w2 >> 10 & 0x0C) | (w3 >> 12 & 0x02);
        out[0] = static_cast<uint8_t>(w0 & kLumaBits);
        out[1] = static_cast<uint8_t>(w1 & kLumaBits);
        out[2] = static_cast<uint8_t>(v ^ kChromaOffset); // signed + 128
        out[3] = static_cast<uint8_t>(u ^ kChromaOffset);
        out[4] = static_cast<uint8_t>(w2 & kLumaBits);
        out[5] = static_cast<uint8_t>(w3 & kLumaBits);
    }
}

void store_direct(const uint8_t* in, uint8_t* video, int groups) {
    for (int k = 0; k < groups; ++k, video += 2 * kGroupPixels, in += kGroupBytes) {
        const unsigned v = in[2] ^ kChromaOffset, u = in[3] ^ kChromaOffset;
        const uint8_t y[kGroupPixels] = {in[0], in[1], in[4], in[5]};
        uint64_t q = 0;
        for (int i = 0; i < kGroupPixels; ++i) {
            const int shift = 6 - 2 * i;
            const uint64_t w = y[i] | (u >> shift & 3) << 14 | (v >> shift & 3) << 12;
            q |= w << (16 * i);
        }
        std::memcpy(video, &q, sizeof q);
    }
}

// ---- Fetching rows for a save

void fetch_colour_row(const VideoLine& line, int left, int width, uint8_t* out) {
    const int groups = (width + kGroupPixels - 1) / kGroupPixels;
    if (state().HalfWidthMode == 0) {
        const Groups direct = direct_groups(line, left, width);
        if (direct.end > direct.first)
            fetch_direct(line.address(left + kGroupPixels * direct.first), out + direct.first * kGroupBytes,
                         direct.end - direct.first);
        for (int k = 0; k < groups; ++k) {
            if (k == direct.first) k = direct.end;
            if (k >= groups) break;
            const YuvGroup g = read_group(line, left + kGroupPixels * k, left + width);
            put_exchange_group(out + k * kGroupBytes, g.y[0], g.y[1], g.y[2], g.y[3], g.u, g.v);
        }
        return;
    }
    // Each stored group gives two exchange groups, every stored pixel twice.
    const int stored_end = left + (width + 1) / 2;
    for (int k = 0; k < groups; ++k, out += kGroupBytes) {
        const YuvGroup g = read_group(line, left + kGroupPixels * (k / 2), stored_end);
        const uint8_t a = g.y[2 * (k % 2)], b = g.y[2 * (k % 2) + 1];
        put_exchange_group(out, a, a, b, b, g.u, g.v);
    }
}

void fetch_grey_row(const VideoLine& line, int left, int width, uint8_t* out) {
    const int shift = state().HalfWidthMode != 0 ? 1 : 0;
    for (int i = 0; i < width; ++i) out[i] = word_luma(line.word(left + (i >> shift)));
}

// ---- Storing the codec's rows in a load

void store_colour_row(const VideoLine& line, int left, int width, const uint8_t* in) {
    const int groups = (width + kGroupPixels - 1) / kGroupPixels;
    uint16_t words[kGroupPixels];
    if (state().HalfWidthMode == 0) {
        const Groups direct = direct_groups(line, left, width);
        if (direct.end > direct.first)
            store_direct(in + direct.first * kGroupBytes, line.address(left + kGroupPixels * direct.first),
                         direct.end - direct.first);
        for (int k = 0; k < groups; ++k, in += kGroupBytes) {
            if (k == direct.first && direct.end > k) {
                in += (direct.end - 1 - k) * kGroupBytes;
                k = direct.end - 1;
                continue;
            }
            const YuvGroup g{{in[0], in[1], in[4], in[5]}, exchange_chroma(in[3]), exchange_chroma(in[2])};
            group_words(g, words);
            const int column = left + kGroupPixels * k;
            for (int i = 0; i < kGroupPixels && column + i < left + width; ++i)
                line.set(column + i, words[i]);
        }
        return;
    }
    // Two exchange groups make one stored group: their first and third luminances, and the chroma of both
    // each halved and added (a last group without a partner stands for both).
    const int stored_end = left + (width + 1) / 2;
    for (int k = 0; k < groups; k += 2) {
        const uint8_t* a = in + static_cast<size_t>(k) * kGroupBytes;
        const uint8_t* b = k + 1 < groups ? a + kGroupBytes : a;
        const auto halves = [](uint8_t p, uint8_t q) {
            return static_cast<int8_t>((exchange_chroma(p) >> 1) + (exchange_chroma(q) >> 1));
        };
        const YuvGroup g{{a[0], a[4], b[0], b[4]}, halves(a[3], b[3]), halves(a[2], b[2])};
        group_words(g, words);
        const int column = left + kGroupPixels * (k / 2);
        for (int i = 0; i < kGroupPixels && column + i < stored_end; ++i) line.set(column + i, words[i]);
    }
}

void store_grey_row(const VideoLine& line, int left, int width, const uint8_t* in) {
    const int step = state().HalfWidthMode != 0 ? 2 : 1;
    for (int i = 0; i < width; i += step) line.set(left + i / step, grey_word(in[i]));
}

size_t exchange_row_bytes(int mode, int width) {
    return mode == kModeGrey ? static_cast<size_t>(width)
                             : static_cast<size_t>((width + kGroupPixels - 1) / kGroupPixels) * kGroupBytes;
}

} // namespace

extern "C" {

int16_t JpegFetchRows(uint8_t* buffer, int16_t bottom, int16_t right, int16_t top, int16_t left, int16_t mode,
                      uint16_t, uint16_t) {
    const int width = right - left;
    if (!buffer || width <= 0 || bottom <= top || (mode != kModeColour && mode != kModeGrey)) return 0;
    const size_t row_bytes = exchange_row_bytes(mode, width);
    for (int row = top; row < bottom; ++row, buffer += row_bytes) {
        const VideoLine line(row);
        if (mode == kModeGrey)
            fetch_grey_row(line, left, width, buffer);
        else
            fetch_colour_row(line, left, width, buffer);
    }
    return 0;
}

int16_t JpegStoreRows(uint8_t* buffer, int16_t bottom, int16_t right, int16_t top, int16_t left, int16_t mode,
                      uint16_t, uint16_t) {
    const int width = right - left;
    if (!buffer || width <= 0 || bottom <= top || (mode != kModeColour && mode != kModeGrey)) return 0;
    const size_t row_bytes = exchange_row_bytes(mode, width);
    for (int row = top; row < bottom; ++row, buffer += row_bytes) {
        const VideoLine line(row);
        if (!line.present()) continue;
        if (mode == kModeGrey)
            store_grey_row(line, left, width, buffer);
        else
            store_colour_row(line, left, width, buffer);
    }
    return 0;
}

int16_t SKXJPEGSAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t options, char* text, uint16_t, uint16_t) {
    return with_codec<QzWritePicProc>("qz_jpegWritePic", [&](QzWritePicProc write) -> int16_t {
        if (!write) return kJpegNoEntry;
        char codec_text[QZ_TEXT_SIZE] = "";
        const int16_t grey = (options & QZ_OPTION_GREY) ? 1 : 0;
        const int bottom = y + height, right = x + width;
        int16_t result;
        if (bottom > SHRT_MAX || right > SHRT_MAX) { // the codec's coordinates are 16-bit
            std::strcpy(codec_text, "the rectangle reaches beyond 32767");
            result = QZ_ERR_RECTANGLE;
        } else {
            const std::string file = linux_path(path);
            result = write(file.c_str(), options, static_cast<int16_t>(bottom), static_cast<int16_t>(right),
                           y, x, grey, JpegFetchRows, 0, codec_text, 0);
        }
        pass_text(result, codec_text, text);
        return result;
    });
}

int16_t SKXJPEGLOADIMAGERECT(const char* path, int16_t x, int16_t y, char* text) {
    return with_codec<QzReadPicProc>("qz_jpegReadPic", [&](QzReadPicProc read) -> int16_t {
        if (!read) return kJpegNoEntry;
        char codec_text[QZ_TEXT_SIZE] = "";
        const std::string file = linux_path(path);
        const int16_t result = read(file.c_str(), x, y, JpegStoreRows, 0, codec_text, 0);
        pass_text(result, codec_text, text);
        return result;
    });
}

int16_t SKXJPEGISIMAGECOMPRESSED(const char* path) {
    return with_codec<QzIsImageCompressedProc>("qz_jpegIsImageCompressed",
                                               [&](QzIsImageCompressedProc test) -> int16_t {
                                                   if (!test) return 0;
                                                   return test(linux_path(path).c_str());
                                               });
}

} // extern "C"

} // namespace orlanda

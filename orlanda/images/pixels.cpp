// pixels.cpp: the two row routines between video memory and the pixel forms of the image files, the
// converters they choose from by (card variant, image type), and the integer colour arithmetic the
// converters share. A converter runs over a whole row of groups (four video words, or one word on the
// second card generation) so that the routines pay for one indirect call a row, not one a pixel.
#include "pixels.h"

#include "image_types.h"
#include "registers.h"
#include "state.h"

#include <algorithm>

namespace orlanda {

namespace {

// ---- Small helpers

uint8_t clamp_byte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Video memory and the 16-bit buffer forms are little-endian whatever the host.
uint16_t load_word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void store_word(uint8_t* p, uint16_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// Four bytes, the first lowest, whatever the host.
uint32_t load_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t kGreenLowBit = 0x8000; // the sixth green bit of the 16-bit RGB word
constexpr uint16_t kLumaBits = 0x00FF;

// The chroma terms of a group, added to each pixel's luminance.
struct Chroma {
    int bt, rt;
};
Chroma chroma(int8_t u, int8_t v) {
    return {(u * 456) >> 8, (v * 361) >> 8};
}

Rgb rgb_from(int y, Chroma c) {
    const uint8_t b = clamp_byte(y + c.bt);
    const uint8_t r = clamp_byte(y + c.rt);
    const int g = ((y * 436) >> 8) - ((r * 130) >> 8) - ((b * 50) >> 8);
    return {r, clamp_byte(g), b};
}

// U and V with all eight bits, gathered two bits a word from the top of the group down.
void chroma_bits(const uint16_t words[4], int& u, int& v) {
    u = v = 0;
    for (int i = 0; i < 4; ++i) {
        u = u << 2 | (words[i] >> 14 & 3);
        v = v << 2 | (words[i] >> 12 & 3);
    }
}

// ---- The YUV12 form: 12 bits a pixel (the word's chroma bits over all eight bits of Y), four pixels in
// three little-endian words, most significant bits first.

uint16_t yuv12_pixel(uint16_t word) {
    return static_cast<uint16_t>((word >> 12) << 8 | (word & kLumaBits));
}
uint16_t yuv12_word(uint16_t pixel) {
    return static_cast<uint16_t>((pixel >> 8) << 12 | (pixel & kLumaBits));
}

void pack_yuv12(uint8_t* out, const uint16_t words[4]) {
    uint16_t p[4];
    for (int i = 0; i < 4; ++i) p[i] = yuv12_pixel(words[i]);
    store_word(out, static_cast<uint16_t>(p[0] << 4 | p[1] >> 8));
    store_word(out + 2, static_cast<uint16_t>((p[1] & 0xFF) << 8 | p[2] >> 4));
    store_word(out + 4, static_cast<uint16_t>((p[2] & 0x0F) << 12 | p[3]));
}

// The four video words a packed group stands for.
void unpack_yuv12(const uint8_t* in, uint16_t words[4]) {
    const uint16_t a = load_word(in), b = load_word(in + 2), c = load_word(in + 4);
    const uint16_t p[4] = {static_cast<uint16_t>(a >> 4), static_cast<uint16_t>((a & 0x0F) << 8 | b >> 8),
                           static_cast<uint16_t>((b & 0xFF) << 4 | c >> 12),
                           static_cast<uint16_t>(c & 0x0FFF)};
    for (int i = 0; i < 4; ++i) words[i] = yuv12_word(p[i]);
}

// ---- Pixel forms of the buffer

enum class Form : uint8_t { None, Bgr, Rgb, Bgrx, Word16, Word15, Grey, Index8, Index4, Yuv12 };

// Bytes a pixel takes, as a fraction.
struct PixelSize {
    int num, den;
};
constexpr PixelSize pixel_size(Form f) {
    switch (f) {
    case Form::Bgr:
    case Form::Rgb: return {3, 1};
    case Form::Bgrx: return {4, 1};
    case Form::Word16:
    case Form::Word15: return {2, 1};
    case Form::Grey:
    case Form::Index8: return {1, 1};
    case Form::Index4: return {1, 2};
    case Form::Yuv12: return {3, 2};
    case Form::None: break;
    }
    return {0, 1};
}

Form read_form(uint16_t type) {
    switch (type) {
    case kBmp24:
    case kTga24: return Form::Bgr;
    case kTiffRgb: return Form::Rgb;
    case kTga32: return Form::Bgrx;
    case kTga16: return Form::Word16;
    case kBmpPalette:
    case kTiffPalette:
    case kPcxPalette:
    case kGifPalette: return Form::Word15;
    case kBmpGrey:
    case kTiffGrey:
    case kPcxGrey:
    case kGifGrey: return Form::Grey;
    case kYuv12c: return Form::Yuv12;
    default: return Form::None; // the 4-bit forms are only ever loaded
    }
}

// ---- Storing a pixel read from video memory

void put_word15(uint8_t*& out, uint16_t value, uint16_t* histogram) {
    store_word(out, value);
    out += 2;
    if (histogram && histogram[value] < kCounterLimit) ++histogram[value];
}

template <Form F>
void put(uint8_t*& out, Rgb c, uint16_t* histogram) {
    if constexpr (F == Form::Bgr || F == Form::Bgrx) {
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        if constexpr (F == Form::Bgrx) {
            out[3] = 0;
            out += 4;
        } else {
            out += 3;
        }
    } else if constexpr (F == Form::Rgb) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out += 3;
    } else if constexpr (F == Form::Word16) {
        store_word(out, rgb_to_word(c));
        out += 2;
    } else if constexpr (F == Form::Word15) {
        put_word15(out, static_cast<uint16_t>(rgb_to_word(c) & ~kGreenLowBit), histogram);
    } else if constexpr (F == Form::Grey) {
        *out++ = static_cast<uint8_t>(luma(c) >> 1);
    }
}

// ---- Fetching a pixel to be written to video memory. In half-width mode every second pixel is used.

Rgb palette_colour(const uint8_t* palette, unsigned index) {
    const uint8_t* e = palette + 4 * index; // blue, green, red, unused
    return {e[2], e[1], e[0]};
}

template <Form F, bool Half>
Rgb fetch(const uint8_t*& in, const uint8_t* palette) {
    constexpr int step = pixel_size(F).num * (Half ? 2 : 1);
    Rgb c{};
    if constexpr (F == Form::Bgr || F == Form::Bgrx)
        c = {in[2], in[1], in[0]};
    else if constexpr (F == Form::Rgb)
        c = {in[0], in[1], in[2]};
    else if constexpr (F == Form::Word16)
        c = word_to_rgb(load_word(in));
    else if constexpr (F == Form::Index8)
        c = palette_colour(palette, in[0]);
    in += step;
    return c;
}

// Two pixels of the 4-bit form: both nibbles of a byte, or in half-width mode the high nibbles of two.
template <bool Half>
void fetch_nibbles(const uint8_t*& in, const uint8_t* palette, Rgb& first, Rgb& second) {
    first = palette_colour(palette, in[0] >> 4);
    if constexpr (Half) {
        second = palette_colour(palette, in[1] >> 4);
        in += 2;
    } else {
        second = palette_colour(palette, in[0] & 0x0F);
        in += 1;
    }
}

void store_group(uint8_t* video, const uint16_t words[4]) {
    for (int i = 0; i < 4; ++i) store_word(video + 2 * i, words[i]);
}

// ---- Row converters. `calls` groups (first card generation, YUV12) or words (second generation).

using ReadRow = void (*)(const uint8_t* video, uint8_t* out, int calls, uint16_t* histogram);
using WriteRow = void (*)(const uint8_t* in, const uint8_t* palette, uint8_t* video, int calls);

// Variant-0 groups are turned into colours a batch at a time, through arrays of one value a pixel, so
// that the compiler can run the colour arithmetic over many pixels at once. The arithmetic is rgb_from's
// and rgb_to_word's, rearranged only where the result is the same for every input:
//   (y * 436) >> 8 == y + ((y * 180) >> 8) for y >= 0, which keeps the products within 16 bits.
constexpr int kBatchGroups = 64;
constexpr int kBatchPixels = 4 * kBatchGroups;

// A batch of colours: the three bytes of each pixel, or for the word forms the pixel's word.
struct ColourBatch {
    uint8_t r[kBatchPixels], g[kBatchPixels], b[kBatchPixels];
    uint16_t words[kBatchPixels];
};

// U or V of a group whose four words are `q` (the first in the low bits): the two bits at `shift` of each
// word are masked to bits 0, 16, 32 and 48, and one multiplication moves word i's pair to bit 54 - 2i, so
// that bits 48-55 hold the value, the first word's pair on top. The multiplication's other products all
// land below bit 40 or above bit 63, apart from one another, so nothing carries into those eight bits.
int8_t group_chroma(uint64_t q, int shift) {
    constexpr uint64_t kPairs = 0x0003000300030003;
    constexpr uint64_t kGather = (uint64_t{1} << 54) | (uint64_t{1} << 36) | (uint64_t{1} << 18) | 1;
    return static_cast<int8_t>(((q >> shift & kPairs) * kGather >> 48) & 0xFE); // bit 0 is not read
}

// The colours of `groups` (at most kBatchGroups) groups of video memory in the form F: the chroma terms of
// each group spread over its four pixels, then the colours of all the pixels at once. Every value fits
// 16 bits, products included (as unsigned), which lets the compiler work on eight pixels at a time.
template <Form F>
void group_colours(const uint8_t* video, int groups, ColourBatch& out) {
    int16_t bt[kBatchPixels], rt[kBatchPixels];
    for (int k = 0; k < groups; ++k) {
        const uint8_t* p = video + 8 * k;
        const uint64_t q = load_word(p) | uint64_t{load_word(p + 2)} << 16 |
                           uint64_t{load_word(p + 4)} << 32 | uint64_t{load_word(p + 6)} << 48;
        const Chroma c = chroma(group_chroma(q, 14), group_chroma(q, 12));
        for (int i = 0; i < 4; ++i) {
            bt[4 * k + i] = static_cast<int16_t>(c.bt);
            rt[4 * k + i] = static_cast<int16_t>(c.rt);
        }
    }
    const auto clamp = [](int16_t v) {
        return static_cast<uint16_t>(std::min<int16_t>(std::max<int16_t>(v, 0), 255));
    };
    const int n = 4 * groups;
    for (int i = 0; i < n; ++i) {
        const auto y = static_cast<int16_t>(load_word(video + 2 * i) & 0xFE);
        const uint16_t b = clamp(static_cast<int16_t>(y + bt[i]));
        const uint16_t r = clamp(static_cast<int16_t>(y + rt[i]));
        const auto y_term = static_cast<uint16_t>(static_cast<uint16_t>(y * 180) >> 8);
        const auto r_term = static_cast<uint16_t>(static_cast<uint16_t>(r * 130) >> 8);
        const auto b_term = static_cast<uint16_t>(static_cast<uint16_t>(b * 50) >> 8);
        const uint16_t g = clamp(static_cast<int16_t>(y + y_term - r_term - b_term));
        if constexpr (F == Form::Word15 || F == Form::Word16) {
            const auto rounded = [](uint16_t v, int half) {
                return static_cast<uint16_t>(std::min<int16_t>(static_cast<int16_t>(v + half), 255));
            };
            const uint16_t rr = rounded(r, 4), gr = rounded(g, 2), br = rounded(b, 4);
            uint16_t w = static_cast<uint16_t>((rr >> 3) << 10 | (gr >> 3) << 5 | br >> 3);
            if constexpr (F == Form::Word16) w = static_cast<uint16_t>(w | (gr >> 2 & 1) << 15);
            out.words[i] = w;
        } else {
            out.r[i] = static_cast<uint8_t>(r);
            out.g[i] = static_cast<uint8_t>(g);
            out.b[i] = static_cast<uint8_t>(b);
        }
    }
}

// Counts `n` words, each `times` over, into the 15-bit histogram.
void count_words(const uint16_t* words, int n, int times, uint16_t* histogram) {
    for (int i = 0; i < n; ++i) {
        uint16_t& count = histogram[words[i]];
        for (int t = 0; t < times; ++t) count = static_cast<uint16_t>(count + (count < kCounterLimit));
    }
}

template <Form F, bool Half>
void read_groups(const uint8_t* video, uint8_t* out, int calls, uint16_t* histogram) {
    constexpr int times = Half ? 2 : 1; // half-width video holds one pixel for two of the image
    if constexpr (F == Form::Grey) {
        for (int k = 0; k < 4 * calls; ++k)
            for (int t = 0; t < times; ++t) *out++ = static_cast<uint8_t>((video[2 * k] & 0xFE) >> 1);
    } else {
        ColourBatch c;
        for (int done = 0; done < calls; done += kBatchGroups, video += 8 * kBatchGroups) {
            const int n = 4 * std::min(kBatchGroups, calls - done);
            group_colours<F>(video, n / 4, c);
            if constexpr (F == Form::Word15 || F == Form::Word16) {
                for (int i = 0; i < n; ++i)
                    for (int t = 0; t < times; ++t, out += 2) store_word(out, c.words[i]);
                if (F == Form::Word15 && histogram) count_words(c.words, n, times, histogram);
            } else {
                for (int i = 0; i < n; ++i)
                    for (int t = 0; t < times; ++t) put<F>(out, Rgb{c.r[i], c.g[i], c.b[i]}, nullptr);
            }
        }
    }
}

template <bool Half>
void read_yuv12_groups(const uint8_t* video, uint8_t* out, int calls, uint16_t*) {
    for (int k = 0; k < calls; ++k, video += 8) {
        const uint16_t w[4] = {load_word(video), load_word(video + 2), load_word(video + 4),
                               load_word(video + 6)};
        if constexpr (!Half) {
            pack_yuv12(out, w);
            out += 6;
        } else {
            // Each half of the group becomes a group of its own, its chroma taken back from the terms.
            const YuvGroup g = decode_group(w);
            const Chroma c = chroma(g.u, g.v);
            const auto u = static_cast<int8_t>((c.bt * 141) >> 8);
            const auto v = static_cast<int8_t>((c.rt * 181) >> 8);
            uint8_t y[4];
            for (int i = 0; i < 4; ++i) y[i] = static_cast<uint8_t>(w[i] & kLumaBits);
            for (int half = 0; half < 2; ++half) {
                const uint8_t a = y[2 * half], b = y[2 * half + 1];
                uint16_t words[4];
                encode_group(YuvGroup{{a, a, b, b}, u, v}, words);
                pack_yuv12(out, words);
                out += 6;
            }
        }
    }
}

template <Form F, bool Half>
void read_words(const uint8_t* video, uint8_t* out, int calls, uint16_t* histogram) {
    constexpr int times = Half ? 2 : 1;
    for (int k = 0; k < calls; ++k, video += 2) {
        const uint16_t w = load_word(video);
        for (int t = 0; t < times; ++t) {
            if constexpr (F == Form::Word16) {
                store_word(out, w);
                out += 2;
            } else if constexpr (F == Form::Word15) {
                put_word15(out, static_cast<uint16_t>(w & ~kGreenLowBit), histogram);
            } else {
                put<F>(out, word_to_rgb(w), histogram);
            }
        }
    }
}

template <bool Half>
void read_yuv12_words(const uint8_t* video, uint8_t* out, int calls, uint16_t*) {
    for (int k = 0; k < calls; ++k, video += 8) {
        Rgb px[4];
        for (int i = 0; i < 4; ++i) px[i] = word_to_rgb(load_word(video + 2 * i));
        const Rgb groups[2][4] = {{px[0], px[0], px[1], px[1]}, {px[2], px[2], px[3], px[3]}};
        for (int n = 0; n < (Half ? 2 : 1); ++n) {
            uint16_t words[4];
            encode_group(rgb_to_group(Half ? groups[n] : px), words);
            pack_yuv12(out, words);
            out += 6;
        }
    }
}

// Colours on their way into variant-0 groups go the other way in batches of the same size. The pixels of
// the source are fetched into arrays of one byte a pixel, laid out by place in the group: four planes of
// kBatchGroups, pixel i of group k at i * kBatchGroups + k, so that every step after the fetch runs along
// whole planes, the same thing to each element. The arithmetic is luma's and rgb_to_group's, rearranged
// only where the result is the same for every input:
//   luma's weighted sum is at most 256 * 255 + 128, so it fits 16 bits and never needs the limit of 255;
//   (141 * x) >> 8 == x + ((-115 * x) >> 8) and (181 * x) >> 8 == x + ((-75 * x) >> 8), which keep the
//   products of a group's chroma sums (|x| <= 255) within 16 bits.
struct PixelBatch {
    uint8_t r[kBatchPixels], g[kBatchPixels], b[kBatchPixels];
};

constexpr int batch_place(int n) { // the n-th pixel of the batch in its planes
    return n % 4 * kBatchGroups + n / 4;
}

template <Form F, bool Half>
void fetch_batch(const uint8_t*& in, const uint8_t* palette, int groups, PixelBatch& out) {
    const auto put = [&out](int n, Rgb c) {
        out.r[batch_place(n)] = c.r;
        out.g[batch_place(n)] = c.g;
        out.b[batch_place(n)] = c.b;
    };
    const int pixels = 4 * groups;
    if constexpr ((F == Form::Bgr || F == Form::Rgb) && !Half) {
        // A group's twelve bytes as three 32-bit words: byte j of its pixel i is byte 3i + j of the twelve.
        // Each channel's four bytes are gathered into one word (whole words in, not a byte at a time),
        // byte i of which then goes to plane i.
        uint32_t channel[3][kBatchGroups];
        const uint8_t* const src = in;
        for (int k = 0; k < groups; ++k) {
            const uint8_t* s = src + 12 * k;
            const uint32_t a = load_u32(s), b = load_u32(s + 4), c = load_u32(s + 8);
            channel[0][k] = (a & 0xFF) | (a >> 24) << 8 | (b >> 16 & 0xFF) << 16 | (c >> 8 & 0xFF) << 24;
            channel[1][k] = (a >> 8 & 0xFF) | (b & 0xFF) << 8 | (b >> 24) << 16 | (c >> 16 & 0xFF) << 24;
            channel[2][k] = (a >> 16 & 0xFF) | (b >> 8 & 0xFF) << 8 | (c & 0xFF) << 16 | (c >> 24) << 24;
        }
        in += 12 * groups;
        constexpr int red = F == Form::Rgb ? 0 : 2, blue = 2 - red;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < groups; ++k) {
                out.r[i * kBatchGroups + k] = static_cast<uint8_t>(channel[red][k] >> 8 * i);
                out.g[i * kBatchGroups + k] = static_cast<uint8_t>(channel[1][k] >> 8 * i);
                out.b[i * kBatchGroups + k] = static_cast<uint8_t>(channel[blue][k] >> 8 * i);
            }
    } else if constexpr (F == Form::Index8 || F == Form::Bgrx) {
        // Each pixel as one word, blue in the low byte (its palette entry, or the pixel itself), then all
        // of them split at once.
        constexpr int step = pixel_size(F).num * (Half ? 2 : 1);
        uint32_t entry[kBatchPixels];
        for (int n = 0; n < pixels; ++n)
            entry[batch_place(n)] = load_u32(F == Form::Index8 ? palette + 4 * in[step * n] : in + step * n);
        for (int i = 0; i < 4; ++i)
            for (int n = i * kBatchGroups; n < i * kBatchGroups + groups; ++n) {
                out.b[n] = static_cast<uint8_t>(entry[n]);
                out.g[n] = static_cast<uint8_t>(entry[n] >> 8);
                out.r[n] = static_cast<uint8_t>(entry[n] >> 16);
            }
        in += step * pixels;
    } else if constexpr (F == Form::Index4) {
        for (int n = 0; n < pixels; n += 2) {
            Rgb first, second;
            fetch_nibbles<Half>(in, palette, first, second);
            put(n, first);
            put(n + 1, second);
        }
    } else {
        for (int n = 0; n < pixels; ++n) put(n, fetch<F, Half>(in, palette));
    }
}

// The groups of a batch into video memory: the words of rgb_to_group's group as encode_group lays it out.
void store_batch(const PixelBatch& p, int groups, uint8_t* video) {
    uint16_t y[kBatchPixels];
    int16_t blue[kBatchPixels], red[kBatchPixels]; // each pixel's colour less its luminance
    for (int i = 0; i < 4; ++i)
        for (int k = i * kBatchGroups; k < i * kBatchGroups + groups; ++k) {
            const auto sum = static_cast<uint16_t>(static_cast<uint16_t>(77 * p.r[k]) +
                                                   static_cast<uint16_t>(150 * p.g[k]) +
                                                   static_cast<uint16_t>(29 * p.b[k]) + 128);
            y[k] = static_cast<uint16_t>(sum >> 8 & 0xFE);
            blue[k] = static_cast<int16_t>(p.b[k] - y[k]);
            red[k] = static_cast<int16_t>(p.r[k] - y[k]);
        }
    uint16_t u[kBatchGroups], v[kBatchGroups]; // the low byte of each group's U and V
    for (int k = 0; k < groups; ++k) {
        constexpr int g = kBatchGroups;
        const auto b = static_cast<int16_t>((blue[k] + blue[g + k] + blue[2 * g + k] + blue[3 * g + k]) >> 2);
        const auto r = static_cast<int16_t>((red[k] + red[g + k] + red[2 * g + k] + red[3 * g + k]) >> 2);
        u[k] = static_cast<uint16_t>((b + static_cast<int16_t>(static_cast<int16_t>(-115 * b) >> 8)) & 0xFF);
        v[k] = static_cast<uint16_t>((r + static_cast<int16_t>(static_cast<int16_t>(-75 * r) >> 8)) & 0xFF);
    }
    // Word i of a group: U's bits 7-2i and 6-2i at 15 and 14, V's at 13 and 12.
    for (int k = 0; k < groups; ++k, video += 8)
        for (int i = 0; i < 4; ++i)
            store_word(video + 2 * i,
                       static_cast<uint16_t>(y[i * kBatchGroups + k] |
                                             (static_cast<uint16_t>(u[k] << (2 * i + 8)) & 0xC000) |
                                             (static_cast<uint16_t>(v[k] << (2 * i + 6)) & 0x3000)));
}

template <Form F, bool Half>
void write_groups(const uint8_t* in, const uint8_t* palette, uint8_t* video, int calls) {
    PixelBatch batch;
    for (int done = 0; done < calls; done += kBatchGroups, video += 8 * kBatchGroups) {
        const int groups = std::min(kBatchGroups, calls - done);
        fetch_batch<F, Half>(in, palette, groups, batch);
        store_batch(batch, groups, video);
    }
}

template <bool Half>
void write_yuv12_groups(const uint8_t* in, const uint8_t*, uint8_t* video, int calls) {
    for (int k = 0; k < calls; ++k, video += 8) {
        uint16_t words[4];
        unpack_yuv12(in, words);
        in += 6;
        if constexpr (Half) {
            // Two packed groups make one: the first and third luminance of each, the chroma of both
            // halved and added.
            uint16_t next[4];
            unpack_yuv12(in, next);
            in += 6;
            int u1, v1, u2, v2;
            chroma_bits(words, u1, v1);
            chroma_bits(next, u2, v2);
            const auto u =
                static_cast<int8_t>((static_cast<int8_t>(u1) >> 1) + (static_cast<int8_t>(u2) >> 1));
            const auto v =
                static_cast<int8_t>((static_cast<int8_t>(v1) >> 1) + (static_cast<int8_t>(v2) >> 1));
            const YuvGroup g{{static_cast<uint8_t>(words[0]), static_cast<uint8_t>(words[2]),
                              static_cast<uint8_t>(next[0]), static_cast<uint8_t>(next[2])},
                             u,
                             v};
            encode_group(g, words);
        }
        store_group(video, words);
    }
}

template <Form F, bool Half>
void write_words(const uint8_t* in, const uint8_t* palette, uint8_t* video, int calls) {
    for (int k = 0; k < calls; ++k) {
        if constexpr (F == Form::Word16) {
            store_word(video, load_word(in));
            in += Half ? 4 : 2;
            video += 2;
        } else if constexpr (F == Form::Index4) {
            Rgb a, b;
            fetch_nibbles<Half>(in, palette, a, b);
            store_word(video, rgb_to_word(a));
            store_word(video + 2, rgb_to_word(b));
            video += 4;
        } else {
            store_word(video, rgb_to_word(fetch<F, Half>(in, palette)));
            video += 2;
        }
    }
}

// The first generation's colours of a packed group, stored as 16-bit RGB words.
void store_yuv12_as_words(uint8_t* video, const uint16_t words[4], int first, int second) {
    const YuvGroup g = decode_group(words);
    const Chroma c = chroma(g.u, g.v);
    store_word(video, rgb_to_word(rgb_from(g.y[first], c)));
    store_word(video + 2, rgb_to_word(rgb_from(g.y[second], c)));
}

template <bool Half>
void write_yuv12_words(const uint8_t* in, const uint8_t*, uint8_t* video, int calls) {
    for (int k = 0; k < calls; ++k, video += 8) {
        uint16_t words[4];
        unpack_yuv12(in, words);
        in += 6;
        if constexpr (Half) { // every second pixel of two packed groups, each with its own group's chroma
            uint16_t next[4];
            unpack_yuv12(in, next);
            in += 6;
            store_yuv12_as_words(video, words, 0, 2);
            store_yuv12_as_words(video + 4, next, 0, 2);
        } else {
            store_yuv12_as_words(video, words, 0, 1);
            store_yuv12_as_words(video + 4, words, 2, 3);
        }
    }
}

// ---- The converter tables, indexed by (card variant, image type)

struct ReadConverter {
    ReadRow row[2]; // normal, half-width
    Form form;
    int words; // video words a call
};
struct WriteConverter {
    WriteRow row[2];
    Form form;
    int words;
};

template <Form F>
constexpr ReadConverter kGroupReader{{read_groups<F, false>, read_groups<F, true>}, F, 4};
template <Form F>
constexpr ReadConverter kWordReader{{read_words<F, false>, read_words<F, true>}, F, 1};
constexpr ReadConverter kYuvGroupReader{{read_yuv12_groups<false>, read_yuv12_groups<true>}, Form::Yuv12, 4};
constexpr ReadConverter kYuvWordReader{{read_yuv12_words<false>, read_yuv12_words<true>}, Form::Yuv12, 4};
constexpr ReadConverter kNoReader{{nullptr, nullptr}, Form::None, 1};

template <Form F>
constexpr WriteConverter kGroupWriter{{write_groups<F, false>, write_groups<F, true>}, F, 4};
template <Form F>
constexpr WriteConverter kWordWriter{
    {write_words<F, false>, write_words<F, true>}, F, F == Form::Index4 ? 2 : 1};
constexpr WriteConverter kYuvGroupWriter{
    {write_yuv12_groups<false>, write_yuv12_groups<true>}, Form::Yuv12, 4};
constexpr WriteConverter kYuvWordWriter{{write_yuv12_words<false>, write_yuv12_words<true>}, Form::Yuv12, 4};

// Type codes 0..15: BMP 24, BMP palette, BMP grey, BMP 4-bit, TGA 32, TGA 24, TGA 16, YUV12C, TIFF RGB,
// TIFF palette, TIFF grey, PCX palette, PCX grey, PCX 4-bit, GIF palette, GIF grey.
constexpr ReadConverter kReaders[2][kImageTypeCount] = {
    {kGroupReader<Form::Bgr>, kGroupReader<Form::Word15>, kGroupReader<Form::Grey>, kNoReader,
     kGroupReader<Form::Bgrx>, kGroupReader<Form::Bgr>, kGroupReader<Form::Word16>, kYuvGroupReader,
     kGroupReader<Form::Rgb>, kGroupReader<Form::Word15>, kGroupReader<Form::Grey>,
     kGroupReader<Form::Word15>, kGroupReader<Form::Grey>, kNoReader, kGroupReader<Form::Word15>,
     kGroupReader<Form::Grey>},
    {kWordReader<Form::Bgr>, kWordReader<Form::Word15>, kWordReader<Form::Grey>, kNoReader,
     kWordReader<Form::Bgrx>, kWordReader<Form::Bgr>, kWordReader<Form::Word16>, kYuvWordReader,
     kWordReader<Form::Rgb>, kWordReader<Form::Word15>, kWordReader<Form::Grey>, kWordReader<Form::Word15>,
     kWordReader<Form::Grey>, kNoReader, kWordReader<Form::Word15>, kWordReader<Form::Grey>},
};

constexpr WriteConverter kWriters[2][kImageTypeCount] = {
    {kGroupWriter<Form::Bgr>, kGroupWriter<Form::Index8>, kGroupWriter<Form::Index8>,
     kGroupWriter<Form::Index4>, kGroupWriter<Form::Bgrx>, kGroupWriter<Form::Bgr>,
     kGroupWriter<Form::Word16>, kYuvGroupWriter, kGroupWriter<Form::Rgb>, kGroupWriter<Form::Index8>,
     kGroupWriter<Form::Index8>, kGroupWriter<Form::Index8>, kGroupWriter<Form::Index8>,
     kGroupWriter<Form::Index4>, kGroupWriter<Form::Index8>, kGroupWriter<Form::Index8>},
    {kWordWriter<Form::Bgr>, kWordWriter<Form::Index8>, kWordWriter<Form::Index8>, kWordWriter<Form::Index4>,
     kWordWriter<Form::Bgrx>, kWordWriter<Form::Bgr>, kWordWriter<Form::Word16>, kYuvWordWriter,
     kWordWriter<Form::Rgb>, kWordWriter<Form::Index8>, kWordWriter<Form::Index8>, kWordWriter<Form::Index8>,
     kWordWriter<Form::Index8>, kWordWriter<Form::Index4>, kWordWriter<Form::Index8>,
     kWordWriter<Form::Index8>},
};

// ---- The rectangle a call covers, in whole calls of the converter and whole rows

struct Span {
    int calls;     // calls a row of the rectangle takes
    int bytes;     // buffer bytes a call takes
    int first;     // the calls [first, end) of each row lie inside video memory,
    int end;       //
    int first_row; // and so do the rows [first_row, end_row)
    int end_row;
};

// Whatever the caller passes, only video memory's 1024 x 512 pixels are touched; the buffer keeps the
// layout of the whole rectangle, so what lies outside is skipped in it.
Span span(Form form, int words, int x, int y, int width, int rows) {
    const bool half = state().HalfWidthMode != 0;
    const int pixels = half ? width / 2 : width; // video words a row
    const PixelSize size = pixel_size(form);
    Span s{};
    s.calls = pixels / words;
    s.bytes = words * (half ? 2 : 1) * size.num / size.den;
    s.first = x < 0 ? (-x + words - 1) / words : 0;
    s.end = x >= kVideoWidth ? 0 : std::min(s.calls, (kVideoWidth - x) / words);
    s.first_row = y < 0 ? -y : 0;
    s.end_row = std::min(rows, kVideoHeight - y);
    return s;
}

int variant() {
    return state().CardVariant != 0 ? 1 : 0;
}

} // namespace

// ---- Colour arithmetic

YuvGroup decode_group(const uint16_t words[4]) {
    int u, v;
    chroma_bits(words, u, v);
    YuvGroup g{};
    for (int i = 0; i < 4; ++i) g.y[i] = static_cast<uint8_t>(words[i] & 0xFE);
    g.u = static_cast<int8_t>(u & 0xFE);
    g.v = static_cast<int8_t>(v & 0xFE);
    return g;
}

void encode_group(const YuvGroup& g, uint16_t words[4]) {
    const auto u = static_cast<uint8_t>(g.u), v = static_cast<uint8_t>(g.v);
    for (int i = 0; i < 4; ++i) {
        const int shift = 6 - 2 * i;
        words[i] = static_cast<uint16_t>(g.y[i] | (u >> shift & 3) << 14 | (v >> shift & 3) << 12);
    }
}

Rgb yuv_to_rgb(uint8_t y, int8_t u, int8_t v) {
    return rgb_from(y, chroma(u, v));
}

uint8_t luma(Rgb c) {
    return static_cast<uint8_t>(std::min((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8, 255));
}

YuvGroup rgb_to_group(const Rgb pixels[4]) {
    YuvGroup g{};
    int blue = 0, red = 0;
    for (int i = 0; i < 4; ++i) {
        g.y[i] = static_cast<uint8_t>(luma(pixels[i]) & 0xFE);
        blue += pixels[i].b - g.y[i];
        red += pixels[i].r - g.y[i];
    }
    g.u = static_cast<int8_t>((141 * (blue >> 2)) >> 8);
    g.v = static_cast<int8_t>((181 * (red >> 2)) >> 8);
    return g;
}

uint16_t rgb_to_word(Rgb c) {
    const int b = std::min(c.b + 4, 255), g = std::min(c.g + 2, 255), r = std::min(c.r + 4, 255);
    return static_cast<uint16_t>((g >> 2 & 1) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

Rgb word_to_rgb(uint16_t word) {
    return {static_cast<uint8_t>((word >> 10 & 31) * 8),
            static_cast<uint8_t>((word >> 5 & 31) * 8 + ((word & kGreenLowBit) ? 4 : 0)),
            static_cast<uint8_t>((word & 31) * 8)};
}

size_t read_row_bytes(uint16_t type, int width) {
    if (type >= kImageTypeCount || width <= 0) return 0;
    const PixelSize size = pixel_size(read_form(type));
    return static_cast<size_t>(width) * static_cast<size_t>(size.num) / static_cast<size_t>(size.den);
}

extern "C" {

// Each row is addressed afresh: a row never crosses a selector, but consecutive rows may.
int16_t ReadVideoRows(uint8_t* buffer, int16_t x, int16_t y, int16_t width, int16_t rows, uint16_t type,
                      uint16_t* histogram) {
    if (!buffer || type >= kImageTypeCount || width <= 0 || rows <= 0) return 1;
    const ReadConverter& c = kReaders[variant()][type];
    const ReadRow convert = c.row[state().HalfWidthMode != 0];
    if (!convert) return 1;
    const Span s = span(c.form, c.words, x, y, width, rows);
    const size_t stride = static_cast<size_t>(s.calls) * static_cast<size_t>(s.bytes);
    for (int r = s.first_row; r < s.end_row && s.first < s.end; ++r) {
        const uint8_t* video = video_pixel_address(x + s.first * c.words, y + r);
        if (!video) break; // video memory is not mapped
        convert(video, buffer + r * stride + static_cast<size_t>(s.first * s.bytes), s.end - s.first,
                histogram);
    }
    return 1;
}

int16_t WriteVideoRows(const uint8_t* source, const uint8_t* palette, int16_t x, int16_t y, int16_t width,
                       int16_t rows, uint16_t type) {
    if (!source || type >= kImageTypeCount || width <= 0 || rows <= 0) return 1;
    const WriteConverter& c = kWriters[variant()][type];
    if (!palette && (c.form == Form::Index8 || c.form == Form::Index4)) return 1;
    const WriteRow convert = c.row[state().HalfWidthMode != 0];
    const Span s = span(c.form, c.words, x, y, width, rows);
    const size_t stride = static_cast<size_t>(s.calls) * static_cast<size_t>(s.bytes);
    for (int r = s.first_row; r < s.end_row && s.first < s.end; ++r) {
        uint8_t* video = video_pixel_address(x + s.first * c.words, y + r);
        if (!video) break;
        convert(source + r * stride + static_cast<size_t>(s.first * s.bytes), palette, video,
                s.end - s.first);
    }
    return 1;
}

} // extern "C"

} // namespace orlanda

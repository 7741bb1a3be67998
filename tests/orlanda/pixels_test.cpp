// The row routines between video memory and the pixel forms of the image files, on both card variants:
// the colour arithmetic's known values, the group layout of the first variant, round trips through every
// form, the YUV12 packing, half-width mode, the histogram, and calls reaching past video memory.
#include "card_fixture.h"
#include "images/image_types.h"
#include "images/pixels.h"
#include "registers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orlanda::Rgb;
using orlanda::state;

constexpr int kLine = 2048; // bytes a video line

class Pixels : public pvtest::OnCard {
  protected:
    void SetUp() override {
        OnCard::SetUp();
        state().config.PortAddress = 0x2AD6;
        state().config.VideoAddress = 15;
        orlanda::write_register(0x06, 0x0F); // the card's memory at megabyte 15
        ASSERT_TRUE(orlanda::map_video_memory());
        memory = machine::card::video_memory();
        std::memset(memory, 0, 0x100000);
        for (int i = 0; i < 256; ++i) { // entry i: blue i, green 255 - i, red 4 i
            palette[4 * i] = static_cast<uint8_t>(i);
            palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
            palette[4 * i + 2] = static_cast<uint8_t>(4 * i);
            palette[4 * i + 3] = 0x5A;
        }
    }
    void use_variant(int variant) { state().CardVariant = static_cast<uint16_t>(variant); }
    uint16_t word(int x, int y) const {
        const uint8_t* p = memory + y * kLine + 2 * x;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    void set_words(int x, int y, std::vector<uint16_t> words) {
        for (uint16_t w : words) {
            memory[y * kLine + 2 * x] = static_cast<uint8_t>(w);
            memory[y * kLine + 2 * x + 1] = static_cast<uint8_t>(w >> 8);
            ++x;
        }
    }
    std::vector<uint16_t> words(int x, int y, int count) const {
        std::vector<uint16_t> out;
        for (int i = 0; i < count; ++i) out.push_back(word(x + i, y));
        return out;
    }
    Rgb colour(int index) const {
        return {palette[4 * index + 2], palette[4 * index + 1], palette[4 * index]};
    }

    uint8_t* memory = nullptr;
    uint8_t palette[1024] = {};
};

// The four words of a variant-0 group of one luminance and the given chroma.
std::vector<uint16_t> group_words(orlanda::YuvGroup g) {
    uint16_t w[4];
    orlanda::encode_group(g, w);
    return {w[0], w[1], w[2], w[3]};
}

// The video words a packed YUV12 group stands for (bits 8-11 zero).
std::vector<uint16_t> unpack_yuv12(const uint8_t* b) {
    const unsigned a = b[0] | b[1] << 8, c = b[2] | b[3] << 8, d = b[4] | b[5] << 8;
    const unsigned p[4] = {a >> 4, (a & 0xF) << 8 | c >> 8, (c & 0xFF) << 4 | d >> 12, d & 0xFFF};
    std::vector<uint16_t> out;
    for (unsigned v : p) out.push_back(static_cast<uint16_t>((v >> 8) << 12 | (v & 0xFF)));
    return out;
}

} // namespace

TEST(PixelColours, ArithmeticKnownValues) {
    using orlanda::yuv_to_rgb;
    EXPECT_EQ(yuv_to_rgb(128, 0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(yuv_to_rgb(200, 0, 120), (Rgb{255, 172, 200})); // red clamped; green from the clamped red
    EXPECT_EQ(yuv_to_rgb(200, -100, 0), (Rgb{200, 235, 21})); // -45600 >> 8 is -179, not -178
    EXPECT_EQ(yuv_to_rgb(10, -128, 127), (Rgb{189, 0, 0}));   // green below 0 becomes 0

    EXPECT_EQ(orlanda::luma({255, 0, 0}), 77);
    EXPECT_EQ(orlanda::luma({255, 255, 255}), 255);
    EXPECT_EQ(orlanda::rgb_to_word({255, 255, 255}), 0xFFFF);
    EXPECT_EQ(orlanda::rgb_to_word({0, 4, 0}), 0x8000); // only the sixth green bit
    EXPECT_EQ(orlanda::rgb_to_word({3, 1, 252}), 0x001F);
    EXPECT_EQ(orlanda::word_to_rgb(0x8000), (Rgb{0, 4, 0}));
    EXPECT_EQ(orlanda::word_to_rgb(0xFFFF), (Rgb{248, 252, 248}));
    EXPECT_EQ(orlanda::word_to_rgb(0x7C00), (Rgb{248, 0, 0}));

    const Rgb red[4] = {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}};
    const orlanda::YuvGroup g = orlanda::rgb_to_group(red);
    for (uint8_t y : g.y) EXPECT_EQ(y, 76); // 77 with bit 0 cleared
    EXPECT_EQ(g.v, 126);                    // (181 x 179) >> 8
    EXPECT_EQ(g.u, -42);                    // (141 x -76) >> 8, rounded down

    // Decoding drops bit 0 of each Y and the lowest bit of U and V.
    const uint16_t all[4] = {0xF0FF, 0xF0FF, 0xF0FF, 0xF0FF};
    const orlanda::YuvGroup d = orlanda::decode_group(all);
    EXPECT_EQ(d.y[0], 0xFE);
    EXPECT_EQ(d.u, -2);
    EXPECT_EQ(d.v, -2);
    EXPECT_EQ(orlanda::read_row_bytes(orlanda::kYuv12c, 640), 960u);
    EXPECT_EQ(orlanda::read_row_bytes(orlanda::kTga32, 640), 2560u);
    EXPECT_EQ(orlanda::read_row_bytes(orlanda::kBmp4, 640), 0u);
    EXPECT_EQ(orlanda::read_row_bytes(16, 640), 0u);
}

TEST_F(Pixels, GreyGroupReadsAsMidGreyInEveryForm) {
    set_words(0, 7, group_words({{128, 128, 128, 128}, 0, 0}));
    struct Case {
        uint16_t type;
        std::vector<uint8_t> bytes; // the first pixel
    };
    const Case cases[] = {
        {orlanda::kBmp24, {128, 128, 128}},
        {orlanda::kTga24, {128, 128, 128}},
        {orlanda::kTiffRgb, {128, 128, 128}},
        {orlanda::kTga32, {128, 128, 128, 0}},
        {orlanda::kTga16, {0x10, 0x42}},
        {orlanda::kBmpPalette, {0x10, 0x42}},
        {orlanda::kBmpGrey, {64}},
        {orlanda::kGifGrey, {64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        std::vector<uint8_t> buffer(64, 0xEE);
        std::vector<uint16_t> histogram(orlanda::kColourCount);
        EXPECT_EQ(orlanda::ReadVideoRows(buffer.data(), 0, 7, 4, 1, c.type, histogram.data()), 1);
        const size_t n = c.bytes.size();
        for (size_t px = 0; px < 4; ++px)
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + px * n, buffer.begin() + (px + 1) * n), c.bytes);
        EXPECT_EQ(buffer[4 * n], 0xEE); // nothing past the row
    }
}

TEST_F(Pixels, RedOnTheFirstVariantIsOneGroupOfSharedChroma) {
    const uint8_t bgr[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    orlanda::WriteVideoRows(bgr, nullptr, 8, 3, 4, 1, orlanda::kBmp24);
    // Y = 76 in each word; V = 126 (01 11 11 10) and U = -42 (11 01 01 10) two bits a word, top first.
    EXPECT_EQ(words(8, 3, 5), (std::vector<uint16_t>{0xD04C, 0x704C, 0x704C, 0xA04C, 0}));

    // A bright pixel with strong red chroma reads with red clamped.
    set_words(0, 0, group_words({{254, 254, 254, 254}, 0, 126}));
    uint8_t rgb[12] = {};
    orlanda::ReadVideoRows(rgb, 0, 0, 4, 1, orlanda::kTiffRgb, nullptr);
    EXPECT_EQ(rgb[0], 255);
}

TEST_F(Pixels, HistogramCountsEachPixelAndStopsAt32767) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        use_variant(variant);
        std::memset(memory, 0xFF, 0x100000); // variant 1: white; variant 0: Y 254, U = V = -2
        std::vector<uint16_t> histogram(orlanda::kColourCount);
        std::vector<uint8_t> row(2 * 1024);
        for (int y = 0; y < 40; ++y)
            orlanda::ReadVideoRows(row.data(), 0, y, 1024, 1, orlanda::kGifPalette, histogram.data());
        const uint16_t value = static_cast<uint16_t>(row[0] | row[1] << 8);
        EXPECT_EQ(value & 0x8000, 0);
        EXPECT_EQ(histogram[value], orlanda::kCounterLimit); // 40960 pixels seen
        if (variant == 1) {
            EXPECT_EQ(value, 0x7FFF);
        }
        histogram[value] = 0;
        EXPECT_EQ(std::count(histogram.begin(), histogram.end(), 0), orlanda::kColourCount);
    }
}

// The first variant's rows are converted many pixels at a time; every U and V bit pattern (their ignored
// low bits too), each with luminances spread over all 256 values and junk in bits 8-11, must read as the
// colour arithmetic gives it, pixel by pixel.
TEST_F(Pixels, GroupsReadAsTheColourArithmeticForEveryChroma) {
    use_variant(0);
    constexpr int kGroups = 65536, kRows = 4 * kGroups / 1024;
    const auto luma = [](int group, int i) { return (group * 7 + i * 67) & 0xFF; };
    for (int group = 0; group < kGroups; ++group) {
        const int u = group >> 8, v = group & 0xFF;
        for (int i = 0; i < 4; ++i) {
            const int shift = 6 - 2 * i;
            const auto w = static_cast<uint16_t>(luma(group, i) | (group + i) % 16 << 8 |
                                                 (u >> shift & 3) << 14 | (v >> shift & 3) << 12);
            memory[8 * group + 2 * i] = static_cast<uint8_t>(w);
            memory[8 * group + 2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
    }
    std::vector<uint8_t> word15(2 * 4 * kGroups), word16(word15.size()), bgr(3 * 4 * kGroups);
    std::vector<uint16_t> histogram(orlanda::kColourCount);
    orlanda::ReadVideoRows(word15.data(), 0, 0, 1024, kRows, orlanda::kGifPalette, histogram.data());
    orlanda::ReadVideoRows(word16.data(), 0, 0, 1024, kRows, orlanda::kTga16, nullptr);
    orlanda::ReadVideoRows(bgr.data(), 0, 0, 1024, kRows, orlanda::kBmp24, nullptr);

    std::vector<int> counted(orlanda::kColourCount);
    int wrong = 0;
    for (int group = 0; group < kGroups; ++group)
        for (int i = 0; i < 4; ++i) {
            const int p = 4 * group + i;
            const Rgb c = orlanda::yuv_to_rgb(static_cast<uint8_t>(luma(group, i) & 0xFE),
                                              static_cast<int8_t>((group >> 8) & 0xFE),
                                              static_cast<int8_t>(group & 0xFE));
            const uint16_t want = orlanda::rgb_to_word(c);
            ++counted[want & 0x7FFF];
            const bool right = (word15[2 * p] | word15[2 * p + 1] << 8) == (want & 0x7FFF) &&
                               (word16[2 * p] | word16[2 * p + 1] << 8) == want &&
                               Rgb{bgr[3 * p + 2], bgr[3 * p + 1], bgr[3 * p]} == c;
            if (!right && ++wrong <= 5) ADD_FAILURE() << "group " << group << " pixel " << i;
        }
    EXPECT_EQ(wrong, 0);
    for (int value = 0; value < orlanda::kColourCount; ++value)
        ASSERT_EQ(histogram[value], std::min(counted[value], int{orlanda::kCounterLimit})) << value;
}

// The first variant's writers (which work a batch of groups at a time) against rgb_to_group and
// encode_group a group at a time, in every source form and both width modes: rows of 255 groups, so
// several whole batches and a part one, of random bytes that are often 0, 1, 254 or 255 so that luminance
// and chroma reach their ends.
TEST_F(Pixels, GroupsWriteAsTheColourArithmeticInEveryForm) {
    use_variant(0);
    uint32_t seed = 7;
    const auto random_byte = [&seed] {
        seed = seed * 1103515245 + 12345;
        const auto r = static_cast<uint8_t>(seed >> 16);
        constexpr uint8_t kEnds[4] = {0, 1, 254, 255};
        return (seed >> 30) == 0 ? kEnds[r & 3] : r;
    };
    struct Case {
        uint16_t type;
        int bits; // a pixel of the source
    };
    const Case cases[] = {{orlanda::kBmp24, 24}, {orlanda::kTiffRgb, 24},   {orlanda::kTga32, 32},
                          {orlanda::kTga16, 16}, {orlanda::kGifPalette, 8}, {orlanda::kPcx4, 4}};
    constexpr int kWords = 1020, kRows = 3; // video words a row
    for (const bool half : {false, true}) {
        state().HalfWidthMode = half;
        const int width = half ? 2 * kWords : kWords;
        for (const Case& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + (half ? " half-width" : ""));
            for (uint8_t& b : palette) b = random_byte();
            std::vector<uint8_t> source(static_cast<size_t>(width * c.bits / 8 * kRows));
            for (uint8_t& b : source) b = random_byte();
            std::memset(memory, 0, 0x100000);
            orlanda::WriteVideoRows(source.data(), palette, 0, 0, static_cast<int16_t>(width), kRows, c.type);

            const auto pixel = [&](int row, int p) -> Rgb { // the image's pixel p of the row
                const uint8_t* s = source.data() + static_cast<size_t>(row * width * c.bits / 8);
                switch (c.type) {
                case orlanda::kBmp24: return {s[3 * p + 2], s[3 * p + 1], s[3 * p]};
                case orlanda::kTiffRgb: return {s[3 * p], s[3 * p + 1], s[3 * p + 2]};
                case orlanda::kTga32: return {s[4 * p + 2], s[4 * p + 1], s[4 * p]};
                case orlanda::kTga16:
                    return orlanda::word_to_rgb(static_cast<uint16_t>(s[2 * p] | s[2 * p + 1] << 8));
                case orlanda::kGifPalette: return colour(s[p]);
                default: return colour(p % 2 ? s[p / 2] & 0x0F : s[p / 2] >> 4);
                }
            };
            int wrong = 0;
            for (int row = 0; row < kRows; ++row)
                for (int group = 0; group < kWords / 4; ++group) {
                    Rgb px[4];
                    for (int i = 0; i < 4; ++i) px[i] = pixel(row, (4 * group + i) * (half ? 2 : 1));
                    uint16_t want[4];
                    orlanda::encode_group(orlanda::rgb_to_group(px), want);
                    if (words(4 * group, row, 4) != std::vector<uint16_t>(want, want + 4) && ++wrong <= 5)
                        ADD_FAILURE() << "row " << row << " group " << group;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(word(kWords, 0), 0); // nothing past the row
        }
    }
}

TEST_F(Pixels, FourBitImageOnTheSecondVariantWritesTwoWordsAByte) {
    use_variant(1);
    const uint8_t source[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}; // two rows of width 8
    orlanda::WriteVideoRows(source, palette, 0, 20, 8, 2, orlanda::kBmp4);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 8; ++x) {
            const int nibble = row * 8 + x + 1 == 16 ? 0 : row * 8 + x + 1;
            EXPECT_EQ(word(x, 20 + row), orlanda::rgb_to_word(colour(nibble))) << x << "," << row;
        }
        EXPECT_EQ(word(8, 20 + row), 0); // 8 words a row, no more
    }
}

// Every form written and read back on both variants. The colours are ones the 16-bit RGB word holds
// exactly, four pixels of each so that the first variant's shared chroma has one colour to carry.
TEST_F(Pixels, RoundTripThroughEveryForm) {
    const Rgb colours[] = {{128, 128, 128}, {200, 48, 16},   {16, 200, 48}, {48, 16, 200},
                           {0, 0, 0},       {248, 252, 248}, {96, 160, 80}, {224, 180, 120}};
    enum class Kind { Bgr, Rgb, Bgrx, Word16, Word15, Index, Grey };
    struct Case {
        uint16_t write_type, read_type;
        Kind written, read;
    };
    const Case cases[] = {
        {orlanda::kBmp24, orlanda::kBmp24, Kind::Bgr, Kind::Bgr},
        {orlanda::kTga24, orlanda::kTga24, Kind::Bgr, Kind::Bgr},
        {orlanda::kTiffRgb, orlanda::kTiffRgb, Kind::Rgb, Kind::Rgb},
        {orlanda::kTga32, orlanda::kTga32, Kind::Bgrx, Kind::Bgrx},
        {orlanda::kTga16, orlanda::kTga16, Kind::Word16, Kind::Word16},
        {orlanda::kBmpPalette, orlanda::kBmpPalette, Kind::Index, Kind::Word15},
        {orlanda::kPcxGrey, orlanda::kPcxGrey, Kind::Index, Kind::Grey},
    };
    const int width = 32, rows = 2, top = 31; // the rows cross from one selector into the next
    uint8_t pal[1024] = {};
    for (int i = 0; i < 8; ++i) {
        pal[4 * i] = colours[i].b;
        pal[4 * i + 1] = colours[i].g;
        pal[4 * i + 2] = colours[i].r;
    }

    for (int variant : {0, 1}) {
        use_variant(variant);
        for (const Case& c : cases) {
            // The first variant keeps 7 bits of each chroma and a luminance without bit 0; reading it
            // as 16-bit words rounds the colour once more to a step of 8.
            const bool words_read = c.read == Kind::Word16 || c.read == Kind::Word15;
            const int tolerance = variant == 1 ? 0 : words_read ? 10 : 6;
            SCOPED_TRACE("variant " + std::to_string(variant) + " type " + std::to_string(c.write_type));
            std::vector<uint8_t> source;
            for (int r = 0; r < rows; ++r)
                for (int px = 0; px < width; ++px) {
                    const int i = (px / 4 + r) % 8;
                    const Rgb k = colours[i];
                    const uint16_t w = orlanda::rgb_to_word(k);
                    switch (c.written) {
                    case Kind::Bgr: source.insert(source.end(), {k.b, k.g, k.r}); break;
                    case Kind::Rgb: source.insert(source.end(), {k.r, k.g, k.b}); break;
                    case Kind::Bgrx: source.insert(source.end(), {k.b, k.g, k.r, 0x77}); break;
                    case Kind::Word16: source.insert(source.end(), {uint8_t(w), uint8_t(w >> 8)}); break;
                    default: source.push_back(static_cast<uint8_t>(i)); break;
                    }
                }
            std::memset(memory, 0, 0x100000);
            orlanda::WriteVideoRows(source.data(), pal, 0, top, width, rows, c.write_type);
            std::vector<uint8_t> back(orlanda::read_row_bytes(c.read_type, width) * rows + 1, 0xEE);
            std::vector<uint16_t> histogram(orlanda::kColourCount);
            orlanda::ReadVideoRows(back.data(), 0, top, width, rows, c.read_type, histogram.data());
            EXPECT_EQ(back.back(), 0xEE);

            const uint8_t* p = back.data();
            for (int r = 0; r < rows; ++r)
                for (int px = 0; px < width; ++px) {
                    Rgb want = colours[(px / 4 + r) % 8], got{};
                    switch (c.read) {
                    case Kind::Bgr:
                        got = {p[2], p[1], p[0]};
                        p += 3;
                        break;
                    case Kind::Rgb:
                        got = {p[0], p[1], p[2]};
                        p += 3;
                        break;
                    case Kind::Bgrx:
                        EXPECT_EQ(p[3], 0);
                        got = {p[2], p[1], p[0]};
                        p += 4;
                        break;
                    case Kind::Word16:
                    case Kind::Word15: {
                        const uint16_t w = static_cast<uint16_t>(p[0] | p[1] << 8);
                        p += 2;
                        if (c.read == Kind::Word15) {
                            EXPECT_EQ(w & 0x8000, 0);
                            EXPECT_GT(histogram[w], 0);
                            want = orlanda::word_to_rgb(orlanda::rgb_to_word(want) & 0x7FFF);
                        }
                        got = orlanda::word_to_rgb(w);
                        break;
                    }
                    default: {
                        const uint8_t level = static_cast<uint8_t>(orlanda::luma(want) >> 1);
                        want = {level, level, level};
                        got = {*p, *p, *p};
                        ++p;
                        break;
                    }
                    }
                    ASSERT_LE(std::abs(got.r - want.r), tolerance) << "pixel " << px << " row " << r;
                    ASSERT_LE(std::abs(got.g - want.g), tolerance) << "pixel " << px << " row " << r;
                    ASSERT_LE(std::abs(got.b - want.b), tolerance) << "pixel " << px << " row " << r;
                }
        }
    }
}

TEST_F(Pixels, Yuv12PacksTwelveBitsAPixel) {
    // P = the word's top four bits over all eight bits of Y: 0x134, 0x578, 0x9BC, 0xDF0.
    set_words(0, 0, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
    uint8_t packed[7] = {0, 0, 0, 0, 0, 0, 0xEE};
    orlanda::ReadVideoRows(packed, 0, 0, 4, 1, orlanda::kYuv12c, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 7),
              (std::vector<uint8_t>{0x45, 0x13, 0x9B, 0x78, 0xF0, 0xCD, 0xEE}));
    orlanda::WriteVideoRows(packed, nullptr, 4, 0, 4, 1, orlanda::kYuv12c);
    EXPECT_EQ(words(4, 0, 4), (std::vector<uint16_t>{0x1034, 0x5078, 0x90BC, 0xD0F0})); // bits 8-11 zero

    // The second variant goes through colours: mid grey is 0x4210 one way and Y 128, no chroma the other.
    use_variant(1);
    const uint8_t grey[6] = {0x00, 0x08, 0x08, 0x80, 0x80, 0x00};
    orlanda::WriteVideoRows(grey, nullptr, 0, 1, 4, 1, orlanda::kYuv12c);
    EXPECT_EQ(words(0, 1, 5), (std::vector<uint16_t>{0x4210, 0x4210, 0x4210, 0x4210, 0}));
    uint8_t back[6] = {};
    orlanda::ReadVideoRows(back, 0, 1, 4, 1, orlanda::kYuv12c, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(grey, grey + 6));
}

TEST_F(Pixels, HalfWidthModeReadsEachPixelTwice) {
    state().HalfWidthMode = 1;
    const orlanda::YuvGroup g{{10, 20, 30, 40}, 64, -64};
    set_words(0, 0, group_words(g));

    // Eight image pixels from one group, each twice.
    std::vector<uint8_t> grey(9, 0xEE);
    orlanda::ReadVideoRows(grey.data(), 0, 0, 8, 1, orlanda::kBmpGrey, nullptr);
    EXPECT_EQ(grey, (std::vector<uint8_t>{5, 5, 10, 10, 15, 15, 20, 20, 0xEE}));
    std::vector<uint8_t> bgr(25, 0xEE);
    orlanda::ReadVideoRows(bgr.data(), 0, 0, 8, 1, orlanda::kBmp24, nullptr);
    const Rgb second = orlanda::yuv_to_rgb(20, 64, -64);
    EXPECT_EQ((Rgb{bgr[8], bgr[7], bgr[6]}), second);
    EXPECT_EQ((Rgb{bgr[11], bgr[10], bgr[9]}), second);
    EXPECT_NE((Rgb{bgr[14], bgr[13], bgr[12]}), second);
    EXPECT_EQ(bgr[24], 0xEE);

    // YUV12 splits the group in two, the chroma recomputed from its terms: U = (114 x 141) >> 8 = 62,
    // V = (-91 x 181) >> 8 = -65.
    uint8_t packed[13] = {};
    packed[12] = 0xEE;
    orlanda::ReadVideoRows(packed, 0, 0, 8, 1, orlanda::kYuv12c, nullptr);
    EXPECT_EQ(unpack_yuv12(packed), group_words({{10, 10, 20, 20}, 62, -65}));
    EXPECT_EQ(unpack_yuv12(packed + 6), group_words({{30, 30, 40, 40}, 62, -65}));
    EXPECT_EQ(packed[12], 0xEE);

    use_variant(1);
    set_words(0, 1, {0x7C00, 0x001F});
    uint8_t words16[9] = {};
    words16[8] = 0xEE;
    orlanda::ReadVideoRows(words16, 0, 1, 4, 1, orlanda::kTga16, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(words16, words16 + 9),
              (std::vector<uint8_t>{0x00, 0x7C, 0x00, 0x7C, 0x1F, 0x00, 0x1F, 0x00, 0xEE}));
}

TEST_F(Pixels, HalfWidthModeWritesEverySecondPixel) {
    state().HalfWidthMode = 1;
    // Greys at even positions, red at odd ones: only the greys reach video memory, without chroma.
    std::vector<uint8_t> bgr;
    for (int px = 0; px < 8; ++px) {
        const uint8_t v = static_cast<uint8_t>(10 + 20 * px);
        if (px % 2)
            bgr.insert(bgr.end(), {0, 0, 255});
        else
            bgr.insert(bgr.end(), {v, v, v});
    }
    orlanda::WriteVideoRows(bgr.data(), nullptr, 0, 0, 8, 1, orlanda::kBmp24);
    EXPECT_EQ(words(0, 0, 5), (std::vector<uint16_t>{10, 50, 90, 130, 0}));

    // YUV12: two packed groups make one of their first and third luminances and half of each chroma.
    state().HalfWidthMode = 0;
    set_words(0, 1, group_words({{2, 4, 6, 8}, 64, 32}));
    set_words(4, 1, group_words({{12, 14, 16, 18}, -32, 16}));
    uint8_t packed[12];
    orlanda::ReadVideoRows(packed, 0, 1, 8, 1, orlanda::kYuv12c, nullptr);
    state().HalfWidthMode = 1;
    orlanda::WriteVideoRows(packed, nullptr, 0, 2, 8, 1, orlanda::kYuv12c);
    EXPECT_EQ(words(0, 2, 5), [] {
        auto w = group_words({{2, 6, 12, 16}, 16, 24});
        w.push_back(0);
        return w;
    }());

    // The second variant: the 4-bit form takes the high nibble of each byte; 16-bit words every second.
    use_variant(1);
    const uint8_t nibbles[4] = {0x12, 0x34, 0x56, 0x78};
    orlanda::WriteVideoRows(nibbles, palette, 0, 3, 8, 1, orlanda::kPcx4);
    EXPECT_EQ(words(0, 3, 5),
              (std::vector<uint16_t>{orlanda::rgb_to_word(colour(1)), orlanda::rgb_to_word(colour(3)),
                                     orlanda::rgb_to_word(colour(5)), orlanda::rgb_to_word(colour(7)), 0}));
    const uint8_t w16[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    orlanda::WriteVideoRows(w16, nullptr, 0, 4, 4, 1, orlanda::kTga16);
    EXPECT_EQ(words(0, 4, 3), (std::vector<uint16_t>{1, 3, 0}));
}

TEST_F(Pixels, CallsReachingPastVideoMemoryAreClipped) {
    use_variant(1);
    std::vector<uint8_t> source(2 * 8 * 4);
    for (size_t i = 0; i < source.size(); i += 2)
        source[i] = static_cast<uint8_t>(1 + i / 2); // words 1, 2, ...

    // Past the right edge: the next line's first pixels are not touched.
    orlanda::WriteVideoRows(source.data(), nullptr, 1020, 0, 8, 1, orlanda::kTga16);
    EXPECT_EQ(words(1020, 0, 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(word(0, 1), 0);
    // Below the last line: the rows would wrap onto the top lines.
    orlanda::WriteVideoRows(source.data(), nullptr, 0, 510, 8, 4, orlanda::kTga16);
    EXPECT_EQ(word(0, 511), 9);
    EXPECT_EQ(words(0, 0, 8), std::vector<uint16_t>(8, 0));
    // Left of the first column: the buffer keeps the rectangle's layout.
    orlanda::WriteVideoRows(source.data(), nullptr, -4, 5, 8, 1, orlanda::kTga16);
    EXPECT_EQ(words(0, 5, 5), (std::vector<uint16_t>{5, 6, 7, 8, 0}));
    std::vector<uint8_t> back(16, 0xEE);
    orlanda::ReadVideoRows(back.data(), -4, 5, 8, 1, orlanda::kTga16, nullptr);
    EXPECT_EQ(back,
              (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 5, 0, 6, 0, 7, 0, 8, 0}));
    orlanda::WriteVideoRows(source.data(), nullptr, 0, -1, 4, 2, orlanda::kTga16);
    EXPECT_EQ(words(0, 0, 4), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ(word(0, 511), 9);

    // Type codes without a converter read or write nothing.
    std::vector<uint8_t> buffer(64, 0xEE);
    for (uint16_t type : {uint16_t{3}, uint16_t{13}, uint16_t{16}, uint16_t{0xFFFF}})
        EXPECT_EQ(orlanda::ReadVideoRows(buffer.data(), 0, 0, 8, 1, type, nullptr), 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(orlanda::WriteVideoRows(source.data(), palette, 0, 100, 8, 1, 16), 1);
    EXPECT_EQ(words(0, 100, 8), std::vector<uint16_t>(8, 0));
}

TEST_F(Pixels, UnmappedVideoMemoryIsLeftAlone) {
    std::memset(memory, 0x11, 2 * kLine);
    orlanda::release_video_memory();
    std::vector<uint8_t> buffer(3 * 8, 0xEE);
    EXPECT_EQ(orlanda::ReadVideoRows(buffer.data(), 0, 0, 8, 1, orlanda::kBmp24, nullptr), 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(3 * 8, 0xEE));
    const uint8_t zero[32] = {};
    EXPECT_EQ(orlanda::WriteVideoRows(zero, nullptr, 0, 0, 8, 1, orlanda::kBmp24), 1);
    EXPECT_EQ(memory[0], 0x11);
}

// JPEG through the codec library, on a card of variant 0 (luminance and shared chrominance, the form the
// callbacks exchange): the row callbacks' exchange forms in both modes and in half-width mode, the store
// kept inside video memory whatever rectangle the codec hands it, and the save, load and test calls with
// the codec beside the test program (grey on request, the codec's text on a failure).
#include "card_fixture.h"
#include "images/image_types.h"
#include "images/jpeg.h"
#include "images/pixels.h"
#include "init.h"
#include "overlay.h"
#include "qzjpeg.h"
#include "registers.h"
#include "state.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

using orlanda::state;
using orlanda::YuvGroup;

constexpr uint8_t kGuard = 0xA5;
constexpr uint16_t kMark = 0x0F0F; // a word no store writes (bits 8-11 are always 0)

class Jpeg : public pvtest::OnFrozenCard {
  protected:
    void SetUp() override { start(0); }
    static void fill_all(uint16_t w) {
        for (int y = 0; y < orlanda::kVideoHeight; ++y)
            for (int x = 0; x < orlanda::kVideoWidth; ++x) put(x, y, w);
    }
    // Group g of row y: luminances and chroma of its own, all different from the other groups'.
    static YuvGroup group_at(int g, int y) {
        const auto luma = [&](int i) { return static_cast<uint8_t>((g * 4 + i + y * 16) * 2 % 256); };
        return {{luma(0), luma(1), luma(2), luma(3)},
                static_cast<int8_t>((g * 6 - 100) % 120 & ~1),
                static_cast<int8_t>((40 - g * 10 - y) % 110 & ~1)};
    }
    static void put_groups(int groups, int rows) {
        for (int y = 0; y < rows; ++y)
            for (int g = 0; g < groups; ++g) {
                uint16_t w[4];
                orlanda::encode_group(group_at(g, y), w);
                for (int i = 0; i < 4; ++i) put(4 * g + i, y, w[i]);
            }
    }
    static std::vector<uint8_t> exchange(const YuvGroup& g) {
        return {g.y[0], g.y[1], static_cast<uint8_t>(g.v + 128), static_cast<uint8_t>(g.u + 128),
                g.y[2], g.y[3]};
    }
};

TEST_F(Jpeg, ColourRowsAreFetchedAsSixBytesAGroupAndTwiceEveryStoredPixelInHalfWidthMode) {
    put_groups(80, 2);
    for (bool half : {false, true}) {
        SCOPED_TRACE(half ? "half width" : "full width");
        state().HalfWidthMode = half;
        std::vector<uint8_t> buffer(2 * 480 + 16, kGuard);
        EXPECT_EQ(orlanda::JpegFetchRows(buffer.data(), 2, 320, 0, 0, 0, 0, 0), 0);
        for (int y = 0; y < 2; ++y)
            for (int k = 0; k < 80; ++k) {
                std::vector<uint8_t> want;
                if (!half) {
                    want = exchange(group_at(k, y));
                } else { // exchange group k is half of stored group k / 2: its pixels each twice
                    const YuvGroup s = group_at(k / 2, y);
                    const uint8_t a = s.y[2 * (k % 2)], b = s.y[2 * (k % 2) + 1];
                    want = exchange({{a, a, b, b}, s.u, s.v});
                }
                const auto at = buffer.begin() + y * 480 + k * 6;
                ASSERT_EQ(std::vector<uint8_t>(at, at + 6), want) << "row " << y << " group " << k;
            }
        EXPECT_EQ(buffer[960], kGuard) << "the fetch wrote past 480 bytes a row";
    }
}

TEST_F(Jpeg, GreyRowsAreFetchedAsOneByteAPixelWithBitZeroClear) {
    for (int x = 0; x < 8; ++x) put(x, 3, static_cast<uint16_t>(0xF000 | (x * 31 + 1)));
    for (bool half : {false, true}) {
        state().HalfWidthMode = half;
        std::vector<uint8_t> buffer(9, kGuard);
        orlanda::JpegFetchRows(buffer.data(), 4, 8, 3, 0, 1, 0, 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(buffer[i], ((half ? i / 2 : i) * 31 + 1) & 0xFE) << half << " " << i;
        EXPECT_EQ(buffer[8], kGuard);
    }
}

TEST_F(Jpeg, StoredColourRowsBecomeTheGroupsTheyDescribe) {
    const YuvGroup a{{10, 20, 30, 40}, -60, 90}, b{{50, 60, 70, 80}, 20, -30};
    std::vector<uint8_t> row = exchange(a);
    const std::vector<uint8_t> second = exchange(b);
    row.insert(row.end(), second.begin(), second.end());
    orlanda::JpegStoreRows(row.data(), 6, 8, 5, 0, 0, 0, 0);
    uint16_t w[4];
    for (int g = 0; g < 2; ++g) {
        for (int i = 0; i < 4; ++i) w[i] = word(4 * g + i, 5);
        const YuvGroup got = orlanda::decode_group(w), want = g == 0 ? a : b;
        EXPECT_EQ(std::vector<uint8_t>(got.y, got.y + 4), std::vector<uint8_t>(want.y, want.y + 4));
        EXPECT_EQ(got.u, want.u);
        EXPECT_EQ(got.v, want.v);
    }

    // Half width: the two groups make one stored group of their first and third luminances, the chroma
    // of both halved and added.
    state().HalfWidthMode = 1;
    orlanda::JpegStoreRows(row.data(), 8, 8, 7, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) w[i] = word(i, 7);
    const YuvGroup got = orlanda::decode_group(w);
    EXPECT_EQ(std::vector<uint8_t>(got.y, got.y + 4), (std::vector<uint8_t>{10, 30, 50, 70}));
    EXPECT_EQ(got.u, (-60 >> 1) + (20 >> 1));
    EXPECT_EQ(got.v, (90 >> 1) + (-30 >> 1));
}

TEST_F(Jpeg, StoredGreyBytesAreLuminanceWithoutChroma) {
    const uint8_t row[8] = {0, 2, 100, 101, 200, 254, 255, 7};
    orlanda::JpegStoreRows(const_cast<uint8_t*>(row), 1, 8, 0, 0, 1, 0, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(word(i, 0), row[i]);
    state().HalfWidthMode = 1;
    fill_all(kMark);
    orlanda::JpegStoreRows(const_cast<uint8_t*>(row), 1, 8, 0, 0, 1, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(i, 0), row[2 * i]);
    EXPECT_EQ(word(4, 0), kMark) << "half-width memory holds 4 pixels of an 8-pixel row";
}

// Whatever rectangle the codec hands over, only the part inside video memory changes, and the fetch
// gives black for what lies outside it.
TEST_F(Jpeg, StoreAndFetchKeepInsideVideoMemory) {
    struct Case {
        int left, top, width, height, mode;
    };
    const Case cases[] = {
        {1020, 510, 8, 4, 0}, {-4, -2, 8, 4, 0},       {1022, 0, 5, 1, 1},    {-32768, 0, 65535, 2, 0},
        {0, -32768, 4, 3, 1}, {1000, 32760, 40, 7, 0}, {2000, 100, 16, 2, 1},
    };
    for (bool half : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "half " << half << " at " << c.left << "," << c.top << " "
                                            << c.width << "x" << c.height << " mode " << c.mode);
            state().HalfWidthMode = half;
            fill_all(kMark);
            const size_t row_bytes = c.mode == 1 ? c.width : (c.width + 3) / 4 * 6;
            std::vector<uint8_t> buffer(row_bytes * c.height, 0x40);
            orlanda::JpegStoreRows(buffer.data(), static_cast<int16_t>(c.top + c.height),
                                   static_cast<int16_t>(c.left + c.width), static_cast<int16_t>(c.top),
                                   static_cast<int16_t>(c.left), static_cast<int16_t>(c.mode), 0, 0);
            const int stored = half ? (c.width + 1) / 2 : c.width;
            for (int y = 0; y < orlanda::kVideoHeight; ++y)
                for (int x = 0; x < orlanda::kVideoWidth; ++x) {
                    const bool inside =
                        x >= c.left && x < c.left + stored && y >= c.top && y < c.top + c.height;
                    if (inside) {
                        ASSERT_NE(word(x, y), kMark) << "not written at " << x << "," << y;
                    } else {
                        ASSERT_EQ(word(x, y), kMark) << "written at " << x << "," << y;
                    }
                }
            std::vector<uint8_t> fetched(row_bytes * c.height + 1, kGuard);
            orlanda::JpegFetchRows(fetched.data(), static_cast<int16_t>(c.top + c.height),
                                   static_cast<int16_t>(c.left + c.width), static_cast<int16_t>(c.top),
                                   static_cast<int16_t>(c.left), static_cast<int16_t>(c.mode), 0, 0);
            EXPECT_EQ(fetched.back(), kGuard);
            if (c.left >= orlanda::kVideoWidth) { // wholly outside: black, no chroma
                for (size_t i = 0; i < row_bytes; ++i)
                    EXPECT_EQ(fetched[i], c.mode == 1 || i % 6 < 2 || i % 6 > 3 ? 0 : 128);
            }
        }
}

TEST_F(Jpeg, UnknownModesAndEmptyRectanglesDoNothing) {
    fill_all(kMark);
    uint8_t buffer[64];
    std::memset(buffer, kGuard, sizeof buffer);
    EXPECT_EQ(orlanda::JpegStoreRows(buffer, 4, 8, 0, 0, 2, 0, 0), 0);
    EXPECT_EQ(orlanda::JpegStoreRows(buffer, 4, 0, 0, 8, 0, 0, 0), 0);
    EXPECT_EQ(orlanda::JpegFetchRows(buffer, 4, 8, 0, 0, 7, 0, 0), 0);
    EXPECT_EQ(word(0, 0), kMark);
    EXPECT_EQ(buffer[0], kGuard);
}

// ---- The calls through the codec library (beside the test program)

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of components in the frame header of a JPEG file (0 when there is none).
int components(const std::string& jpeg) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xC0)
            return static_cast<uint8_t>(jpeg[i + 9]);
    return 0;
}

TEST_F(Jpeg, SavedPicturesLoadBackAndGreyIsAskedByTheTopBit) {
    put_groups(64, 64);
    const std::string colour = dir / "c.jpg", grey = dir / "g.jpg";
    char text[QZ_TEXT_SIZE] = "untouched";
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(colour.c_str(), 0, 0, 256, 64, 95, text, 0, 0), 0);
    EXPECT_STREQ(text, "untouched") << "the text is copied only on a failure";
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(grey.c_str(), 0, 0, 256, 64, 0x8000 | 95, nullptr, 0, 0), 0);
    EXPECT_EQ(components(read_bytes(colour)), 3);
    EXPECT_EQ(components(read_bytes(grey)), 1);
    EXPECT_EQ(orlanda::SKXJPEGISIMAGECOMPRESSED(colour.c_str()), 1);
    EXPECT_EQ(orlanda::SKXJPEGISIMAGECOMPRESSED(config_file().c_str()), 0);

    // Loaded again below the original, luminance comes back close to what was saved.
    for (const std::string& file : {colour, grey}) {
        ASSERT_EQ(orlanda::SKXJPEGLOADIMAGERECT(file.c_str(), 0, 128, text), 0) << text;
        long error = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) error += std::abs((word(x, y) & 0xFE) - (word(x, y + 128) & 0xFE));
        EXPECT_LT(error / (64 * 256), 6) << file;
    }
}

TEST_F(Jpeg, AFailureGivesTheCodecsTextOnlyWhenAskedFor) {
    const std::string missing = dir / "none.jpg", folder = dir / "no/x.jpg";
    char text[QZ_TEXT_SIZE] = "";
    EXPECT_EQ(orlanda::SKXJPEGLOADIMAGERECT(missing.c_str(), 0, 0, text), QZ_ERR_OPEN);
    EXPECT_NE(std::strstr(text, "cannot open"), nullptr) << text;
    EXPECT_EQ(orlanda::SKXJPEGLOADIMAGERECT(missing.c_str(), 0, 0, nullptr), QZ_ERR_OPEN);
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(folder.c_str(), 0, 0, 16, 16, 0, text, 0, 0), QZ_ERR_OPEN);
    EXPECT_GT(std::strlen(text), 0u);
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(missing.c_str(), 0, 0, 0, 16, 0, text, 0, 0), QZ_ERR_RECTANGLE);
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(missing.c_str(), 32000, 0, 1000, 16, 0, text, 0, 0),
              QZ_ERR_RECTANGLE);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A text longer than the buffer is cut, with its end inside it.
    std::string long_name = dir / std::string(200, 'n') + "/x.jpg";
    std::vector<char> caller(QZ_TEXT_SIZE + 8, 'z');
    EXPECT_EQ(orlanda::SKXJPEGSAVEIMAGERECT(long_name.c_str(), 0, 0, 16, 16, 0, caller.data(), 0, 0),
              QZ_ERR_OPEN);
    EXPECT_EQ(std::strlen(caller.data()), QZ_TEXT_SIZE - 1u);
    EXPECT_EQ(caller[QZ_TEXT_SIZE], 'z');
}

} // namespace

// The clipboard within the process (text with CR LF, a DIB), global memory blocks, and the picture
// conversions the desktop's clipboard uses (DIB to PNG and BMP and back).
#include "global_block.h"
#include "win/dib_png.h"
#include "win/gdi.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pvtest::block_of;
using pvtest::bytes_of;

// A 3 x 2 picture, 8 bits with a palette of four colours, bottom-up rows padded to four bytes.
std::vector<uint8_t> small_dib() {
    std::vector<uint8_t> dib(40 + 4 * 4 + 2 * 4, 0);
    BITMAPINFOHEADER h{40, 3, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    const uint8_t palette[4][4] = {
        {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}; // B G R
    std::memcpy(dib.data() + 40, palette, sizeof palette);
    const uint8_t rows[2][4] = {{3, 2, 1, 0}, {0, 1, 2, 0}}; // bottom row first
    std::memcpy(dib.data() + 56, rows, sizeof rows);
    return dib;
}

} // namespace

TEST(Clipboard, TextAndAPictureGoRoundWithinTheProcess) {
    const char text[] = "Margaret Hollingsworth\r\n1024 Harbour View Road\r\n";
    const std::vector<uint8_t> dib = small_dib();
    ASSERT_FALSE(EmptyClipboard()); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)); // once at a time
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, block_of(text, sizeof text)), nullptr);
    EXPECT_NE(SetClipboardData(CF_DIB, block_of(dib.data(), dib.size())), nullptr);
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), static_cast<UINT>(CF_DIB));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
    HGLOBAL got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), text);
    GlobalUnlock(got);
    EXPECT_EQ(bytes_of(GetClipboardData(CF_DIB)), dib);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    EmptyClipboard();
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
}

TEST(GlobalMemory, BlocksKnowTheirSizeAndAreZeroed) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 10u);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 10), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(GlobalReAlloc(h, 20, GMEM_MOVEABLE), nullptr); // not while locked
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 20, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 20u);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h); // not a block any more
}

TEST(ClipboardPictures, ADibBecomesPngAndBmpAndComesBack) {
    const std::vector<uint8_t> dib = small_dib();
    std::vector<uint8_t> png, back;
    ASSERT_TRUE(win::png_of_dib(dib.data(), dib.size(), png));
    ASSERT_TRUE(win::dib_of_png(png.data(), png.size(), back));
    // Back as 24 bits: top row red green blue, bottom row white blue green (blue, green, red bytes).
    BITMAPINFOHEADER h;
    std::memcpy(&h, back.data(), sizeof h);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 24);
    const uint8_t* bottom = back.data() + 40;
    const uint8_t* top = bottom + 12; // rows of 9 bytes padded to 12
    EXPECT_EQ(std::vector<uint8_t>(top, top + 9), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 9),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 0}));

    std::vector<uint8_t> bmp;
    ASSERT_TRUE(win::bmp_of_dib(dib.data(), dib.size(), bmp));
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[10], 14 + 40 + 16); // the rows start after both headers and the colours
    std::vector<uint8_t> again;
    ASSERT_TRUE(win::dib_of_bmp(bmp.data(), bmp.size(), again));
    EXPECT_EQ(again, dib);

    // Damaged input is refused, not read past its end.
    EXPECT_FALSE(win::png_of_dib(dib.data(), 50, png));
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_FALSE(win::dib_of_png(cut.data(), cut.size(), back));
}

namespace {

uint32_t crc_of(const uint8_t* p, size_t n) { // the PNG chunk checksum
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// `png` with the size in its header changed (and the header's checksum made right again).
std::vector<uint8_t> declaring(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    constexpr size_t kSize = 16, kType = 12, kCrc = 29; // in the first chunk, IHDR
    for (int i = 0; i < 4; ++i) {
        png[kSize + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[kSize + 4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    const uint32_t crc = crc_of(&png[kType], kCrc - kType);
    for (int i = 0; i < 4; ++i) png[kCrc + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

} // namespace

// What another program offers is checked before it is taken, and a picture's declared size before any
// memory is asked for it.
TEST(ClipboardPictures, PicturesFromOtherProgramsAreCheckedFirst) {
    std::vector<uint8_t> crafted = small_dib();
    const uint32_t high_word_size = 0x00010028;
    std::memcpy(crafted.data(), &high_word_size, 4);
    std::vector<uint8_t> out;
    EXPECT_FALSE(win::png_of_dib(crafted.data(), crafted.size(), out));
    EXPECT_FALSE(win::bmp_of_dib(crafted.data(), crafted.size(), out));
    std::vector<uint8_t> bmp(14, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    bmp.insert(bmp.end(), crafted.begin(), crafted.end());
    EXPECT_FALSE(win::dib_of_bmp(bmp.data(), bmp.size(), out));

    const std::vector<uint8_t> dib = small_dib();
    std::vector<uint8_t> png;
    ASSERT_TRUE(win::png_of_dib(dib.data(), dib.size(), png));
    ASSERT_TRUE(win::dib_of_png(declaring(png, 3, 2).data(), png.size(), out)) << "the checksum is right";
    EXPECT_FALSE(win::dib_of_png(declaring(png, 30000, 30000).data(), png.size(), out)) << "too many pixels";
    EXPECT_FALSE(win::dib_of_png(declaring(png, 40000, 1).data(), png.size(), out)) << "too wide";
    EXPECT_TRUE(out.empty());
}

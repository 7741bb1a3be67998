// Device-independent bitmaps: each depth, both header forms, both row orders, colour masks, drawn plain and
// stretched; the one check of a header, and drawing that reads no further than a global block reaches.
#include "win/dib_check.h"
#include "win/display.h"
#include "win/gdi.h"
#include "win/resources.h"

#include "global_block.h"
#include "win_test_util.h"
#include <cstring>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Colours by letter: K black, W white, R red, G green, B blue; '.' is the grey the window starts in.
const std::string kLetters = "KWRGB";
const COLORREF kColors[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// A bitmap of `picture` (rows from the top, letters of kLetters) at `bpp` bits per pixel, with an
// information header (or a core header), stored bottom-up (or top-down).
std::vector<uint8_t> make_dib(const std::vector<std::string>& picture, int bpp, bool core, bool top_down) {
    const int width = static_cast<int>(picture[0].size()), height = static_cast<int>(picture.size());
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const int colors = bpp <= 8 ? (1 << bpp) : 0;
    if (core) {
        BITMAPCOREHEADER h{12, static_cast<WORD>(width), static_cast<WORD>(height), 1,
                           static_cast<WORD>(bpp)};
        put(&h, sizeof h);
    } else {
        BITMAPINFOHEADER h{40, width, top_down ? -height : height, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0,
                           0,  0};
        put(&h, sizeof h);
    }
    for (int i = 0; i < colors; ++i) {
        COLORREF c = i < 5 ? kColors[i] : 0;
        uint8_t entry[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        put(entry, core ? 3 : 4);
    }
    const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    for (int r = 0; r < height; ++r) {
        const std::string& row = picture[top_down ? r : height - 1 - r];
        std::vector<uint8_t> bytes(stride, 0);
        for (int x = 0; x < width; ++x) {
            int index = static_cast<int>(kLetters.find(row[x]));
            switch (bpp) {
            case 1: bytes[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8)); break;
            case 4: bytes[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4); break;
            case 8: bytes[x] = static_cast<uint8_t>(index); break;
            case 24:
                bytes[x * 3] = GetBValue(kColors[index]), bytes[x * 3 + 1] = GetGValue(kColors[index]);
                bytes[x * 3 + 2] = GetRValue(kColors[index]);
                break;
            }
        }
        put(bytes.data(), bytes.size());
    }
    return out;
}

size_t header_and_colors(const std::vector<uint8_t>& dib, int bpp) {
    size_t header = dib[0] == 12 ? 12 : 40;
    return header + (bpp <= 8 ? (1u << bpp) * (header == 12 ? 3 : 4) : 0);
}

class Dibs : public ::testing::Test {
  protected:
    void SetUp() override {
        pvtest::register_plain_class("DibWindow");
        hwnd = CreateWindow("DibWindow", "dib", WS_POPUP, 0, 0, 16, 8, nullptr, nullptr, nullptr, nullptr);
        dc = GetDC(hwnd);
        HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        RECT all{0, 0, 16, 8};
        FillRect(dc, &all, grey);
    }
    void TearDown() override {
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
    std::vector<std::string> picture(int width, int height) {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                char letter = '.';
                for (size_t i = 0; i < 5; ++i)
                    if (c == kColors[i]) letter = kLetters[i];
                row += letter;
            }
            rows.push_back(row);
        }
        return rows;
    }
    HWND hwnd = nullptr;
    HDC dc = nullptr;
};

} // namespace

TEST_F(Dibs, EveryDepthAndHeaderFormDrawsItsPixels) {
    struct Case {
        int bpp;
        bool core, top_down;
        std::vector<std::string> image;
    } cases[] = {
        {1, false, false, {"KWWK", "WKKW"}}, {4, false, false, {"RGBW", "KWRG"}},
        {8, false, false, {"RGBW", "KWRG"}}, {24, false, false, {"RGBW", "KWRG"}},
        {8, true, false, {"RGBW", "KWRG"}},  {8, false, true, {"RGBW", "KWRG"}},
        {24, false, true, {"BBGR", "WKKW"}}, {4, true, false, {"GRWB", "BWRG"}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = make_dib(c.image, c.bpp, c.core, c.top_down);
        auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
        const uint8_t* bits = dib.data() + header_and_colors(dib, c.bpp);
        EXPECT_EQ(SetDIBitsToDevice(dc, 1, 1, 4, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS), 2);
        EXPECT_EQ(picture(6, 4), (std::vector<std::string>{"......", "." + c.image[0] + ".",
                                                           "." + c.image[1] + ".", "......"}))
            << c.bpp << " bits, " << (c.core ? "core" : "info") << (c.top_down ? ", top-down" : "");
    }
}

TEST_F(Dibs, StretchingPicksTheSourcePixelEachLandsOn) {
    std::vector<uint8_t> dib = make_dib({"RG", "BW"}, 8, false, false);
    auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const uint8_t* bits = dib.data() + header_and_colors(dib, 8);
    SetStretchBltMode(dc, COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(picture(5, 5), (std::vector<std::string>{"RRGG.", "RRGG.", "BBWW.", "BBWW.", "....."}));

    std::vector<uint8_t> big = make_dib({"RRGG", "RRGG", "BBWW", "BBWW"}, 24, false, false);
    info = reinterpret_cast<const BITMAPINFO*>(big.data());
    StretchDIBits(dc, 6, 0, 2, 2, 0, 0, 4, 4, big.data() + 40, info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(picture(8, 2), (std::vector<std::string>{"RRGG..RG", "RRGG..BW"}));
    // The source's lower-left corner: rows counted from the bottom of a bottom-up bitmap.
    StretchDIBits(dc, 10, 0, 2, 1, 2, 0, 2, 1, big.data() + 40, info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(picture(12, 1), (std::vector<std::string>{"RRGG..RG..WW"}));

    // Partly off the window only what falls inside is drawn; a negative width mirrors.
    info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    StretchDIBits(dc, 14, 4, 4, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, -1, 6, 2, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS);
    StretchDIBits(dc, 6, 6, -2, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY);
    std::vector<std::string> all = picture(16, 8);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              (std::vector<std::string>{"..............RR", "..............BB", "G...GR..........",
                                        "W...WB.........."}));
}

TEST_F(Dibs, BitmapsThatCannotBeDrawnAreRefused) {
    std::vector<uint8_t> dib = make_dib({"RG"}, 8, false, false);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    h.biCompression = 1; // run-length encoded: not drawn here
    std::memcpy(dib.data(), &h, sizeof h);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, dib.data() + 40 + 1024,
                                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS),
              0);
    uint8_t junk[16] = {7};
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, junk, reinterpret_cast<const BITMAPINFO*>(junk), 0,
                            SRCCOPY),
              0);
}

TEST_F(Dibs, MemoryContextsDrawOnBitmapsThatBitBltCopies) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    BITMAP info{};
    ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HGDIOBJ old = SelectObject(memory, bitmap);
    ASSERT_NE(old, nullptr);
    RECT left{0, 0, 2, 2}, right{2, 0, 3, 2};
    FillRect(memory, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(memory, &right, red);
    EXPECT_EQ(GetPixel(memory, 2, 1), RGB(255, 0, 0));
    EXPECT_FALSE(DeleteObject(bitmap)); // still selected
    EXPECT_TRUE(BitBlt(dc, 1, 1, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dc, 5, 1, 2, 1, dc, 2, 1, SRCCOPY)); // within one window
    EXPECT_EQ(picture(8, 4), (std::vector<std::string>{"........", ".WWR.WR.", ".WWR....", "........"}));
    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(Dibs, PalettesAndTheDisplaysDepth) {
    struct {
        WORD version = 0x300, count = 3;
        PALETTEENTRY entries[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    } logical;
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
    ASSERT_NE(palette, nullptr);
    WORD entries = 0;
    EXPECT_EQ(GetObject(palette, sizeof entries, &entries), 2);
    EXPECT_EQ(entries, 3);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(RealizePalette(dc), 0u); // true colour: nothing to map
    win::set_display_depth(8);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 256);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(RealizePalette(dc), 3u);
    win::set_display_depth(4);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    win::set_display_depth(32);
    SelectPalette(dc, old, FALSE);
    EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(Dibs, IconsDrawWithTheirTransparencyAndCursorsSwitch) {
    HICON stop = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_HAND));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(IDI_HAND)), stop); // one of each
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    std::vector<uint32_t> card(32 * 32, 0); // transparent but for a blue square in the middle
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) card[y * 32 + x] = 0xFF0000FF;
    win::register_icon("Dial", card);
    HICON dial = LoadIcon(nullptr, "DIAL");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, "NOSUCH"), nullptr);
    HWND big = CreateWindow("DibWindow", "icons", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
    HDC bdc = GetDC(big);
    RECT all{0, 0, 40, 40};
    FillRect(bdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIcon(bdc, 0, 0, dial));
    EXPECT_EQ(GetPixel(bdc, 15, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(bdc, 5, 5), RGB(255, 255, 255)); // transparent: what was there stays
    EXPECT_TRUE(DrawIcon(bdc, 0, 0, stop));
    EXPECT_EQ(GetPixel(bdc, 16, 16), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(bdc, 0, 0), RGB(255, 255, 255));
    ReleaseDC(big, bdc);
    DestroyWindow(big);

    HCURSOR wait = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAIT));
    HCURSOR arrow = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(win::current_cursor(), IDC_WAIT);
    SetCursor(arrow);
}

namespace {

// An 8-bit 4 x 2 DIB with two colours, its header fields changed by `change` (offset, 32-bit value).
std::vector<uint8_t> dib_with(std::vector<std::pair<size_t, uint32_t>> changes, size_t cut = 0) {
    std::vector<uint8_t> dib = make_dib({"KWKW", "WKWK"}, 8, false, false);
    dib.erase(dib.begin() + 40 + 2 * 4, dib.begin() + 40 + 256 * 4); // two colours, not 256
    const uint32_t used = 2;
    std::memcpy(&dib[32], &used, 4);
    for (auto [at, value] : changes) std::memcpy(&dib[at], &value, at == 12 || at == 14 ? 2 : 4);
    if (cut) dib.resize(cut);
    return dib;
}

std::vector<uint8_t> bitfields(uint16_t bits, uint32_t header, std::vector<uint32_t> masks) {
    std::vector<uint8_t> dib(header + (header == 40 ? 12 : 0) + 2 * ((2 * bits / 8 + 3) / 4 * 4), 0);
    BITMAPINFOHEADER h{header, 2, 2, 1, bits, win::BI_BITFIELDS, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    std::memcpy(&dib[40], masks.data(), masks.size() * 4);
    return dib;
}

} // namespace

// One reading of the header: the full 32-bit fields must say what their low words say, and everything the
// header names must lie inside the block.
TEST(DibCheck, HeadersThatDisagreeOrReachPastTheBlockAreRefused) {
    using F = win::DibFault;
    const size_t whole = dib_with({}).size();
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        F fault;
    } cases[] = {
        {"sound", dib_with({}), F::none},
        {"header size with a high word", dib_with({{0, 0x00010028}}), F::header_size},
        {"header size 20", dib_with({{0, 20}}), F::header_size},
        {"colours used with a high word", dib_with({{32, 0x10001}}), F::colours},
        {"257 colours at 8 bits", dib_with({{32, 257}}), F::colours},
        {"no planes", dib_with({{12, 0}}), F::planes},
        {"7 bits", dib_with({{14, 7}}), F::bit_count},
        {"16 bits in the core form", dib_with({{0, 12}, {4, 4 | 2 << 16}, {8, 1 | 16 << 16}}), F::bit_count},
        {"32 bits in the core form", dib_with({{0, 12}, {4, 4 | 2 << 16}, {8, 1 | 32 << 16}}), F::bit_count},
        {"width 0", dib_with({{4, 0}}), F::size},
        {"negative width", dib_with({{4, 0xFFFFFFFC}}), F::size},
        {"width with a high word", dib_with({{4, 0x10004}}), F::size},
        {"height with a high word", dib_with({{8, 0x10002}}), F::size},
        {"height below -32767", dib_with({{8, static_cast<uint32_t>(-40000)}}), F::size},
        {"height 0", dib_with({{8, 0}}), F::size},
        {"JPEG bits", dib_with({{16, 4}}), F::compression},
        {"masks at 8 bits", dib_with({{16, win::BI_BITFIELDS}}), F::compression},
        {"run-length 8 top-down", dib_with({{16, win::BI_RLE8}, {8, static_cast<uint32_t>(-2)}, {20, 8}}),
         F::compression},
        {"run-length 8 without its size", dib_with({{16, win::BI_RLE8}}), F::rows},
        {"run-length bits past the end", dib_with({{16, win::BI_RLE8}, {20, 9}}), F::rows},
        {"ends in the header", dib_with({}, 39), F::too_short},
        {"ends in the colour table", dib_with({}, 45), F::colour_table},
        {"ends in the last row", dib_with({}, whole - 1), F::rows},
        {"565 masks", bitfields(16, 40, {0xF800, 0x07E0, 0x001F}), F::none},
        {"masks in a 124-byte header", bitfields(32, 124, {0xFF, 0xFF00, 0xFF0000}), F::none},
        {"overlapping masks", bitfields(16, 40, {0xFC00, 0x07E0, 0x001F}), F::masks},
        {"an empty mask", bitfields(16, 40, {0xF800, 0, 0x001F}), F::masks},
        {"a mask with a gap", bitfields(16, 40, {0xF000 | 0x0100, 0x07E0 & ~0x0100u, 0x001F}), F::masks},
        {"a mask wider than the pixel", bitfields(16, 40, {0x1F0000, 0x07E0, 0x001F}), F::masks},
        {"masks cut by a 44-byte header", bitfields(16, 44, {0xF800, 0x07E0, 0x001F}), F::masks},
    };
    for (const Case& c : cases) {
        win::DibLayout layout;
        EXPECT_EQ(win::check_dib(c.dib.data(), c.dib.size(), layout), c.fault)
            << c.what << ": " << win::dib_fault_text(win::check_dib(c.dib.data(), c.dib.size(), layout));
    }
    win::DibLayout layout;
    std::vector<uint8_t> masked = bitfields(16, 40, {0xF800, 0x07E0, 0x001F});
    ASSERT_EQ(win::check_dib(masked.data(), masked.size(), layout), win::DibFault::none);
    EXPECT_EQ(layout.bits_at, 52u) << "the masks follow a 40-byte header";
    masked = bitfields(32, 124, {0xFF, 0xFF00, 0xFF0000});
    ASSERT_EQ(win::check_dib(masked.data(), masked.size(), layout), win::DibFault::none);
    EXPECT_EQ(layout.bits_at, 124u) << "a longer header holds them";
}

TEST_F(Dibs, MasksAndLongerHeadersDrawTheirPixels) {
    auto put_pixels = [](std::vector<uint8_t>& dib, size_t at, int bytes, std::vector<uint32_t> pixels) {
        for (size_t i = 0; i < pixels.size(); ++i) // bottom row first, two pixels a row, padded to four bytes
            std::memcpy(&dib[at + (i / 2) * ((2 * bytes + 3) / 4 * 4) + (i % 2) * bytes], &pixels[i], bytes);
    };
    std::vector<uint8_t> rgb565 = bitfields(16, 40, {0xF800, 0x07E0, 0x001F});
    put_pixels(rgb565, 52, 2, {0x001F, 0xFFFF, 0xF800, 0x07E0}); // bottom: blue white; top: red green
    std::vector<uint8_t> bgr32 = bitfields(32, 124, {0x0000FF, 0x00FF00, 0xFF0000});
    put_pixels(bgr32, 124, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}); // bottom: black blue; top: green red
    std::vector<uint8_t> v5 = dib_with({{0, 124}});                      // colours after the longer header
    v5.insert(v5.begin() + 40, 84, 0);
    for (auto* dib : {&rgb565, &bgr32, &v5}) {
        win::DibLayout layout;
        ASSERT_EQ(win::check_dib(dib->data(), dib->size(), layout), win::DibFault::none);
        SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, dib->data() + layout.bits_at,
                          reinterpret_cast<const BITMAPINFO*>(dib->data()), DIB_RGB_COLORS);
    }
    EXPECT_EQ(picture(4, 2), (std::vector<std::string>{"KWKW", "WKWK"})); // v5, drawn last over all 4
    SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, rgb565.data() + 52,
                      reinterpret_cast<const BITMAPINFO*>(rgb565.data()), DIB_RGB_COLORS);
    SetDIBitsToDevice(dc, 2, 0, 2, 2, 0, 0, 0, 2, bgr32.data() + 124,
                      reinterpret_cast<const BITMAPINFO*>(bgr32.data()), DIB_RGB_COLORS);
    EXPECT_EQ(picture(4, 2), (std::vector<std::string>{"RGGR", "BWKB"}));
}

// A DIB handed over as pointers into a global block is read no further than the block: the sanitizer
// build would report any byte read past it.
TEST_F(Dibs, ADibInAGlobalBlockIsReadOnlyAsFarAsTheBlockReaches) {
    const std::vector<uint8_t> dib = dib_with({});
    const size_t bits_at = 40 + 2 * 4, stride = 4;
    HGLOBAL cut = pvtest::block_of(dib.data(), bits_at + stride); // the bottom row only
    const auto* p = static_cast<const uint8_t*>(GlobalLock(cut));
    const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, p + bits_at, info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, p + bits_at, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(picture(4, 2), (std::vector<std::string>{"....", "...."})) << "nothing drawn";
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 1, p + bits_at, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(picture(4, 2), (std::vector<std::string>{"....", "WKWK"})) << "the one row given";
    GlobalUnlock(cut);
    GlobalFree(cut);

    for (const auto& crafted : {dib_with({{0, 0x00010028}}), dib_with({{32, 0x10001}})}) {
        HGLOBAL block = pvtest::block_of(crafted.data(), crafted.size());
        p = static_cast<const uint8_t*>(GlobalLock(block));
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, p + bits_at,
                                reinterpret_cast<const BITMAPINFO*>(p), DIB_RGB_COLORS, SRCCOPY),
                  0);
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

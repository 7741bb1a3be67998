// The video image without a named file: the grey DIB the save builds in the caller's memory, the
// clipboard save (its DIB the BMP the image save writes, less the file header) and the clipboard load
// (the DIB's colour table, row order and depths; hostile DIBs refused before anything is written; the
// clipboard closed again on every path).
#include "card_fixture.h"
#include "global_block.h"
#include "images/clipboard.h"
#include "images/image_types.h"
#include "images/median_cut.h"
#include "images/pixels.h"
#include "images/save.h"
#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace card = machine::card;
using orlanda::state;
using Bytes = std::vector<uint8_t>;

// Each test starts the card of its variant (start); CLIP.RAW and the working files go to its folder.
class ClipboardTransfer : public pvtest::OnFrozenCard {
  protected:
    void SetUp() override { empty_clipboard(); }
    void TearDown() override {
        empty_clipboard();
        OnFrozenCard::TearDown();
    }

    static void empty_clipboard() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    static void put_on_clipboard(UINT format, const Bytes& bytes) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(format, pvtest::block_of(bytes.data(), bytes.size()));
        CloseClipboard();
    }
    static Bytes clipboard_dib() {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HGLOBAL h = GetClipboardData(CF_DIB);
        Bytes dib = h ? pvtest::bytes_of(h) : Bytes{};
        CloseClipboard();
        return dib;
    }
    // Nobody holds the clipboard open after a transfer.
    static void expect_clipboard_closed() {
        EXPECT_TRUE(OpenClipboard(nullptr));
        CloseClipboard();
    }

    static uint16_t rgb5(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
    static void fill_gradient(int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) put(x, y, rgb5(x % 32, y % 32, (x / 32 + y * 3) % 32));
    }
    // The words of a rectangle, to see that nothing changed.
    static std::vector<uint16_t> words(int width, int height) {
        std::vector<uint16_t> w;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) w.push_back(word(x, y));
        return w;
    }

    int16_t save(const char* path, int x, int y, int w, int h, uint16_t type, uint16_t options = 0) {
        return orlanda::ORL_SAVEIMAGERECT(path, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<int16_t>(w), static_cast<int16_t>(h), type, options);
    }
    static int16_t copy(int x, int y, int w, int h, uint16_t type, uint16_t options = 0) {
        return orlanda::ORL_SAVECLIPBOARDFORMAT(nullptr, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                static_cast<int16_t>(w), static_cast<int16_t>(h), type,
                                                options);
    }
    static int16_t paste(int x, int y) {
        return orlanda::ORL_LOADCLIPBOARDFORMAT(nullptr, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    Bytes file(const std::string& name) const {
        const std::string s = pvtest::read_file(dir / name);
        return Bytes(s.begin(), s.end());
    }
};

uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A packed DIB with a 40-byte header (or the 12-byte core header), its colour table and rows as given.
Bytes dib(int width, int height, int bits, const std::vector<orlanda::Rgb>& colours, const Bytes& rows,
          bool core = false) {
    Bytes d(core ? 12 : 40, 0);
    d[0] = static_cast<uint8_t>(d.size());
    if (core) {
        d[4] = static_cast<uint8_t>(width);
        d[6] = static_cast<uint8_t>(height);
        d[8] = 1;
        d[10] = static_cast<uint8_t>(bits);
    } else {
        set32(d, 4, static_cast<uint32_t>(width));
        set32(d, 8, static_cast<uint32_t>(height));
        d[12] = 1;
        d[14] = static_cast<uint8_t>(bits);
        set32(d, 32, 0); // colours used: as many as the depth has
    }
    for (const orlanda::Rgb& c : colours) {
        d.insert(d.end(), {c.b, c.g, c.r});
        if (!core) d.push_back(0);
    }
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

} // namespace

// The grey DIB in the caller's memory is the grey BMP file less its file header: the header and palette
// at the start, the rows (bottom-up, repeated as in a file) after them or at the start; nothing written
// past width x height bytes of rows. Other types with the memory bits are refused.
TEST_F(ClipboardTransfer, GreyDibInTheCallersMemoryIsTheGreyBmpFile) {
    start(1);
    fill_gradient(24, 6);
    constexpr size_t kRows = 16 * 6, kGuard = 64;
    for (int zoom = 0; zoom <= 1; ++zoom) {
        SCOPED_TRACE("extra vertical zoom " + std::to_string(zoom));
        state().window.ExtraVerticalZoom = static_cast<uint8_t>(zoom);
        ASSERT_EQ(save("G.BMP", 2, 0, 20, 6, orlanda::kBmpGrey), 1); // x 4, width 16
        const Bytes bmp = file("G.BMP");
        ASSERT_EQ(bmp.size(), 566 + kRows);
        const Bytes header(bmp.begin() + 14, bmp.begin() + 566), rows(bmp.begin() + 566, bmp.end());

        Bytes memory(orlanda::kMemoryDibRows + kRows + kGuard, 0xEE);
        auto* at = reinterpret_cast<const char*>(memory.data());
        EXPECT_EQ(save(at, 2, 0, 20, 6, orlanda::kBmpGrey, 0x0C00), 1);
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 552), header);
        EXPECT_EQ(Bytes(memory.begin() + 552, memory.begin() + 552 + kRows), rows);
        EXPECT_EQ(Bytes(memory.begin() + 552 + kRows, memory.end()), Bytes(kGuard, 0xEE));

        std::fill(memory.begin(), memory.end(), 0xEE);
        EXPECT_EQ(save(at, 2, 0, 20, 6, orlanda::kBmpGrey, 0x0400), 1); // rows alone, at the start
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + kRows), rows);
        EXPECT_EQ(memory[kRows], 0xEE);

        std::fill(memory.begin(), memory.end(), 0xEE);
        EXPECT_EQ(save(at, 2, 0, 20, 6, orlanda::kBmpGrey, 0x0800), 1); // header alone
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 552), header);
        EXPECT_EQ(memory[552], 0xEE);
    }
    EXPECT_EQ(u32(file("G.BMP"), 18), 16u); // the adjusted width

    Bytes memory(1024, 0xEE);
    for (uint16_t type : {0, 1, 9, 15})
        for (uint16_t options : {0x0400, 0x0800})
            EXPECT_EQ(save(reinterpret_cast<const char*>(memory.data()), 0, 0, 16, 4, type, options),
                      orlanda::kSaveNotAType);
    EXPECT_EQ(memory, Bytes(1024, 0xEE));
}

// Live video stops for the rows and runs again after; a header alone does not touch the card.
TEST_F(ClipboardTransfer, MemoryDibStopsAcquisitionExceptForTheHeaderAlone) {
    start(1);
    state().window.Frozen = 0;
    orlanda::VideoResume();
    Bytes memory(orlanda::kMemoryDibRows + 16 * 4);
    auto acquisition_writes = [&](uint16_t options) {
        card::clear_write_log();
        EXPECT_EQ(save(reinterpret_cast<const char*>(memory.data()), 0, 0, 16, 4, orlanda::kBmpGrey, options),
                  1);
        std::vector<uint8_t> live;
        for (const auto& [r, value] : card::write_log())
            if (r == card::kRegAcquisition) live.push_back(value & card::kAcquisitionLive);
        return live;
    };
    EXPECT_EQ(acquisition_writes(0x0800), std::vector<uint8_t>{});
    EXPECT_EQ(acquisition_writes(0x0C00), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(acquisition_writes(0x0400), (std::vector<uint8_t>{0, 1}));
}

// The clipboard's DIB is CLIP.RAW from its 15th byte, and CLIP.RAW the BMP the image save writes of the
// same rectangle, the width rounded up (318 -> 320) and x as given.
TEST_F(ClipboardTransfer, SaveHandsTheBmpFileToTheClipboard) {
    start(1);
    fill_gradient(330, 5);
    struct Case {
        int x, width;
        uint16_t type;
        int file_width; // the same rectangle through the image save
        int16_t result;
    } const cases[] = {
        {0, 318, orlanda::kClipboard24, 320, 1},
        {4, 318, orlanda::kClipboardGrey, 320, 1},
        {0, 40, orlanda::kClipboardPalette, 40, 200}, // 40 x 5 distinct colours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(copy(c.x, 0, c.width, 5, c.type), c.result);
        expect_clipboard_closed();
        const Bytes clip = clipboard_dib(), raw = file("CLIP.RAW");
        ASSERT_EQ(raw.size(), clip.size() + 14);
        EXPECT_EQ(Bytes(raw.begin() + 14, raw.end()), clip);
        EXPECT_EQ(u32(clip, 4), static_cast<uint32_t>(c.file_width));
        EXPECT_EQ(u32(clip, 8), 5u);
        EXPECT_EQ(save("SAME.BMP", c.x, 0, c.file_width, 5, static_cast<uint16_t>(c.type - 0x1000)),
                  c.result);
        EXPECT_EQ(file("SAME.BMP"), raw);
    }
    // x is used as given: a DIB from x = 2 starts with video pixel (2, bottom row).
    ASSERT_EQ(copy(2, 0, 16, 5, orlanda::kClipboard24), 1);
    const Bytes clip = clipboard_dib();
    const orlanda::Rgb first = orlanda::word_to_rgb(word(2, 4));
    EXPECT_EQ((Bytes{clip[40], clip[41], clip[42]}), (Bytes{first.b, first.g, first.r}));
    // Pixels past the right edge of video memory are black.
    ASSERT_EQ(copy(1020, 0, 8, 1, orlanda::kClipboard24), 1);
    const Bytes edge = clipboard_dib();
    EXPECT_EQ(Bytes(edge.begin() + 40 + 12, edge.begin() + 40 + 24), Bytes(12, 0));
    EXPECT_EQ(copy(0, 0, 16, 5, 0x1003), orlanda::kSaveNotAType);
    EXPECT_EQ(copy(0, 510, 16, 5, orlanda::kClipboard24), orlanda::kSaveOutside);
}

// Saved grey and loaded back at the same place, every pixel is its luminance with the lowest bit cleared
// and no colour; the picture is shown 1:1.
TEST_F(ClipboardTransfer, GreyRoundTripLeavesTheLuminanceWithoutColour) {
    start(0);
    for (int y = 0; y < 4; ++y)
        for (int g = 0; g < 4; ++g) {
            const orlanda::YuvGroup group{{static_cast<uint8_t>(17 + 60 * g + y),
                                           static_cast<uint8_t>(200 - y), static_cast<uint8_t>(3 + 40 * y),
                                           static_cast<uint8_t>(255 - g)},
                                          static_cast<int8_t>(-40 + 20 * g),
                                          static_cast<int8_t>(30 - 10 * y)};
            uint16_t w[4];
            orlanda::encode_group(group, w);
            for (int i = 0; i < 4; ++i) put(4 * g + i, 8 + y, w[i]);
        }
    const std::vector<uint16_t> before = [&] {
        std::vector<uint16_t> w;
        for (int y = 8; y < 12; ++y)
            for (int x = 0; x < 16; ++x) w.push_back(word(x, y));
        return w;
    }();
    ASSERT_EQ(copy(0, 8, 16, 4, orlanda::kClipboardGrey), 1);
    for (int y = 8; y < 12; ++y)
        for (int x = 0; x < 16; ++x) put(x, y, 0x5A5A);
    ASSERT_EQ(paste(0, 8), 1);
    expect_clipboard_closed();
    for (int y = 8; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(word(x, y), before[(y - 8) * 16 + x] & 0x00FE) << x << "," << y;
    EXPECT_EQ(state().PictureShown, 1);
    EXPECT_EQ(state().LastImageWidth, 16);
    EXPECT_EQ(state().LastImageHeight, 4);
    EXPECT_EQ(state().LastImageType, orlanda::kBmpPalette);
}

// A clipboard without a DIB (empty, or text alone) gives -2 and leaves video memory as it was; a
// clipboard another holds open gives -1 to both transfers and stays open.
TEST_F(ClipboardTransfer, NoDibOrAClipboardInUseChangesNothing) {
    start(1);
    fill_gradient(16, 4);
    const std::vector<uint16_t> before = words(16, 4);
    EXPECT_EQ(paste(0, 0), orlanda::kClipNoDib);
    expect_clipboard_closed();
    put_on_clipboard(CF_TEXT, Bytes{'h', 'i', 0});
    EXPECT_EQ(paste(0, 0), orlanda::kClipNoDib);
    expect_clipboard_closed();
    EXPECT_EQ(words(16, 4), before);
    EXPECT_EQ(state().PictureShown, 0);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(paste(0, 0), orlanda::kClipNotOpened);
    EXPECT_EQ(copy(0, 0, 16, 4, orlanda::kClipboard24), orlanda::kSaveCannotCreate);
    EXPECT_FALSE(OpenClipboard(nullptr)); // still the other's
    CloseClipboard();
    EXPECT_EQ(words(16, 4), before);
}

// 4-bit DIBs take their 16-entry colour table (4-byte entries after an information header, 3-byte after
// a core header); rows are stored bottom-up, each padded to 4 bytes.
TEST_F(ClipboardTransfer, SixteenColourDibUsesItsColourTable) {
    start(1);
    std::vector<orlanda::Rgb> table;
    for (int i = 0; i < 16; ++i)
        table.push_back({static_cast<uint8_t>(16 * i), static_cast<uint8_t>(255 - 16 * i),
                         static_cast<uint8_t>(i % 2 ? 200 : 8)});
    // 4 x 2: bottom row indices 0 1 2 3, top row 15 14 13 12.
    const Bytes rows = {0x01, 0x23, 0, 0, 0xFE, 0xDC, 0, 0};
    for (bool core : {false, true}) {
        SCOPED_TRACE(core ? "core header" : "information header");
        for (int i = 0; i < 256; ++i) orlanda::palette_table()[i] = {0, 0, 0, 0};
        put_on_clipboard(CF_DIB, dib(4, 2, 4, table, rows, core));
        ASSERT_EQ(paste(8, 10), 1);
        expect_clipboard_closed();
        const int top[4] = {15, 14, 13, 12}, bottom[4] = {0, 1, 2, 3};
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(word(8 + x, 10), orlanda::rgb_to_word(table[top[x]])) << x;
            EXPECT_EQ(word(8 + x, 11), orlanda::rgb_to_word(table[bottom[x]])) << x;
        }
        EXPECT_EQ(state().LastImageType, orlanda::kBmp4);
    }
}

// DIBs that are not whole, too large or of another kind are refused before anything is written or
// shown, with nothing read past their block (the memory checker sees that); the clipboard is closed
// again each time.
TEST_F(ClipboardTransfer, CraftedDibsAreRefusedWithoutReadingOutside) {
    start(1);
    fill_gradient(16, 8);
    const std::vector<uint16_t> before = words(16, 8);
    const Bytes good = dib(4, 2, 8, std::vector<orlanda::Rgb>(256, {1, 2, 3}), Bytes(8, 7));
    auto changed = [&](auto change) {
        Bytes d = good;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        Bytes dib;
        int16_t result;
    } const cases[] = {
        {"ends inside its header", Bytes(good.begin(), good.begin() + 20), orlanda::kClipUnsupported},
        {"header size past the block", changed([](Bytes& d) { set32(d, 0, 5000); }),
         orlanda::kClipUnsupported},
        {"colour table past the block", Bytes(good.begin(), good.begin() + 40 + 100),
         orlanda::kClipUnsupported},
        {"rows past the block", changed([](Bytes& d) { set32(d, 8, 300); }), orlanda::kClipUnsupported},
        {"wider than video memory", changed([](Bytes& d) { set32(d, 4, 2048); }), 0},
        {"higher than video memory", changed([](Bytes& d) { set32(d, 8, 513); }), 0},
        {"huge width", changed([](Bytes& d) { set32(d, 4, 0x7FFFFFFF); }), orlanda::kClipUnsupported},
        {"huge height", changed([](Bytes& d) { set32(d, 8, 0x40000000); }), orlanda::kClipUnsupported},
        {"16 bits a pixel", dib(4, 2, 16, {}, Bytes(16, 7)), orlanda::kClipUnsupported},
        {"run-length coded", changed([](Bytes& d) { set32(d, 16, 1); }), orlanda::kClipUnsupported},
        {"more colours than the depth", changed([](Bytes& d) { set32(d, 32, 300); }),
         orlanda::kClipUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_on_clipboard(CF_DIB, c.dib);
        EXPECT_EQ(paste(0, 0), c.result);
        expect_clipboard_closed();
        EXPECT_EQ(words(16, 8), before);
        EXPECT_EQ(state().PictureShown, 0);
    }
    // Too large: the size is still recorded.
    put_on_clipboard(CF_DIB, cases[4].dib);
    paste(0, 0);
    EXPECT_EQ(state().LastImageWidth, 2048);
}

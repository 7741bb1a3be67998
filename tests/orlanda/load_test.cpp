// Loading image files into video memory on the simulated card: every type the save writes comes back
// with its pixels on both card variants; the cases of the formats' rules (letters in either case, GIF89a,
// a picture too big, two TIFF strips, BMP row padding, PCX runs across rows); crafted and cut-off files
// answer their result and touch nothing outside video memory; pictures at the memory's edge are cut.
#include "card_fixture.h"
#include "images/image_types.h"
#include "images/load.h"
#include "images/pixels.h"
#include "images/save.h"
#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/card/card_map.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using orlanda::state;

class LoadImage : public pvtest::OnFrozenCard {
  protected:
    void SetUp() override { start(1); }
    void TearDown() override {
        orlanda::test::fail_load_memory(false);
        OnFrozenCard::TearDown();
    }
    static void fill(uint16_t w) {
        for (int y = 0; y < orlanda::kVideoHeight; ++y)
            for (int x = 0; x < orlanda::kVideoWidth; ++x) put(x, y, w);
    }
    // Every word of video memory, to see what a load changed.
    static std::vector<uint16_t> memory() {
        std::vector<uint16_t> all;
        for (int y = 0; y < orlanda::kVideoHeight; ++y)
            for (int x = 0; x < orlanda::kVideoWidth; ++x) all.push_back(word(x, y));
        return all;
    }
    // The rectangle as blue, green, red bytes, or as grey levels.
    static std::vector<uint8_t> pixels(int x, int y, int w, int h, uint16_t form = orlanda::kBmp24) {
        std::vector<uint8_t> out(orlanda::read_row_bytes(form, w) * static_cast<size_t>(h));
        orlanda::ReadVideoRows(out.data(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<int16_t>(w), static_cast<int16_t>(h), form, nullptr);
        return out;
    }
    static std::vector<uint8_t> bgr(int x, int y, int w, int h) { return pixels(x, y, w, h); }
    static int16_t load(const std::string& name, int x = 0, int y = 0) {
        return orlanda::ORL_LOADIMAGERECT(name.c_str(), static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    void write(const std::string& name, const std::string& bytes) { pvtest::write_file(dir / name, bytes); }
    std::string file(const std::string& name) const { return pvtest::read_file(dir / name); }
};

std::string le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
void set16(std::string& s, size_t at, uint32_t v) {
    s.replace(at, 2, le16(v));
}
void set32(std::string& s, size_t at, uint32_t v) {
    s.replace(at, 4, le32(v));
}

// An 8-bit BMP with an information header: `rows` bottom-up as given, a palette of `entries` entries
// (entry i = blue i, green 2i, red 3i).
std::string bmp8(int width, int height, const std::string& rows, uint32_t entries = 256, uint32_t used = 0) {
    std::string h = "BM" + le32(0) + le32(0) + le32(54 + 4 * entries) + le32(40) + le32(width) +
                    le32(static_cast<uint32_t>(height)) + le16(1) + le16(8) + le32(0) + le32(0) + le32(0) +
                    le32(0) + le32(used) + le32(0);
    for (uint32_t i = 0; i < entries; ++i)
        h += std::string{static_cast<char>(i), static_cast<char>(2 * i), static_cast<char>(3 * i), 0};
    return h + rows;
}

// Fills the picture by groups (a group of four pixels one colour, as draw_picture makes them).
void draw_groups(int width, int height) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int g = x / 4;
            row[3 * x] = static_cast<uint8_t>((g + y) * 24 % 256);
            row[3 * x + 1] = static_cast<uint8_t>(y * 32 % 256);
            row[3 * x + 2] = static_cast<uint8_t>(g * 16 % 256);
        }
        orlanda::WriteVideoRows(row.data(), nullptr, 0, static_cast<int16_t>(y), static_cast<int16_t>(width),
                                1, orlanda::kBmp24);
    }
}

} // namespace

// Every type the save writes loads back to the same pixels on both card variants: true colour and YUV
// as the card holds them, palettes for a picture of few colours, grey types as grey levels, each within
// the card's rounding of a colour through its words. LastImageType is the file's type as the loader names it.
TEST_F(LoadImage, EverySavedTypeLoadsBack) {
    constexpr int kW = 64, kH = 8;
    struct Case {
        uint16_t type, loaded_type;
        bool grey;
    };
    const Case cases[] = {{0, 0, false},   {1, 1, false},  {2, 1, true},    {4, 4, false}, {5, 5, false},
                          {6, 6, false},   {7, 7, false},  {8, 8, false},   {9, 9, false}, {10, 10, true},
                          {11, 11, false}, {12, 11, true}, {14, 14, false}, {15, 14, true}};
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) {
            TearDown();
            start(0);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE("variant " + std::to_string(variant) + " type " + std::to_string(c.type));
            fill(0);
            draw_groups(kW, kH);
            const uint16_t form = c.grey ? orlanda::kBmpGrey : orlanda::kBmp24;
            const std::vector<uint8_t> before = pixels(0, 0, kW, kH, form);
            ASSERT_GE(orlanda::ORL_SAVEIMAGERECT("PIC", 0, 0, kW, kH, c.type, 0), 1);
            fill(0);
            state().PictureShown = 0;
            ASSERT_EQ(load("PIC", 0, 100), orlanda::kLoaded);
            EXPECT_EQ(state().LastImageWidth, kW);
            EXPECT_EQ(state().LastImageHeight, kH);
            EXPECT_EQ(state().LastImageType, c.loaded_type);
            EXPECT_EQ(state().PictureShown, 1);
            const std::vector<uint8_t> after = pixels(0, 100, kW, kH, form);
            int worst = 0;
            for (size_t i = 0; i < before.size(); ++i)
                worst = std::max(worst, std::abs(before[i] - after[i]));
            // A channel's 5 bits (and on variant 0 the shared chrominance); a grey level's lowest bit.
            EXPECT_LE(worst, c.grey ? 1 : variant == 0 ? 16 : 12);
            EXPECT_EQ(pixels(0, 0, kW, kH, form), std::vector<uint8_t>(before.size(), 0))
                << "only the target is written";
        }
    }
}

// The formats' own cases: letters in either case, GIF89a taken for TGA, a file shorter than the
// recognition, a picture too wide (its size still kept), a TIFF of two strips, an 8-bit BMP of width 10
// (rows of 12 bytes), PCX runs that go on into the next row, no file, no memory for the GIF decoder.
TEST_F(LoadImage, TheFormatsCases) {
    fill(0x1234);
    const std::vector<uint16_t> untouched = memory();

    // Width 10, two rows of 12 bytes (the last two padding): bottom row 1..10, top row 11..20.
    std::string rows;
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 10; ++i) rows += static_cast<char>(1 + 10 * r + i);
        rows += "\xEE\xEE"s;
    }
    write("LOWER.BMP", "bm" + bmp8(10, 2, rows).substr(2));
    ASSERT_EQ(load("LOWER.BMP", 0, 0), orlanda::kLoaded);
    EXPECT_EQ(state().LastImageType, orlanda::kBmpPalette);
    // Palette entry i is (3i, 2i, i) as red, green, blue: the card's word of that colour.
    const auto word_of = [](int i) {
        return orlanda::rgb_to_word(
            {static_cast<uint8_t>(3 * i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(i)});
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(word(i, 1), word_of(1 + i)) << "bottom row last";
        EXPECT_EQ(word(i, 0), word_of(11 + i)) << "top row first";
    }
    EXPECT_EQ(state().PictureShown, 1);

    // A PCX 8 x 3: a run of 20 (two and a half rows), then 4 literals.
    std::string pcx(128, '\0');
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    set16(pcx, 8, 7);
    set16(pcx, 10, 2);
    set16(pcx, 66, 8);
    pcx += "\xD4\x07\x01\x02\x03\x04"s + "\x0C"s;
    for (int i = 0; i < 256; ++i) pcx += std::string(3, static_cast<char>(i));
    write("RUNS.PCX", pcx);
    fill(0x1234);
    ASSERT_EQ(load("RUNS.PCX"), orlanda::kLoaded);
    const auto grey = [](int v) {
        return orlanda::rgb_to_word(
            {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
    };
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(word(x, 0), grey(7));
        EXPECT_EQ(word(x, 1), grey(7));
        EXPECT_EQ(word(x, 2), x < 4 ? grey(7) : grey(x - 3));
    }

    struct Case {
        std::string name, bytes;
        int16_t result;
    };
    std::string tiff;
    ASSERT_EQ(orlanda::ORL_SAVEIMAGERECT("TWO.TIF", 0, 0, 16, 8, orlanda::kTiffGrey, 0), 1);
    tiff = file("TWO.TIF");
    // RowsPerStrip (the fourth entry after the count) holds 4 of the 8 rows.
    for (size_t at = 10; at + 12 <= 170; at += 12)
        if (tiff[at] == '\x16' && tiff[at + 1] == '\x01') set32(tiff, at + 8, 4);
    std::string gif89;
    ASSERT_EQ(orlanda::ORL_SAVEIMAGERECT("A.GIF", 0, 0, 16, 8, orlanda::kGifGrey, 0), 1);
    gif89 = file("A.GIF");
    gif89[4] = '9';
    const Case cases[] = {
        {"SHORT", "BM\x01\x02", orlanda::kLoadShort},
        {"A89.GIF", gif89, orlanda::kLoadUnsupported},
        {"WIDE.BMP", bmp8(2048, 100, std::string(2048 * 100, '\x05')), orlanda::kLoadTooLarge},
        {"TWO.TIF", tiff, orlanda::kLoadUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(0x1234);
        write(c.name, c.bytes);
        state().LastImageWidth = 0;
        EXPECT_EQ(load(c.name, 0, 0), c.result);
        EXPECT_TRUE(memory() == untouched) << "nothing written";
    }
    EXPECT_EQ(load("WIDE.BMP"), orlanda::kLoadTooLarge);
    EXPECT_EQ(state().LastImageWidth, 2048);
    EXPECT_EQ(state().LastImageHeight, 100);
    // A header of a kind the load does not take is still the last image's.
    EXPECT_EQ(load("TWO.TIF"), orlanda::kLoadUnsupported);
    EXPECT_EQ(state().LastImageWidth, 16);
    EXPECT_EQ(state().LastImageType, orlanda::kTiffGrey);
    EXPECT_EQ(load("NOFILE.BMP"), orlanda::kLoadCannotOpen);
    orlanda::test::fail_load_memory(true);
    EXPECT_EQ(load("A.GIF"), orlanda::kLoadNoMemory);
    EXPECT_TRUE(memory() == untouched);
}

// Hostile files: header fields huge or negative, palettes and data cut short, offsets past the end,
// garbage codes. Each answers its result; video memory outside the picture's place is never written,
// and nothing at all is written before the header and palette are taken.
TEST_F(LoadImage, CraftedAndCutOffFiles) {
    fill(0);
    draw_groups(32, 8);
    std::map<int, std::string> saved;
    for (int type : {0, 1, 4, 7, 8, 9, 10, 11, 14}) {
        ASSERT_GE(orlanda::ORL_SAVEIMAGERECT("S", 0, 0, 32, 8, static_cast<uint16_t>(type), 0), 1);
        saved[type] = file("S");
    }
    const auto with = [](std::string s, const std::function<void(std::string&)>& change) {
        change(s);
        return s;
    };
    const auto cut = [](const std::string& s, size_t size) { return s.substr(0, size); };
    struct Case {
        const char* what;
        std::string bytes;
        int16_t result;
        bool writes; // rows may be written before the fault shows
    };
    const Case cases[] = {
        {"bmp cut in its header", cut(saved[0], 40), orlanda::kLoadShort, false},
        {"bmp cut in its palette", cut(saved[1], 54 + 20), orlanda::kLoadShort, false},
        {"bmp cut in its rows", cut(saved[0], 54 + 32 * 3 * 5), orlanda::kLoadShort, true},
        {"bmp height negative", with(saved[0], [](auto& s) { set32(s, 22, static_cast<uint32_t>(-8)); }),
         orlanda::kLoadTooLarge, false},
        {"bmp colours used 1000", with(saved[1], [](auto& s) { set32(s, 46, 1000); }),
         orlanda::kLoadUnsupported, false},
        {"bmp 16 bits", with(saved[0], [](auto& s) { set16(s, 28, 16); }), orlanda::kLoadUnsupported, false},
        {"tga cut", cut(saved[4], 18 + 100), orlanda::kLoadShort, true},
        {"tga huge", with(saved[4], [](auto& s) { set16(s, 12, 0xFFFF); }), orlanda::kLoadTooLarge, false},
        {"tga run-length", with(saved[4], [](auto& s) { s[2] = 10; }), orlanda::kLoadUnsupported, false},
        {"yuv12c cut", cut(saved[7], 16 + 10), orlanda::kLoadShort, true},
        {"tiff directory past the end", with(saved[8], [](auto& s) { set32(s, 4, 0x7FFFFFF0); }),
         orlanda::kLoadShort, false},
        {"tiff strip past the end", with(saved[10], [](auto& s) { set32(s, 10 + 6 * 12 + 8, 1u << 30); }),
         orlanda::kLoadShort, false},
        {"tiff bits listed past the end",
         with(saved[8], [](auto& s) { set32(s, 10 + 3 * 12 + 8, 1u << 31); }), orlanda::kLoadShort, false},
        {"tiff colour map cut", cut(saved[9], 600), orlanda::kLoadShort, false},
        {"tiff without its strip", with(saved[10], [](auto& s) { set16(s, 10 + 6 * 12, 0x7FFF); }),
         orlanda::kLoadUnsupported, false},
        {"tiff compressed", with(saved[10], [](auto& s) { set16(s, 10 + 4 * 12 + 8, 5); }),
         orlanda::kLoadUnsupported, false},
        {"tiff width as a long of 70000",
         with(saved[10], [](auto& s) { set16(s, 10 + 12 + 2, 4), set32(s, 10 + 12 + 8, 70000); }),
         orlanda::kLoadTooLarge, false},
        {"pcx cut in its rows", cut(saved[11], 140), orlanda::kLoadShort, false},
        {"pcx line of 60000 bytes", with(saved[11], [](auto& s) { set16(s, 66, 60000); }),
         orlanda::kLoadUnsupported, false},
        {"pcx 24 bits", with(saved[11], [](auto& s) { s[65] = 3; }), orlanda::kLoadUnsupported, false},
        {"gif cut in its table", cut(saved[14], 13 + 100), orlanda::kLoadShort, false},
        {"gif cut in its codes", cut(saved[14], 13 + 768 + 11 + 30), orlanda::kLoadShort, true},
        {"gif garbage codes",
         with(saved[14], [](auto& s) { s.replace(13 + 768 + 11 + 1, 40, std::string(40, '\xFF')); }),
         orlanda::kLoadShort, true},
        {"gif end code first",
         with(saved[14], [](auto& s) { s.replace(13 + 768 + 11, 4, "\x02\x01\x02\x00"s); }),
         orlanda::kLoadShort, false},
        {"gif interlaced", with(saved[14], [](auto& s) { s[13 + 768 + 9] = 0x40; }),
         orlanda::kLoadUnsupported, false},
        {"gif local table of 16", with(saved[14], [](auto& s) { s[13 + 768 + 9] = '\x83'; }),
         orlanda::kLoadUnsupported, false},
        {"gif code size 7", with(saved[14], [](auto& s) { s[13 + 768 + 10] = 7; }), orlanda::kLoadUnsupported,
         false},
        {"gif trailer first", cut(saved[14], 13 + 768) + ";", orlanda::kLoadShort, false},
        {"gif huge", with(saved[14], [](auto& s) { set16(s, 13 + 768 + 5, 5000); }), orlanda::kLoadTooLarge,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(0x4321);
        const std::vector<uint16_t> before = memory();
        write("CRAFTED", c.bytes);
        EXPECT_EQ(load("CRAFTED", 0, 0), c.result);
        const std::vector<uint16_t> after = memory();
        bool outside_same = true, inside_same = true;
        for (int y = 0; y < orlanda::kVideoHeight; ++y)
            for (int x = 0; x < orlanda::kVideoWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * orlanda::kVideoWidth + static_cast<size_t>(x);
                (x < 32 && y < 8 ? inside_same : outside_same) &= before[i] == after[i];
            }
        EXPECT_TRUE(outside_same);
        if (!c.writes) {
            EXPECT_TRUE(inside_same) << "nothing written before the header and palette are taken";
        }
    }
}

// A picture reaching past video memory's edge is cut there; x is rounded up to a group of four.
TEST_F(LoadImage, CutAtTheMemorysEdge) {
    fill(0);
    draw_groups(64, 16);
    ASSERT_EQ(orlanda::ORL_SAVEIMAGERECT("E.TGA", 0, 0, 64, 16, orlanda::kTga16, 0), 1);
    ASSERT_EQ(orlanda::ORL_SAVEIMAGERECT("E.BMP", 0, 0, 64, 16, orlanda::kBmp24, 0), 1);
    const std::vector<uint8_t> picture = bgr(0, 0, 64, 16);
    for (const char* name : {"E.TGA", "E.BMP"}) {
        SCOPED_TRACE(name);
        fill(0x4321);
        std::vector<uint16_t> expected = memory();
        ASSERT_EQ(load(name, 990, 500), orlanda::kLoaded); // x 992: 32 columns and 12 rows fit
        for (int y = 500; y < 512; ++y)
            for (int x = 992; x < 1024; ++x) expected[static_cast<size_t>(y) * 1024 + x] = word(x, y);
        EXPECT_TRUE(memory() == expected) << "only the part inside memory is written";
        const std::vector<uint8_t> corner = bgr(992, 500, 32, 12);
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(0, std::memcmp(&corner[static_cast<size_t>(y) * 96],
                                     &picture[static_cast<size_t>(y) * 192], 96));
    }
    // Far outside: nothing written, the rows still read.
    fill(0x4321);
    const std::vector<uint16_t> before = memory();
    EXPECT_EQ(load("E.BMP", 32767, 32767), orlanda::kLoaded);
    EXPECT_EQ(load("E.BMP", -32768, -32768), orlanda::kLoaded);
    EXPECT_TRUE(memory() == before);
}

// Showing the picture: PictureShown set, field replication off on the card while the library's flag
// stays set.
TEST_F(LoadImage, ShowsThePictureOneToOne) {
    orlanda::ORL_ENABLEFIELDREPLICATION();
    ASSERT_NE(machine::card::register_value(machine::card::kRegFieldMode) & machine::card::kFieldReplication,
              0);
    ASSERT_EQ(orlanda::ORL_SAVEIMAGERECT("S.TGA", 0, 0, 16, 4, orlanda::kTga24, 0), 1);
    ASSERT_EQ(load("S.TGA"), orlanda::kLoaded);
    EXPECT_EQ(state().PictureShown, 1);
    EXPECT_EQ(machine::card::register_value(machine::card::kRegFieldMode) & machine::card::kFieldReplication,
              0);
    EXPECT_TRUE(state().config.InputFlags & 0x08);
}

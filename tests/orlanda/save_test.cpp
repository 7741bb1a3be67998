// Saving rectangles of video memory as image files, on an initialized card of variant 1 (16-bit RGB
// words, so that the pixels a test puts in memory are known exactly): the headers each type writes, the
// rectangle's adjustment to groups of four, row order and repetition, acquisition stopped and resumed,
// and what a save leaves behind when it is refused or fails: the old file as it was, and nothing else.
#include "card_fixture.h"
#include "images/image_types.h"
#include "images/save.h"
#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"

#include <filesystem>
#include <set>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using orlanda::state;

class SaveImage : public pvtest::OnFrozenCard {
  protected:
    void SetUp() override { start(1); }
    void TearDown() override {
        orlanda::test::fail_save_memory(false);
        OnFrozenCard::TearDown();
    }
    // A 16-bit RGB word of 5-bit channels.
    static uint16_t rgb5(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
    // Every pixel of a rectangle a colour of its own position (at most 32 x 32 x 32 distinct).
    static void fill_gradient(int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) put(x, y, rgb5(x % 32, y % 32, (x / 32 + y / 32) % 32));
    }
    static void fill(int width, int height, uint16_t word) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) put(x, y, word);
    }

    int16_t save(const std::string& name, int x, int y, int w, int h, uint16_t type, uint16_t options = 0) {
        return orlanda::ORL_SAVEIMAGERECT(name.c_str(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<int16_t>(w), static_cast<int16_t>(h), type, options);
    }
    std::string file(const std::string& name) const { return pvtest::read_file(dir / name); }
    // The names in the test's folder.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path())) found.insert(e.path().filename().string());
        return found;
    }
};

uint32_t u32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t u16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

} // namespace

// Each type's file from a 16 x 8 rectangle: its size and the header fields at their fixed places.
TEST_F(SaveImage, EveryTypeWritesItsHeaderAndRows) {
    fill_gradient(16, 8);
    struct Case {
        uint16_t type;
        size_t size;       // 0: coded, size not fixed
        std::string start; // the first bytes
        std::vector<std::pair<size_t, uint32_t>> words32, words16;
    };
    const Case cases[] = {
        {0,
         54 + 16 * 8 * 3,
         "BM",
         {{2, 54 + 384}, {10, 54}, {18, 16}, {22, 8}, {34, 384}, {46, 0}},
         {{28, 24}}},
        {2, 566 + 128, "BM", {{2, 566 + 128}, {10, 566}, {46, 128}}, {{28, 8}}},
        {4, 18 + 16 * 8 * 4, std::string("\0\0\2", 3), {}, {{12, 16}, {14, 8}}},
        {5, 18 + 16 * 8 * 3, std::string("\0\0\2", 3), {}, {{12, 16}, {14, 8}}},
        {6, 18 + 16 * 8 * 2, std::string("\0\0\2", 3), {}, {{12, 16}, {14, 8}}},
        {7, 16 + 16 * 8 * 3 / 2, "YUV12C", {}, {{6, 0}, {10, 0}, {12, 16}, {14, 8}}},
        // TIFF: pixels at 188 / 1718 / 170, then the two rationals.
        {8, 188 + 384 + 16, "II*", {{4, 8}}, {{8, 14}, {182, 8}, {184, 8}, {186, 8}}},
        {9, 1718 + 128 + 16, "II*", {{4, 8}}, {{8, 14}}},
        {10, 170 + 128 + 16, "II*", {{4, 8}}, {{8, 13}}},
        {11, 0, "\x0a\x05\x01\x08", {}, {{8, 15}, {10, 7}, {12, 640}, {14, 480}, {66, 16}}},
        {12, 0, "\x0a\x05\x01\x08", {}, {{8, 15}, {10, 7}, {12, 640}, {14, 480}, {66, 16}}},
        {14, 0, "GIF87a", {}, {{6, 16}, {8, 8}}},
        {15, 0, "GIF87a", {}, {{6, 16}, {8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const int16_t result = save("OUT", 0, 0, 16, 8, c.type);
        EXPECT_EQ(result, orlanda::computes_palette(c.type) ? 128 : 1);
        const std::string f = file("OUT");
        if (c.size) {
            EXPECT_EQ(f.size(), c.size);
        }
        EXPECT_EQ(f.substr(0, c.start.size()), c.start);
        for (auto [at, v] : c.words32) EXPECT_EQ(u32(f, at), v) << "at " << at;
        for (auto [at, v] : c.words16) EXPECT_EQ(u16(f, at), v) << "at " << at;
        if (c.type == 11 || c.type == 12) { // the palette after a 12 at the end
            ASSERT_GT(f.size(), 128u + 769u);
            EXPECT_EQ(f[f.size() - 769], 12);
        }
        if (c.type == 14 || c.type == 15) {
            EXPECT_EQ(static_cast<uint8_t>(f[10]), 0x87);
            EXPECT_EQ(f.substr(f.size() - 2), std::string("\0;", 2));
        }
        EXPECT_EQ(names(), std::set<std::string>{"OUT"}) << "working files are removed";
    }
    // The grey BMP's palette: entry i = 2i, 2i, 2i, 0.
    save("OUT", 0, 0, 16, 8, orlanda::kBmpGrey);
    const std::string grey = file("OUT");
    EXPECT_EQ(u32(grey, 54 + 4 * 100), 0x00C8C8C8u);
}

// Top-down types start with the rectangle's first row, bottom-up BMPs with its last; the pixels are the
// memory's (on this card exact for 16-bit TGA, within its rounding for 24-bit).
TEST_F(SaveImage, RowOrderAndPixels) {
    fill_gradient(32, 4);
    put(0, 0, 0x7FFF);
    put(0, 3, 0x001F);
    save("T.TGA", 0, 0, 32, 4, orlanda::kTga16);
    const std::string tga = file("T.TGA");
    EXPECT_EQ(u16(tga, 18), 0x7FFF);
    EXPECT_EQ(u16(tga, 18 + 2 * 5), rgb5(5, 0, 0));
    EXPECT_EQ(u16(tga, 18 + 3 * 64), 0x001F);
    save("B.BMP", 0, 0, 32, 4, orlanda::kBmp24);
    const std::string bmp = file("B.BMP");
    EXPECT_EQ(bmp.substr(54, 3), "\xF8\0\0"s); // the memory's row 3 first: blue 31 x 8
    EXPECT_EQ(bmp.substr(54 + 3 * 96, 3), "\xF8\xF8\xF8"s);
}

// x is rounded up to a group of four and the width shortened by as much, then cut to whole groups.
TEST_F(SaveImage, TheRectangleIsCutToGroupsOfFour) {
    fill_gradient(1024, 2);
    struct Case {
        int x, width, saved_width, first_column;
    } const cases[] = {{2, 320, 316, 4}, {4, 318, 316, 4}, {0, 2000, 1024, 0}, {2, 2000, 1020, 4}};
    for (const Case& c : cases) {
        ASSERT_EQ(save("W.TGA", c.x, 0, c.width, 2, orlanda::kTga16), 1);
        const std::string f = file("W.TGA");
        EXPECT_EQ(u16(f, 12), c.saved_width);
        EXPECT_EQ(u16(f, 18), rgb5(c.first_column % 32, 0, c.first_column / 32 % 32));
    }
}

// The program's photograph: 320 x 200 as type 1, a palette of at most 236 entries and 64000 bytes of
// indices; one colour gives one entry and the result 1.
TEST_F(SaveImage, AContactsPhotograph) {
    fill_gradient(320, 200);
    const int16_t colours = save("P1.BMP", 0, 0, 320, 200, orlanda::kBmpPalette);
    EXPECT_GT(colours, 236);
    std::string f = file("P1.BMP");
    EXPECT_EQ(f.size(), 54 + 4 * 236 + 64000u);
    EXPECT_EQ(u32(f, 46), 236u);

    fill(320, 200, rgb5(3, 20, 9));
    EXPECT_EQ(save("P1.BMP", 0, 0, 320, 200, orlanda::kBmpPalette), 1);
    f = file("P1.BMP");
    EXPECT_EQ(f.size(), 54 + 4 + 64000u);
    EXPECT_EQ(static_cast<uint8_t>(f[54]), 9 * 8);  // blue
    EXPECT_EQ(static_cast<uint8_t>(f[55]), 20 * 8); // green
    EXPECT_EQ(static_cast<uint8_t>(f[56]), 3 * 8);  // red
    EXPECT_EQ(f[57], 0);
    EXPECT_EQ(f.find_first_not_of('\0', 58), std::string::npos); // every index 0
}

// With the overlay doubling rows, half the rows are read and each written twice (an odd height takes one
// more row once); with one field replicated, every second row is read and the file still holds exactly
// the height's rows.
TEST_F(SaveImage, RowsRepeatedAsTheOverlayShowsThem) {
    fill(4, 8, 0);
    const auto rows = [&](const std::string& f, int count) {
        std::vector<int> first;
        for (int r = 0; r < count; ++r) first.push_back(u16(f, 18 + 8 * r));
        return first;
    };
    for (int y = 0; y < 8; ++y) put(0, y, static_cast<uint16_t>(y + 1));
    state().window.ExtraVerticalZoom = 1;
    save("Z.TGA", 0, 0, 4, 6, orlanda::kTga16);
    EXPECT_EQ(rows(file("Z.TGA"), 6), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    save("Z.TGA", 0, 0, 4, 5, orlanda::kTga16);
    EXPECT_EQ(file("Z.TGA").size(), 18 + 5 * 8u);
    EXPECT_EQ(rows(file("Z.TGA"), 5), (std::vector<int>{1, 1, 2, 2, 3}));

    state().window.ExtraVerticalZoom = 0;
    state().window.ScalingOn = 0;
    state().config.InputFlags |= 0x08; // one field, replicated
    save("F.TGA", 0, 0, 4, 5, orlanda::kTga16);
    EXPECT_EQ(file("F.TGA").size(), 18 + 5 * 8u);
    EXPECT_EQ(rows(file("F.TGA"), 5), (std::vector<int>{1, 1, 3, 3, 5}));
}

// Live video is stopped for the read and runs again after; frozen video stays frozen and untouched.
TEST_F(SaveImage, AcquisitionStopsForTheReadOnly) {
    namespace card = machine::card;
    fill_gradient(16, 4);
    state().window.Frozen = 0;
    orlanda::VideoResume();
    card::clear_write_log();
    save("L.BMP", 0, 0, 16, 4, orlanda::kBmpPalette);
    std::vector<uint8_t> acquisition;
    for (const auto& [r, value] : card::write_log())
        if (r == card::kRegAcquisition) acquisition.push_back(value & card::kAcquisitionLive);
    EXPECT_EQ(acquisition, (std::vector<uint8_t>{0, 1}));

    state().window.Frozen = 1;
    orlanda::write_register(card::kRegAcquisition, 0);
    card::clear_write_log();
    save("L.BMP", 0, 0, 16, 4, orlanda::kBmpPalette);
    EXPECT_TRUE(card::write_log().empty());
}

// Types that are not saved and rectangles outside video memory are refused before any file is made or
// the card touched; an older file of the name stays as it was.
TEST_F(SaveImage, RefusedBeforeAnythingIsMade) {
    fill_gradient(16, 4);
    pvtest::write_file(dir / "OLD.BMP", "old picture");
    struct Case {
        int x, y, w, h;
        uint16_t type, options;
        int16_t result;
    } const cases[] = {
        {0, 0, 16, 4, 3, 0, orlanda::kSaveNotAType},      {0, 0, 16, 4, 13, 0, orlanda::kSaveNotAType},
        {0, 0, 16, 4, 16, 0, orlanda::kSaveNotAType},     {0, 0, 16, 4, 0, 0x0400, orlanda::kSaveNotAType},
        {0, 0, 16, 4, 9, 0x0800, orlanda::kSaveNotAType}, {-4, 0, 16, 4, 0, 0, orlanda::kSaveOutside},
        {0, -1, 16, 4, 0, 0, orlanda::kSaveOutside},      {0, 510, 16, 4, 0, 0, orlanda::kSaveOutside},
        {1021, 0, 16, 4, 0, 0, orlanda::kSaveOutside},    {1000, 0, 100, 4, 0, 0, orlanda::kSaveOutside},
        {0, 0, 3, 4, 0, 0, orlanda::kSaveOutside},        {0, 0, 16, 0, 0, 0, orlanda::kSaveOutside},
    };
    machine::card::clear_write_log();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " type " + std::to_string(c.type));
        EXPECT_EQ(save("OLD.BMP", c.x, c.y, c.w, c.h, c.type, c.options), c.result);
        EXPECT_EQ(file("OLD.BMP"), "old picture");
        EXPECT_EQ(names(), std::set<std::string>{"OLD.BMP"});
    }
    // A name that is a folder, or no name at all (a drive that is not mapped), cannot be made.
    fs::create_directory(dir / "FOLDER");
    EXPECT_EQ(save("FOLDER", 0, 0, 16, 4, orlanda::kBmp24), orlanda::kSaveCannotCreate);
    EXPECT_EQ(save("", 0, 0, 16, 4, orlanda::kBmp24), orlanda::kSaveCannotCreate);
    EXPECT_EQ(names(), (std::set<std::string>{"OLD.BMP", "FOLDER"}));
    EXPECT_TRUE(machine::card::write_log().empty());
}

// A name that is a link: the file it names is replaced, and the link stays.
TEST_F(SaveImage, ALinkedNameReplacesTheFileItNames) {
    fill_gradient(16, 4);
    pvtest::write_file(dir / "OLD.BMP", "old picture");
    fs::create_symlink("OLD.BMP", dir / "LINK.BMP");
    EXPECT_EQ(save("LINK.BMP", 0, 0, 16, 4, orlanda::kBmp24), 1);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.BMP"));
    EXPECT_EQ(file("OLD.BMP").substr(0, 2), "BM");
}

// A save that fails leaves the older file as it was and no temporary or working file behind: a file
// that cannot be made, a working file that cannot be made, no memory, a full disk.
TEST_F(SaveImage, AFailedSaveKeepsTheOldFile) {
    fill_gradient(64, 64);
    pvtest::write_file(dir / "OLD.BMP", "old picture");
    const auto only = [&](std::set<std::string> expected) {
        EXPECT_EQ(file("OLD.BMP"), "old picture");
        expected.insert("OLD.BMP");
        EXPECT_EQ(names(), expected);
    };
    EXPECT_EQ(save((dir.path() / "none" / "X.BMP").string(), 0, 0, 64, 64, orlanda::kBmp24),
              orlanda::kSaveCannotCreate);

    fs::create_directory(dir / "ORLANDA.RAW"); // the working file cannot be made
    EXPECT_EQ(save("OLD.BMP", 0, 0, 64, 64, orlanda::kBmpPalette), orlanda::kSaveCannotCreate);
    only({"ORLANDA.RAW"});
    fs::remove(dir / "ORLANDA.RAW");

    fs::create_directory(dir / "ORLANDA.PAL");
    EXPECT_EQ(save("OLD.BMP", 0, 0, 64, 64, orlanda::kGifPalette, orlanda::kOptionPaletteFile),
              orlanda::kSaveCannotCreate);
    only({"ORLANDA.PAL"});
    fs::remove(dir / "ORLANDA.PAL");

    orlanda::test::fail_save_memory(true);
    EXPECT_EQ(save("OLD.BMP", 0, 0, 64, 64, orlanda::kGifGrey), orlanda::kSaveNoMemory);
    EXPECT_EQ(save("OLD.BMP", 0, 0, 64, 64, orlanda::kTiffPalette), orlanda::kSaveNoMemory);
    orlanda::test::fail_save_memory(false);
    only({});

    // A disk that fills up: files may grow to 5000 bytes only (in a child, which the limit does not outlive).
    for (uint16_t type : {orlanda::kBmp24, orlanda::kBmpPalette}) {
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{5000, 5000};
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(static_cast<uint8_t>(save("OLD.BMP", 0, 0, 64, 64, type)));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(static_cast<int8_t>(WEXITSTATUS(status)), orlanda::kSaveShortWrite);
        only({});
    }
}

// The palette file and the box file, when asked for, beside the working file.
TEST_F(SaveImage, PaletteAndBoxFiles) {
    fill(16, 4, rgb5(1, 2, 3));
    put(0, 0, rgb5(31, 0, 0));
    const uint16_t by_population = 0x0004;
    EXPECT_EQ(save("G.GIF", 0, 0, 16, 4, orlanda::kGifPalette,
                   orlanda::kOptionPaletteFile | orlanda::kOptionBoxFile | by_population),
              2);
    const std::string pal = file("ORLANDA.PAL");
    ASSERT_EQ(pal.size(), 5 + 2 * 4u);
    EXPECT_EQ(pal.substr(0, 3), "PAL");
    EXPECT_EQ(u16(pal, 3), 2);
    EXPECT_EQ(pal.substr(5, 8), std::string("\x18\x10\x08\0\0\0\xF8\0", 8)); // the colour of 63 pixels first
    const std::string boxes = file("ORLANDA.TMP");
    ASSERT_EQ(boxes.size(), 2 + 2 * 12u);
    EXPECT_EQ(u16(boxes, 0), 2);
}

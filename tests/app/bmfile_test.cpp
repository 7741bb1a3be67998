// BMP files and packed DIBs: both header forms at each depth, colour counts and where the bits start,
// the size field, a gap before the bits, damaged headers, files other programs write, writing (whole or not
// at all), stretching.
#include "bmp_maker.h"
#include "global_block.h"
#include "pvwin.h"

#include "temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using pvtest::BmpSpec;
using pvtest::make_bmp;
using pvtest::put16;
using pvtest::put32;

// A white 400 x 300 memory surface to draw on.
class Surface {
  public:
    Surface() {
        window_ = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        HDC window_dc = GetDC(window_);
        dc_ = CreateCompatibleDC(window_dc);
        bitmap_ = CreateCompatibleBitmap(window_dc, 400, 300);
        ReleaseDC(window_, window_dc);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, 400, 300};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        DestroyWindow(window_);
    }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

  private:
    HWND window_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

class BmFile : public ::testing::Test {
  protected:
    HGLOBAL read(const std::string& bytes) {
        pvtest::write_file(path(), bytes);
        return ReadBitmapFile(path().c_str());
    }
    std::string path() const { return dir / "PIC.BMP"; }
    pvtest::TempDir dir;
};

const COLORREF kRedPixel = RGB(255, 0, 0), kBluePixel = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

} // namespace

TEST_F(BmFile, EachHeaderFormAndDepthIsReadAndDrawn) {
    struct Case {
        bool core;
        int bits;
        WORD colors;
    } cases[] = {{false, 1, 2}, {false, 4, 16}, {false, 8, 256}, {false, 24, 0},
                 {true, 1, 2},  {true, 8, 256}, {true, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.core ? "core " : "info ") + std::to_string(c.bits));
        HGLOBAL dib = read(make_bmp({c.core, c.bits}));
        ASSERT_TRUE(dib);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
        EXPECT_EQ(DIBitmapColors(p), c.colors);
        EXPECT_EQ(DIBitmapBits(p) - p, (c.core ? 12 : 40) + c.colors * (c.core ? 3 : 4));
        GlobalUnlock(dib);
        EXPECT_EQ(DibIsOs2(dib), c.core ? 1 : 0);
        HPALETTE palette = CreateDibPalette(dib);
        EXPECT_EQ(palette != nullptr, c.colors != 0) << "true colour has no palette";
        Surface s;
        EXPECT_EQ(DrawDIBitmap(s.dc(), 10, 10, dib, palette), 1);
        EXPECT_EQ(s.at(10, 10), kBluePixel);
        EXPECT_EQ(s.at(13, 11), kBluePixel);
        EXPECT_EQ(s.at(14, 10), kWhite);
        if (palette) DeleteObject(palette);
        GlobalFree(dib);
    }
}

TEST_F(BmFile, ColoursUsedSizeFieldAndAGapBeforeTheBits) {
    HGLOBAL dib = read(make_bmp({.colors_used = 20}));
    ASSERT_TRUE(dib);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
    EXPECT_EQ(DIBitmapColors(p), 20);
    EXPECT_EQ(DIBitmapBits(p) - p, 40 + 80);
    GlobalUnlock(dib);
    GlobalFree(dib);

    std::string wrong_size = make_bmp({});
    put32(wrong_size, 2, 99999);
    dib = read(wrong_size);
    ASSERT_TRUE(dib) << "read by the file's real length";
    EXPECT_EQ(GlobalSize(dib), wrong_size.size() - 14);
    GlobalFree(dib);

    // The bits offset is never used: the 8 bytes of the gap (index 0, red) are taken as the bottom row.
    dib = read(make_bmp({.gap = 8}));
    ASSERT_TRUE(dib);
    Surface s;
    DrawDIBitmap(s.dc(), 0, 0, dib, nullptr);
    EXPECT_EQ(s.at(0, 1), kRedPixel) << "the bottom row drawn from the gap";
    EXPECT_EQ(s.at(0, 0), kRedPixel);
    GlobalFree(dib);
}

// A picture file padded to gigabytes (sparse: nothing on disk) costs what its picture costs, and a header
// that claims a picture beyond what a contact's picture may have is refused before any memory is taken.
TEST_F(BmFile, OnlyWhatThePictureTakesIsReadFromAFile) {
    const std::string small = make_bmp({});
    pvtest::write_file(path(), small);
    std::filesystem::resize_file(path(), uint64_t{3} << 30);
    HGLOBAL dib = ReadBitmapFile(path().c_str());
    ASSERT_TRUE(dib);
    EXPECT_EQ(GlobalSize(dib), small.size() - 14);
    GlobalFree(dib);

    std::string huge = make_bmp({.bits = 24, .width = 1, .height = 1});
    put32(huge, 18, 32767); // 32767 x 32767 pixels of 24 bits: 3.2 GB of rows, all "in the file"
    put32(huge, 22, 32767);
    pvtest::write_file(path(), huge);
    std::filesystem::resize_file(path(), (uint64_t{4} << 30) - 1);
    EXPECT_EQ(ReadBitmapFile(path().c_str()), nullptr);
}

TEST_F(BmFile, FilesThatAreNoBitmapsGiveNothing) {
    std::string too_wide = make_bmp({});
    put32(too_wide, 18, 5000); // rows far beyond the data
    std::string too_many_colors = make_bmp({.colors_used = 60000});
    too_many_colors.resize(too_many_colors.size() - 60000 * 4 + 10);
    std::string odd_depth = make_bmp({});
    put16(odd_depth, 28, 7);
    std::string not_bm = make_bmp({});
    not_bm[0] = 'X';
    for (const std::string& bytes : {std::string("BM short"), not_bm, too_wide, too_many_colors, odd_depth})
        EXPECT_EQ(read(bytes), nullptr);
    EXPECT_EQ(ReadBitmapFile((dir / "missing.bmp").c_str()), nullptr);

    // A damaged DIB that did not come from a file (pasted) is not drawn, and nothing is read past it.
    std::string bytes = make_bmp({});
    put32(bytes, 22, 30000); // the height
    HGLOBAL dib = pvtest::block_of(bytes.data() + 14, bytes.size() - 14);
    Surface s;
    EXPECT_EQ(StretchDIBitmap(s.dc(), 0, 0, 50, 50, dib, nullptr), 1);
    EXPECT_EQ(s.at(0, 0), kWhite);
    GlobalFree(dib);
}

// One reading of the header, checked once: a field whose full value says more than the low word the old
// routines read is refused everywhere, and so is every header that points past its block.
TEST_F(BmFile, HeadersThatReadTwoWaysAreRefusedEverywhere) {
    for (const std::string& crafted : {pvtest::crafted_header_size(), pvtest::crafted_colours_used()}) {
        EXPECT_EQ(read(crafted), nullptr);
        HGLOBAL dib = pvtest::block_of(crafted.data() + 14, crafted.size() - 14); // pasted, say
        Surface s;
        EXPECT_EQ(StretchDIBitmap(s.dc(), 0, 0, 150, 100, dib, nullptr), 1);
        EXPECT_EQ(DrawDIBitmap(s.dc(), 0, 0, dib, nullptr), 1);
        EXPECT_EQ(s.at(0, 0), kWhite) << "nothing drawn";
        EXPECT_EQ(CreateDibPalette(dib), nullptr);
        EXPECT_EQ(WriteBitmapFile((dir / "OUT.BMP").c_str(), dib), -1);
        EXPECT_FALSE(std::filesystem::exists(dir / "OUT.BMP")) << "no file made of it";
        GlobalFree(dib);
    }
    // Blocks too short for any header: the questions about the header read nothing past them.
    HGLOBAL tiny = pvtest::block_of("\x0c\0", 2);
    EXPECT_EQ(DibIsOs2(tiny), 0);
    EXPECT_EQ(DibIsCompressed(tiny), 0);
    EXPECT_EQ(CreateDibPalette(tiny), nullptr);
    GlobalFree(tiny);
}

TEST_F(BmFile, LongerHeadersAndRunLengthBits) {
    // A 124-byte header: the colours follow it.
    std::string v5 = make_bmp({.colors_used = 2});
    v5.insert(14 + 40, 84, '\0');
    put32(v5, 14, 124);
    HGLOBAL dib = read(v5);
    ASSERT_TRUE(dib);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
    EXPECT_EQ(DIBitmapColors(p), 2);
    EXPECT_EQ(DIBitmapBits(p) - p, 124 + 2 * 4);
    GlobalUnlock(dib);
    HPALETTE palette = CreateDibPalette(dib);
    ASSERT_TRUE(palette);
    Surface s;
    DrawDIBitmap(s.dc(), 0, 0, dib, palette);
    EXPECT_EQ(s.at(3, 1), kBluePixel);
    DeleteObject(palette);
    GlobalFree(dib);

    // Run-length bits are kept and told apart, but not drawn.
    std::string rle = make_bmp({.colors_used = 2});
    put32(rle, 30, 1);
    put32(rle, 34, 8);
    dib = read(rle);
    ASSERT_TRUE(dib);
    EXPECT_EQ(DibIsCompressed(dib), 1);
    Surface t;
    EXPECT_EQ(DrawDIBitmap(t.dc(), 0, 0, dib, nullptr), 1);
    EXPECT_EQ(t.at(0, 0), kWhite);
    GlobalFree(dib);
}

// BMP files as other programs write them: ImageMagick's longer headers (124 bytes) with colour masks,
// palettes and the old core form, and Pillow's. Each is read and drawn with its own colours.
TEST_F(BmFile, FilesFromOtherProgramsAreReadAndDrawn) {
    const std::string png = dir / "five.png", script = dir / "make.py";
    pvtest::write_file(script, "import sys\nfrom PIL import Image\n"
                               "im = Image.new('RGBA', (5, 3))\n"
                               "im.putdata([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255),"
                               " (255, 255, 255, 255), (0, 0, 0, 255)] * 3)\n"
                               "im.save(sys.argv[1])\n"
                               "im.convert('RGB').save(sys.argv[2])\n"
                               "im.convert('RGB').convert('P').save(sys.argv[3])\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + png + " " + (dir / "pil24.bmp") + " " +
                           (dir / "pil8.bmp"))
                              .c_str()),
              0);
    const struct {
        const char* name;
        const char* options; // for ImageMagick's convert; null: written by Pillow above
    } files[] = {
        {"im24.bmp", "-alpha off"},
        {"im-bmp3.bmp", "-alpha off BMP3:"},
        {"im565.bmp", "-alpha off -define bmp:subtype=RGB565"},
        {"im32.bmp", "-alpha on -define bmp:subtype=ARGB8888"},
        {"im-palette.bmp", "-alpha off -type Palette"},
        {"im-core.bmp", "-alpha off -type Palette BMP2:"},
        {"pil24.bmp", nullptr},
        {"pil8.bmp", nullptr},
    };
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255),
                                 RGB(0, 0, 0)};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string out = dir / f.name;
        if (f.options) {
            std::string options = f.options, prefix;
            if (options.back() == ':') { // a format prefix goes before the output's name
                prefix = options.substr(options.rfind(' ') + 1);
                options = options.substr(0, options.rfind(' '));
            }
            ASSERT_EQ(std::system(("convert " + png + " " + options + " " + prefix + out).c_str()), 0);
        }
        HGLOBAL dib = ReadBitmapFile(out.c_str());
        ASSERT_TRUE(dib);
        HPALETTE palette = CreateDibPalette(dib);
        Surface s;
        EXPECT_EQ(DrawDIBitmap(s.dc(), 0, 0, dib, palette), 1);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(s.at(x, 0), expected[x]) << "column " << x;
            EXPECT_EQ(s.at(x, 2), expected[x]) << "column " << x;
        }
        if (palette) DeleteObject(palette);
        GlobalFree(dib);
    }
}

TEST_F(BmFile, WritingIsWholeOrNotAtAll) {
    const std::string original = make_bmp({.bits = 4});
    HGLOBAL dib = read(original);
    ASSERT_TRUE(dib);
    const std::string out = dir / "OUT.BMP";
    ASSERT_EQ(WriteBitmapFile(out.c_str(), dib), 0);
    const std::string written = pvtest::read_file(out);
    EXPECT_EQ(written.size(), GlobalSize(dib) + 14);
    EXPECT_EQ(written.substr(0, 2), "BM");
    uint32_t size_field, bits_field;
    std::memcpy(&size_field, written.data() + 2, 4);
    std::memcpy(&bits_field, written.data() + 10, 4);
    EXPECT_EQ(size_field, GlobalSize(dib) + 14);
    EXPECT_EQ(bits_field, 14u + 40 + 16 * 4);
    EXPECT_EQ(written.substr(14), original.substr(14));

    // A file that cannot be written whole is not left behind.
    HGLOBAL big = GlobalAlloc(GHND, 100000);
    std::memcpy(GlobalLock(big), original.data() + 14, 40);
    GlobalUnlock(big);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{}, small{};
    getrlimit(RLIMIT_FSIZE, &old);
    small = old;
    small.rlim_cur = 50000;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string partial = dir / "PARTIAL.BMP";
    const int result = WriteBitmapFile(partial.c_str(), big);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(WriteBitmapFile((dir / "no/such/folder.bmp").c_str(), dib), -1);
    GlobalFree(big);

    HGLOBAL copy = CopyDIBitmap(dib);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, dib);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), GlobalLock(dib), GlobalSize(dib)), 0);
    GlobalUnlock(copy);
    GlobalUnlock(dib);
    GlobalFree(copy);
    GlobalFree(dib);
}

TEST_F(BmFile, StretchingByPercentage) {
    HGLOBAL dib = read(make_bmp({.bits = 24, .width = 320, .height = 200}));
    ASSERT_TRUE(dib);
    Surface s;
    EXPECT_EQ(StretchDIBitmap(s.dc(), 0, 0, 0, 50, dib, nullptr), 1); // 160 x 100
    EXPECT_EQ(s.at(159, 99), kBluePixel);
    EXPECT_EQ(s.at(160, 50), kWhite);
    EXPECT_EQ(s.at(80, 100), kWhite);
    EXPECT_EQ(StretchDIBitmap(s.dc(), 200, 0, 150, 100, dib, nullptr), 1); // into the card's box
    EXPECT_EQ(s.at(349, 99), kBluePixel);
    EXPECT_EQ(s.at(350, 99), kWhite);
    GlobalFree(dib);
}

// A contact's photograph as the program saves it: the video library, loaded as the program loads it, saves
// the 320 x 200 rectangle at the top left of video memory as an 8-bit BMP with a palette computed from the
// picture (type 1, options 0), under the contact's picture name; the program's own BMP reader and Pillow
// read the same pixels from it.
#include "orlanda/ordinals.h"
#include "pvwin.h"

#include "../orlanda/simulated_card.h"
#include "machine/card/card.h"
#include "run_command.h"
#include "win/kernel.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;

using PhotoSave = pvtest::SimulatedCard;

} // namespace

TEST_F(PhotoSave, TheProgramsBmpReaderAndPillowSeeTheSamePixels) {
    HINSTANCE library = LoadLibrary("ORLANDA.DLL");
    ASSERT_GE(reinterpret_cast<uintptr_t>(library), 32u);

    // A picture in video memory (variant 0: luminance and a colour shared by each group of four).
    uint8_t* memory = machine::card::video_memory();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = memory + y * 2048 + x * 2;
            p[0] = static_cast<uint8_t>(x * 255 / kWidth);
            p[1] = static_cast<uint8_t>((x / 4 + y / 8) % 4 << 4 | (y / 25) % 4 << 6);
        }
    using Save = int16_t(const char*, int16_t, int16_t, int16_t, int16_t, uint16_t, uint16_t);
    auto* save =
        reinterpret_cast<Save*>(GetProcAddress(library, MAKEINTRESOURCE(orlanda::ordinal::SKXSAVEIMAGERECT)));
    ASSERT_NE(save, nullptr);
    const std::string path = dir / "P17.BMP";
    EXPECT_GT(save(path.c_str(), 0, 0, kWidth, kHeight, 1, 0), 1);

    HGLOBAL dib = ReadBitmapFile(path.c_str());
    ASSERT_NE(dib, nullptr);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    ASSERT_EQ(header->biWidth, kWidth);
    ASSERT_EQ(header->biHeight, kHeight);
    ASSERT_EQ(header->biBitCount, 8);
    const auto* palette =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    const uint8_t* bits = DIBitmapBits(header);
    std::ostringstream ours;
    for (int y = 0; y < kHeight; ++y) // top row first, as Pillow gives them
        for (int x = 0; x < kWidth; ++x) {
            const RGBQUAD& c = palette[bits[(kHeight - 1 - y) * kWidth + x]];
            ours << int{c.rgbRed} << ' ' << int{c.rgbGreen} << ' ' << int{c.rgbBlue} << '\n';
        }
    GlobalUnlock(dib);
    GlobalFree(dib);

    const std::string pillow =
        pvtest::run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; im = "
                            "Image.open(sys.argv[1]).convert('RGB'); "
                            "print(''.join('%d %d %d\\n' % p for p in im.getdata()), end='')\" " +
                            path);
    EXPECT_EQ(pillow, ours.str());

    FreeLibrary(library);
}

// fuzz_dib: any bytes as a packed DIB, as a picture file or the clipboard would bring them. The DIB check
// either refuses them or describes a bitmap that lies inside them; drawing them (the program's way, and
// the windowing layer's calls with the bits anywhere in the block), making their palette and converting
// them to BMP and PNG read nothing outside the block; a DIB the check takes goes to BMP and back unchanged.
#include "pvwin.h"
#include "win/dib_check.h"
#include "win/dib_png.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A 64 x 48 memory surface, made once.
HDC surface() {
    static HDC dc = [] {
        HWND window = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
        HDC window_dc = GetDC(window);
        HDC memory = CreateCompatibleDC(window_dc);
        SelectObject(memory, CreateCompatibleBitmap(window_dc, 64, 48));
        ReleaseDC(window, window_dc);
        return memory;
    }();
    return dc;
}

void require(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PARVELA_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HDC dc = surface();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p) return 0;
    if (size) std::memcpy(p, data, size);

    win::DibLayout layout;
    const bool whole = win::check_dib(p, size, layout) == win::DibFault::none;
    require(!whole || (layout.bits_at <= size && layout.image_bytes <= size - layout.bits_at));

    // The program's way: the card's box, half size, and unstretched partly off the surface.
    HPALETTE palette = CreateDibPalette(block);
    require(!palette || whole);
    StretchDIBitmap(dc, 2, 2, 40, 30, block, palette);
    StretchDIBitmap(dc, 0, 0, 0, 50, block, palette);
    DrawDIBitmap(dc, -3, 5, block, palette);
    DibIsOs2(block);
    DibIsCompressed(block);
    if (palette) DeleteObject(palette);

    // The windowing layer's calls, with the bits where the header puts them, halfway and at the end.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    const int width = whole ? layout.width : 7, height = whole ? layout.height : 5;
    for (size_t bits_at : {whole ? static_cast<size_t>(layout.bits_at) : size_t{0}, size / 2, size}) {
        SetDIBitsToDevice(dc, 1, 1, 50, 40, 0, 0, 0, 64, p + bits_at, info, DIB_RGB_COLORS);
        SetDIBitsToDevice(dc, -5, 3, 20, 20, 2, 1, 1, 3, p + bits_at, info, DIB_RGB_COLORS);
        StretchDIBits(dc, 0, 0, 64, 48, 0, 0, width, height, p + bits_at, info, DIB_RGB_COLORS, SRCCOPY);
        StretchDIBits(dc, 60, 40, -70, -50, 1, 1, -width, height, p + bits_at, info, DIB_RGB_COLORS, SRCCOPY);
    }

    std::vector<uint8_t> out, back;
    const bool bmp = win::bmp_of_dib(p, size, out);
    require(bmp == whole);
    if (bmp) {
        require(win::dib_of_bmp(out.data(), out.size(), back));
        require(back == std::vector<uint8_t>(p, p + size));
    }
    win::png_of_dib(p, size, out);

    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

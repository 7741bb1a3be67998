// bmfile.cpp: BMP files and packed device-independent bitmaps. A packed DIB is one global memory block
// holding the header, the colour table and the pixel bits without gaps -- a BMP file without its 14-byte
// file header. Files move in 16 KB chunks; a file half written is removed, a file half read gives nothing.
// A BMP file is outside input: a header whose sizes point past its block is refused, never drawn.
#include "pvwin.h"

#include "dos/dos_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr long kChunk = 16384;
constexpr DWORD kFileHeader = 14;
constexpr DWORD kCoreHeader = 12;
constexpr DWORD kInfoHeader = 40;

DWORD read32(const uint8_t* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
WORD read16(const uint8_t* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}
void write32(uint8_t* p, DWORD v) {
    std::memcpy(p, &v, 4);
}

bool is_core(const uint8_t* dib) {
    return read32(dib) == kCoreHeader;
}

WORD count_by_depth(WORD bits) {
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

// Locks a block for the length of a scope.
class Locked {
  public:
    explicit Locked(HGLOBAL block)
        : block_(block), p_(block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr) {}
    ~Locked() {
        if (p_) GlobalUnlock(block_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    uint8_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    HGLOBAL block_;
    uint8_t* p_;
};

// Width and height as the drawing uses them: the core header's words, or the information header's
// 32-bit values cut to 16 bits.
void dib_size(const uint8_t* dib, int& width, int& height) {
    if (is_core(dib)) {
        width = read16(dib + 4), height = read16(dib + 6);
    } else {
        width = static_cast<int16_t>(read16(dib + 4)), height = static_cast<int16_t>(read16(dib + 8));
    }
}

// Whether the header, its colour table and (uncompressed) all its rows lie inside the block; drawing
// reads nothing it has not checked here.
bool dib_fits(const uint8_t* dib, DWORD block_size) {
    if (block_size < kCoreHeader) return false;
    const bool core = is_core(dib);
    if (!core && (block_size < kInfoHeader || read32(dib) < kInfoHeader)) return false;
    const WORD bits = core ? read16(dib + 10) : read16(dib + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const uint64_t start = static_cast<uint64_t>(DIBitmapBits(dib) - dib);
    if (start > block_size) return false;
    if (!core && read32(dib + 16) != BI_RGB) return true; // compressed: the device draws none of it
    int width, height;
    dib_size(dib, width, height);
    if (width <= 0 || height == 0) return false;
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    return start + stride * static_cast<uint64_t>(std::abs(height)) <= block_size;
}

// Draws a packed DIB with `paint` (given the locked block, its size and its bits), the palette selected
// in front before and put back behind after. 0 when the block cannot be locked; a damaged header draws
// nothing.
template <typename Paint>
int draw_dib(HDC hdc, HGLOBAL dib, HPALETTE palette, Paint paint) {
    Locked p(dib);
    if (!p) return 0;
    if (!dib_fits(p.get(), GlobalSize(dib))) return 1;
    HPALETTE old = nullptr;
    if (palette) {
        old = SelectPalette(hdc, palette, FALSE);
        RealizePalette(hdc);
    }
    int width, height;
    dib_size(p.get(), width, height);
    paint(reinterpret_cast<const BITMAPINFO*>(p.get()), DIBitmapBits(p.get()), width, std::abs(height));
    if (palette) {
        SelectPalette(hdc, old, TRUE);
        RealizePalette(hdc);
    }
    return 1;
}

} // namespace

WORD DIBitmapColors(const void* dib) {
    const auto* p = static_cast<const uint8_t*>(dib);
    if (is_core(p)) return count_by_depth(read16(p + 10));
    const DWORD used = read32(p + 32);
    return used ? static_cast<WORD>(used) : count_by_depth(read16(p + 14));
}

const uint8_t* DIBitmapBits(const void* dib) {
    const auto* p = static_cast<const uint8_t*>(dib);
    return p + (read32(p) & 0xFFFF) + DIBitmapColors(p) * (is_core(p) ? 3u : 4u);
}

HPALETTE CreateDibPalette(HGLOBAL dib) {
    Locked p(dib);
    if (!p || !dib_fits(p.get(), GlobalSize(dib))) return nullptr;
    const WORD count = DIBitmapColors(p.get());
    if (count == 0) return nullptr; // true colour: no palette
    HGLOBAL block = GlobalAlloc(GHND, count * 4u + 8);
    if (!block) return nullptr;
    HPALETTE palette = nullptr;
    if (auto* log = static_cast<LOGPALETTE*>(GlobalLock(block))) {
        log->palVersion = 0x300;
        log->palNumEntries = count;
        const bool core = is_core(p.get());
        for (WORD i = 0; i < count; ++i) {
            const uint8_t* c = p.get() + (core ? 12 + 3 * i : 40 + 4 * i); // blue, green, red
            log->palPalEntry[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
        }
        palette = CreatePalette(log);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return palette;
}

HGLOBAL ReadBitmapFile(const char* path) {
    const int fd = dos::open(path, O_RDONLY);
    if (fd < 0) return nullptr;
    HGLOBAL block = nullptr;
    uint8_t header[kFileHeader];
    const long length = dos::filelength(fd);
    if (dos::read(fd, header, kFileHeader) == static_cast<long>(kFileHeader) && header[0] == 'B' &&
        header[1] == 'M' && length > static_cast<long>(kFileHeader)) {
        // The header's size field is not trusted: the file's real length counts.
        const DWORD size = static_cast<DWORD>(length) - kFileHeader;
        dos::lseek(fd, kFileHeader, SEEK_SET);
        block = GlobalAlloc(GMEM_MOVEABLE, size);
        bool whole = false;
        if (Locked p{block}) {
            DWORD done = 0;
            while (done < size) {
                const long want = static_cast<long>(std::min<DWORD>(kChunk, size - done));
                const long got = dos::read(fd, p.get() + done, static_cast<unsigned long>(want));
                if (got > 0) done += static_cast<DWORD>(got);
                if (got != want) break;
            }
            whole = done == size && dib_fits(p.get(), size);
        }
        if (!whole && block) block = GlobalFree(block);
    }
    dos::close(fd);
    return block;
}

int WriteBitmapFile(const char* path, HGLOBAL dib) {
    Locked p(dib);
    if (!p) return -1;
    const int fd = dos::creat(path);
    if (fd < 0) return -1;
    const DWORD size = GlobalSize(dib);
    uint8_t header[kFileHeader] = {'B', 'M'};
    write32(header + 2, size + kFileHeader); // the block's size, which may exceed the picture
    write32(header + 10, kFileHeader + static_cast<DWORD>(DIBitmapBits(p.get()) - p.get()));
    bool ok = dos::write(fd, header, kFileHeader) == static_cast<long>(kFileHeader);
    for (DWORD done = 0; ok && done < size;) {
        const long want = static_cast<long>(std::min<DWORD>(kChunk, size - done));
        ok = dos::write(fd, p.get() + done, static_cast<unsigned long>(want)) == want;
        done += static_cast<DWORD>(want);
    }
    ok = dos::close(fd) == 0 && ok;
    if (!ok) dos::remove(path); // a partial picture never stays on disk
    return ok ? 0 : -1;
}

int DrawBitmap(HDC hdc, int x, int y, HBITMAP bitmap) {
    HDC memory = CreateCompatibleDC(hdc);
    if (!memory) return 0;
    HGDIOBJ old = SelectObject(memory, bitmap);
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY); // one mapping mode: device units
    SelectObject(memory, old);
    DeleteDC(memory);
    return 1;
}

int DrawDIBitmap(HDC hdc, int x, int y, HGLOBAL dib, HPALETTE palette) {
    return draw_dib(hdc, dib, palette, [&](const BITMAPINFO* info, const uint8_t* bits, int w, int h) {
        SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                          static_cast<UINT>(h), bits, info, DIB_RGB_COLORS);
    });
}

int StretchDIBitmap(HDC hdc, int x, int y, int width, int height_or_percent, HGLOBAL dib, HPALETTE palette) {
    return draw_dib(hdc, dib, palette, [&](const BITMAPINFO* info, const uint8_t* bits, int w, int h) {
        int dw = width, dh = height_or_percent;
        if (width == 0) { // a percentage of the picture's own size
            dw = static_cast<int>(static_cast<int32_t>(w) * height_or_percent / 100);
            dh = static_cast<int>(static_cast<int32_t>(h) * height_or_percent / 100);
        }
        SetStretchBltMode(hdc, COLORONCOLOR);
        StretchDIBits(hdc, x, y, dw, dh, 0, 0, w, h, bits, info, DIB_RGB_COLORS, SRCCOPY);
    });
}

HBITMAP CopyBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = nullptr;
    if (memory) {
        copy = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
        if (copy) {
            HGDIOBJ old = SelectObject(memory, copy);
            DrawBitmap(memory, 0, 0, bitmap);
            SelectObject(memory, old);
        }
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return copy;
}

HGLOBAL CopyDIBitmap(HGLOBAL dib) {
    const DWORD size = dib ? GlobalSize(dib) : 0;
    if (size == 0) return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    Locked from(dib), to(copy);
    if (!from || !to) {
        GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(to.get(), from.get(), size);
    return copy;
}

int DibIsOs2(HGLOBAL dib) {
    Locked p(dib);
    return p && is_core(p.get()) ? 1 : 0;
}

int DibIsCompressed(HGLOBAL dib) {
    Locked p(dib);
    return p && !is_core(p.get()) && read32(p.get() + 16) != 0 ? 1 : 0;
}

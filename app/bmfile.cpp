// bmfile.cpp: BMP files and packed device-independent bitmaps. A packed DIB is one global memory block
// holding the header, the colour table and the pixel bits without gaps -- a BMP file without its 14-byte
// file header. Files move in 16 KB chunks; a file half written is removed, a file half read gives nothing.
// A BMP file is outside input: every DIB is read through the DIB check (win/dib_check.h), and one whose
// header, colour table or rows do not lie inside its block is not kept, not drawn and not written.
#include "pvwin.h"

#include "dos/dos_file.h"
#include "win/dib_check.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <fcntl.h>

namespace {

constexpr long kChunk = 16384;
constexpr DWORD kFileHeader = 14;

void write32(uint8_t* p, DWORD v) {
    std::memcpy(p, &v, 4);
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

// A locked packed DIB and how its header reads; whole() when header, colour table and rows all lie inside
// the block. Nothing here reads a DIB that is not whole.
class LockedDib {
  public:
    explicit LockedDib(HGLOBAL dib) : p_(dib) {
        if (p_) whole_ = win::check_dib(p_.get(), GlobalSize(dib), layout_) == win::DibFault::none;
    }
    bool locked() const { return static_cast<bool>(p_); }
    bool whole() const { return whole_; }
    const uint8_t* get() const { return p_.get(); }
    const win::DibLayout& layout() const { return layout_; }

  private:
    Locked p_;
    win::DibLayout layout_;
    bool whole_ = false;
};

// Draws a packed DIB with `paint` (given the locked block, its layout and its bits), the palette selected
// in front before and put back behind after. 0 when the block cannot be locked; a DIB that is not whole
// draws nothing.
template <typename Paint>
int draw_dib(HDC hdc, HGLOBAL dib, HPALETTE palette, Paint paint) {
    LockedDib p(dib);
    if (!p.locked()) return 0;
    if (!p.whole()) return 1;
    HPALETTE old = nullptr;
    if (palette) {
        old = SelectPalette(hdc, palette, FALSE);
        RealizePalette(hdc);
    }
    paint(reinterpret_cast<const BITMAPINFO*>(p.get()), p.get() + p.layout().bits_at, p.layout());
    if (palette) {
        SelectPalette(hdc, old, TRUE);
        RealizePalette(hdc);
    }
    return 1;
}

} // namespace

// The header read as every other reader reads it; a header the DIB check refuses has no colours and no
// bits (callers check the DIB first).
WORD DIBitmapColors(const void* dib) {
    win::DibLayout layout;
    if (win::read_dib_header(static_cast<const uint8_t*>(dib), win::kUnknownRoom, layout) !=
        win::DibFault::none)
        return 0;
    return static_cast<WORD>(layout.colours);
}

const uint8_t* DIBitmapBits(const void* dib) {
    const auto* p = static_cast<const uint8_t*>(dib);
    win::DibLayout layout;
    if (win::read_dib_header(p, win::kUnknownRoom, layout) != win::DibFault::none) return nullptr;
    return p + layout.bits_at;
}

HPALETTE CreateDibPalette(HGLOBAL dib) {
    LockedDib p(dib);
    if (!p.whole()) return nullptr;
    const win::DibLayout& layout = p.layout();
    const WORD count = static_cast<WORD>(layout.colours);
    if (count == 0) return nullptr; // true colour: no palette
    HGLOBAL block = GlobalAlloc(GHND, count * 4u + 8);
    if (!block) return nullptr;
    HPALETTE palette = nullptr;
    if (auto* log = static_cast<LOGPALETTE*>(GlobalLock(block))) {
        log->palVersion = 0x300;
        log->palNumEntries = count;
        for (WORD i = 0; i < count; ++i) { // blue, green, red
            const uint8_t* c = p.get() + layout.colours_at + i * layout.colour_entry;
            log->palPalEntry[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
        }
        palette = CreatePalette(log);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return palette;
}

namespace {

// How much of a file after its file header a packed DIB may need before its rows: the longest header,
// its masks and the largest colour table.
constexpr DWORD kDibHeadRoom = win::kMaxHeaderSize + win::kMasksSize + 256 * 4;

// The bytes the packed DIB in a file of `size` bytes (after the file header) takes, from its header alone;
// 0 when the header is no bitmap, its rows do not fit in the file, or the picture is beyond the pixels a
// contact's picture may have. Nothing past the picture is read, so a file padded to gigabytes (in a folder
// every station reads) costs what its picture costs.
DWORD dib_bytes_in_file(int fd, DWORD size) {
    std::vector<uint8_t> head(std::min(size, kDibHeadRoom));
    if (dos::read(fd, head.data(), static_cast<unsigned long>(head.size())) != static_cast<long>(head.size()))
        return 0;
    win::DibLayout layout;
    if (win::read_dib_header(head.data(), head.size(), layout) != win::DibFault::none) return 0;
    if (static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) > win::kMaxConvertedPixels)
        return 0;
    const uint64_t needed = layout.bits_at + layout.image_bytes;
    return needed <= size ? static_cast<DWORD>(needed) : 0;
}

} // namespace

HGLOBAL ReadBitmapFile(const char* path) {
    const int fd = dos::open(path, O_RDONLY);
    if (fd < 0) return nullptr;
    HGLOBAL block = nullptr;
    uint8_t header[kFileHeader];
    const long length = dos::filelength(fd);
    // A block's size is 32 bits: a longer file is no bitmap this module can hold.
    const bool fits = length > static_cast<long>(kFileHeader) && length - kFileHeader <= long{UINT32_MAX};
    DWORD size = 0;
    if (dos::read(fd, header, kFileHeader) == static_cast<long>(kFileHeader) && header[0] == 'B' &&
        header[1] == 'M' && fits) {
        // The header's size field is not trusted: the file's real length counts, and of it only what the
        // picture's own header says the picture takes.
        size = dib_bytes_in_file(fd, static_cast<DWORD>(length) - kFileHeader);
    }
    if (size) {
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
            win::DibLayout layout;
            whole = done == size && win::check_dib(p.get(), size, layout) == win::DibFault::none;
        }
        if (!whole && block) block = GlobalFree(block);
    }
    dos::close(fd);
    return block;
}

int WriteBitmapFile(const char* path, HGLOBAL dib) {
    LockedDib p(dib);
    if (!p.whole()) return -1; // no file is made of a block that is no bitmap
    const int fd = dos::creat(path);
    if (fd < 0) return -1;
    const DWORD size = GlobalSize(dib);
    uint8_t header[kFileHeader] = {'B', 'M'};
    write32(header + 2, size + kFileHeader); // the block's size, which may exceed the picture
    write32(header + 10, kFileHeader + static_cast<DWORD>(p.layout().bits_at));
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
    return draw_dib(
        hdc, dib, palette, [&](const BITMAPINFO* info, const uint8_t* bits, const win::DibLayout& l) {
            SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(l.width), static_cast<DWORD>(l.height), 0, 0, 0,
                              static_cast<UINT>(l.height), bits, info, DIB_RGB_COLORS);
        });
}

int StretchDIBitmap(HDC hdc, int x, int y, int width, int height_or_percent, HGLOBAL dib, HPALETTE palette) {
    return draw_dib(
        hdc, dib, palette, [&](const BITMAPINFO* info, const uint8_t* bits, const win::DibLayout& l) {
            int dw = width, dh = height_or_percent;
            if (width == 0) { // a percentage of the picture's own size (64-bit products: any percent is safe)
                dw = static_cast<int>(int64_t{l.width} * height_or_percent / 100);
                dh = static_cast<int>(int64_t{l.height} * height_or_percent / 100);
            }
            SetStretchBltMode(hdc, COLORONCOLOR);
            StretchDIBits(hdc, x, y, dw, dh, 0, 0, l.width, l.height, bits, info, DIB_RGB_COLORS, SRCCOPY);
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

// A header the DIB check refuses is neither form: both answers are 0 for it.
int DibIsOs2(HGLOBAL dib) {
    Locked p(dib);
    win::DibLayout layout;
    return p && win::read_dib_header(p.get(), GlobalSize(dib), layout) == win::DibFault::none && layout.core;
}

int DibIsCompressed(HGLOBAL dib) {
    Locked p(dib);
    win::DibLayout layout;
    return p && win::read_dib_header(p.get(), GlobalSize(dib), layout) == win::DibFault::none &&
           !layout.core && layout.compression != 0;
}

// clipboard.cpp: the clipboard's two transfers. The save writes the BMP file CLIP.RAW exactly as the
// image save writes types 0..2 and hands the file less its 14-byte file header to the clipboard as a
// packed DIB. The load reads the DIB through the windowing layer's DIB check (its header, colour table
// and every row inside the block) before anything is written, and writes its rows with WriteVideoRows.
#include "clipboard.h"

#include "dos/dos_file.h"
#include "image_types.h"
#include "load.h"
#include "median_cut.h"
#include "pixels.h"
#include "save.h"
#include "state.h"
#include "win/dib_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orlanda {

namespace {

constexpr const char* kClipFile = "CLIP.RAW";
constexpr long kBmpFileHeader = 14; // what a BMP file has before its packed DIB

// The clipboard open for the length of one transfer, closed whatever happens.
class OpenedClipboard {
  public:
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool open() const { return open_; }

  private:
    bool open_;
};

// A global block locked while it is read.
class LockedBlock {
  public:
    explicit LockedBlock(HGLOBAL block)
        : block_(block), bytes_(static_cast<const uint8_t*>(GlobalLock(block))) {}
    ~LockedBlock() {
        if (bytes_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    const uint8_t* bytes() const { return bytes_; }

  private:
    HGLOBAL block_;
    const uint8_t* bytes_;
};

// CLIP.RAW from its 15th byte into a new global block; null with `result` set when it cannot be had.
HGLOBAL read_dib_of_file(int16_t& result) {
    FILE* file = dos::fopen(kClipFile, "rb");
    if (!file) {
        result = kSaveCannotCreate;
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    HGLOBAL block = nullptr;
    result = kSaveShortWrite;
    if (size > kBmpFileHeader && std::fseek(file, kBmpFileHeader, SEEK_SET) == 0) {
        const auto bytes = static_cast<size_t>(size - kBmpFileHeader);
        block = GlobalAlloc(GHND, static_cast<DWORD>(bytes));
        if (!block) {
            result = kSaveNoMemory;
        } else {
            void* p = GlobalLock(block);
            const bool whole = p && std::fread(p, 1, bytes, file) == bytes;
            GlobalUnlock(block);
            if (whole) {
                result = 1;
            } else {
                GlobalFree(block);
                block = nullptr;
            }
        }
    }
    std::fclose(file);
    return block;
}

// The image type of a DIB's depth: 24 bits BGR, 8 bits indices, 4 bits packed indices; -1 for others.
int image_type_of(uint16_t bit_count) {
    switch (bit_count) {
    case 24: return kBmp24;
    case 8: return kBmpPalette;
    case 4: return kBmp4;
    default: return -1;
    }
}

// The DIB's colour table into the library's palette table (entries past it stay as they were).
void copy_colour_table(const uint8_t* dib, const win::DibLayout& layout) {
    PaletteEntry* palette = palette_table();
    const uint32_t count = layout.colours < 256 ? layout.colours : 256;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = dib + layout.colours_at + i * layout.colour_entry;
        palette[i].blue = entry[0];
        palette[i].green = entry[1];
        palette[i].red = entry[2];
    }
}

int16_t load_dib(const uint8_t* dib, size_t size, int x, int y) {
    win::DibLayout layout;
    if (win::read_dib_header(dib, size, layout) != win::DibFault::none) return kClipUnsupported;
    State& s = state();
    const int type = image_type_of(layout.bit_count);
    s.LastImageWidth = static_cast<uint16_t>(layout.width);
    s.LastImageHeight = static_cast<uint16_t>(layout.height);
    if (type < 0) return kClipUnsupported;
    s.LastImageType = static_cast<uint16_t>(type);
    if (layout.width > kVideoWidth || layout.height > kVideoHeight) return 0;
    // Every row inside the block, and rows as they are stored: compressed bits are not rows.
    if (layout.compression != 0 || win::check_dib(dib, size, layout) != win::DibFault::none)
        return kClipUnsupported;
    if (type != kBmp24) copy_colour_table(dib, layout);
    show_picture();
    const auto* palette = reinterpret_cast<const uint8_t*>(palette_table());
    for (int r = 0; r < layout.height; ++r) {
        const uint8_t* row = dib + layout.bits_at + static_cast<uint64_t>(r) * layout.stride;
        const int target = layout.top_down ? y + r : y + layout.height - 1 - r;
        const int16_t written =
            WriteVideoRows(row, palette, static_cast<int16_t>(x), static_cast<int16_t>(target),
                           static_cast<int16_t>(layout.width), 1, static_cast<uint16_t>(type));
        if (written != 1) return written;
    }
    return 1;
}

} // namespace

extern "C" int16_t ORL_SAVECLIPBOARDFORMAT(HWND owner, int16_t x, int16_t y, int16_t width, int16_t height,
                                           uint16_t type, uint16_t options) {
    if (type < kClipboard24 || type > kClipboardGrey) return kSaveNotAType;
    const int cols = (std::min<int>(width, kVideoWidth) + 3) & ~3;
    int16_t result =
        save_bmp_rect(kClipFile, x, y, cols, height, static_cast<uint16_t>(type - kClipboard24), options);
    if (result < 1) return result;
    const int16_t saved = result;
    HGLOBAL block = read_dib_of_file(result);
    if (!block) return result;
    const OpenedClipboard clipboard(owner);
    if (!clipboard.open()) {
        GlobalFree(block);
        return kSaveCannotCreate;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_DIB, block)) { // the block stays ours when the clipboard did not take it
        GlobalFree(block);
        return kSaveNoMemory;
    }
    return saved;
}

extern "C" int16_t ORL_LOADCLIPBOARDFORMAT(HWND owner, int16_t x, int16_t y) {
    const OpenedClipboard clipboard(owner);
    if (!clipboard.open()) return kClipNotOpened;
    if (!IsClipboardFormatAvailable(CF_DIB)) return kClipNoDib;
    HGLOBAL block = GetClipboardData(CF_DIB);
    if (!block) return kClipNoHandle;
    const LockedBlock locked(block);
    if (!locked.bytes()) return kClipUnsupported;
    return load_dib(locked.bytes(), GlobalSize(block), x, y);
}

} // namespace orlanda

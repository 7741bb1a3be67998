// clipboard.cpp: global memory blocks, and the clipboard that holds them by format. In the process the
// clipboard is a table of blocks; a display that shares a clipboard with other programs is told when
// it changes and asked when a format is wanted that the table lacks (clipboard_bridge).
#include "win/clipboard_bridge.h"
#include "win/dib_check.h"
#include "win/display_backend.h"
#include "win/global_memory.h"
#include "win/handles.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

struct Block {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

// A block's bytes stay where they are while it lives (its pointer is kept, not the block).
win::HandleTable<std::unique_ptr<Block>>& blocks() {
    static win::HandleTable<std::unique_ptr<Block>> b(win::HandleKind::Memory);
    return b;
}

Block* block_of(HGLOBAL h) {
    std::unique_ptr<Block>* found = blocks().find(h);
    return found ? found->get() : nullptr;
}

struct Clipboard {
    bool open = false;
    HWND opener = nullptr;
    std::vector<std::pair<UINT, HGLOBAL>> formats; // in the order they were set
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

win::ClipboardBridge* g_bridge = nullptr;
unsigned long g_times_read = 0;

void drop_all() {
    for (auto& [format, data] : clipboard().formats) GlobalFree(data);
    clipboard().formats.clear();
}

} // namespace

namespace win {

void set_clipboard_bridge(ClipboardBridge* bridge) {
    g_bridge = bridge;
}

std::vector<std::pair<UINT, std::vector<uint8_t>>> clipboard_contents() {
    std::vector<std::pair<UINT, std::vector<uint8_t>>> out;
    for (auto& [format, data] : clipboard().formats)
        if (Block* b = block_of(data)) out.emplace_back(format, b->bytes);
    return out;
}

void replace_clipboard(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& contents) {
    drop_all();
    for (const auto& [format, bytes] : contents) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
        if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        clipboard().formats.emplace_back(format, h);
    }
}

unsigned long clipboard_times_read() {
    return g_times_read;
}

void note_clipboard_read() {
    ++g_times_read;
}

size_t global_room(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const auto& [handle, block] : blocks()) { // few blocks live at a time
        const auto begin = reinterpret_cast<uintptr_t>(block->bytes.data());
        if (begin && at >= begin && at <= begin + block->bytes.size()) return begin + block->bytes.size() - at;
    }
    return kUnknownRoom;
}

} // namespace win

// Memory that cannot be had gives null, as the old calls answered; nothing is thrown into the caller.
HGLOBAL GlobalAlloc(UINT, DWORD size) {
    try {
        auto b = std::make_unique<Block>();
        b->bytes.assign(size, 0); // zeroed whatever the flags: nothing old shows through
        return reinterpret_cast<HGLOBAL>(blocks().add(std::move(b)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD size, UINT) {
    Block* b = block_of(block);
    if (!b || b->locks) return nullptr;
    try {
        b->bytes.resize(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr; // the block stays as it was
    }
    return block;
}

void* GlobalLock(HGLOBAL block) {
    Block* b = block_of(block);
    if (!b) return nullptr;
    ++b->locks;
    if (b->bytes.empty()) b->bytes.reserve(1);
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
    Block* b = block_of(block);
    if (!b || b->locks == 0) return FALSE;
    return --b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    return blocks().erase(block) ? nullptr : block;
}

DWORD GlobalSize(HGLOBAL block) {
    Block* b = block_of(block);
    return b ? static_cast<DWORD>(b->bytes.size()) : 0;
}

BOOL OpenClipboard(HWND owner) {
    win::display_backend(); // a display that shares the clipboard sets its bridge up when it opens
    Clipboard& c = clipboard();
    if (c.open) return FALSE;
    c.open = true;
    c.opener = owner;
    if (g_bridge) g_bridge->refresh(); // another program may have set it since
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = clipboard();
    if (!c.open) return FALSE;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!clipboard().open) return FALSE;
    drop_all();
    if (g_bridge) g_bridge->taken();
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    Clipboard& c = clipboard();
    if (!c.open || !block_of(data)) return nullptr;
    auto it =
        std::find_if(c.formats.begin(), c.formats.end(), [&](const auto& f) { return f.first == format; });
    if (it != c.formats.end()) {
        GlobalFree(it->second);
        it->second = data;
    } else {
        c.formats.emplace_back(format, data);
    }
    if (g_bridge) g_bridge->taken();
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    Clipboard& c = clipboard();
    if (!c.open) return nullptr;
    for (auto& [f, data] : c.formats)
        if (f == format) return data;
    return nullptr;
}

UINT EnumClipboardFormats(UINT previous) {
    Clipboard& c = clipboard();
    if (!c.open) return 0;
    bool next = previous == 0;
    for (auto& [f, data] : c.formats) {
        if (next) return f;
        next = f == previous;
    }
    return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    win::display_backend();
    if (g_bridge && !clipboard().open) g_bridge->refresh();
    for (auto& [f, data] : clipboard().formats)
        if (f == format) return TRUE;
    return FALSE;
}

int CountClipboardFormats() {
    return static_cast<int>(clipboard().formats.size());
}

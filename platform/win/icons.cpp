// icons.cpp: icons (the built-in ones drawn here, the program's registered from its resources) and
// cursors (the built-in shapes; the display shows the one set).
#include "win/display.h"
#include "win/handles.h"
#include "win/display_backend.h"
#include "win/gdi.h"
#include "win/names.h"
#include "win/resources.h"

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kIcon = 32;

struct Icon {
    std::vector<uint32_t> argb; // kIcon x kIcon
};

win::HandleTable<Icon>& icons() {
    static win::HandleTable<Icon> table(win::HandleKind::Icon);
    return table;
}
std::map<std::string, HICON>& named_icons() {
    static std::map<std::string, HICON> table;
    return table;
}
int g_cursor = IDC_ARROW;

HICON add_icon(std::vector<uint32_t> argb) {
    return reinterpret_cast<HICON>(icons().add(Icon{std::move(argb)}));
}

// A built-in icon: a disc (or a triangle) in its colour; the sign on it is left to the box that shows it.
std::vector<uint32_t> builtin_icon(int id) {
    std::vector<uint32_t> px(kIcon * kIcon, 0);
    uint32_t color = id == IDI_HAND          ? 0xFFC80000
                     : id == IDI_EXCLAMATION ? 0xFFE6C800
                     : id == IDI_APPLICATION ? 0xFFFFFFFF
                                             : 0xFF0000C8;
    for (int y = 0; y < kIcon; ++y) {
        for (int x = 0; x < kIcon; ++x) {
            bool inside;
            if (id == IDI_EXCLAMATION)
                inside = std::abs(x - kIcon / 2) <= y / 2;
            else if (id == IDI_APPLICATION)
                inside = x > 1 && x < kIcon - 2 && y > 3 && y < kIcon - 4;
            else
                inside = std::hypot(x - 15.5, y - 15.5) <= 15.5;
            bool edge = id == IDI_APPLICATION && inside &&
                        (x == 2 || x == kIcon - 3 || y == 4 || y == kIcon - 5 || y < 9);
            if (inside) px[static_cast<size_t>(y) * kIcon + x] = edge ? 0xFF000080 : color;
        }
    }
    return px;
}

} // namespace

namespace win {

void register_icon(const std::string& name, const std::vector<uint32_t>& argb) {
    if (argb.size() != static_cast<size_t>(kIcon * kIcon)) return;
    named_icons()[win::name_key(name)] = add_icon(argb);
}

int current_cursor() {
    return g_cursor;
}

std::vector<uint32_t> icon_pixels(HICON icon) {
    const Icon* found = icons().find(icon);
    return found ? found->argb : std::vector<uint32_t>{};
}

} // namespace win

HICON LoadIcon(HINSTANCE, LPCSTR name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
        if (id < IDI_APPLICATION || id > IDI_ASTERISK) return nullptr;
        static std::map<int, HICON> builtin;
        HICON& h = builtin[id];
        if (!h) h = add_icon(builtin_icon(id));
        return h;
    }
    auto it = named_icons().find(win::name_key(name));
    return it == named_icons().end() ? nullptr : it->second;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    const Icon* found = icons().find(icon);
    if (!found) return FALSE;
    for (int row = 0; row < kIcon; ++row) {
        for (int col = 0; col < kIcon; ++col) {
            uint32_t p = found->argb[static_cast<size_t>(row) * kIcon + col];
            uint32_t a = p >> 24;
            if (a == 0) continue;
            COLORREF c = RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
            if (a < 255) { // blend with what is there
                COLORREF d = GetPixel(hdc, x + col, y + row);
                if (d == static_cast<COLORREF>(-1)) continue;
                auto mix = [a](BYTE s, BYTE t) { return static_cast<BYTE>((s * a + t * (255 - a)) / 255); };
                c = RGB(mix(GetRValue(c), GetRValue(d)), mix(GetGValue(c), GetGValue(d)),
                        mix(GetBValue(c), GetBValue(d)));
            }
            SetPixel(hdc, x + col, y + row, c);
        }
    }
    return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (id < IDC_ARROW || id > IDC_CROSS) return nullptr;
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id)); // the shape's number stands for it
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(g_cursor));
    if (cursor) g_cursor = static_cast<int>(reinterpret_cast<uintptr_t>(cursor));
    if (old != cursor && cursor)
        if (win::DisplayBackend* screen = win::display_backend()) screen->cursor_changed();
    return old;
}

HCURSOR GetCursor() {
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(g_cursor));
}

// menus.cpp: menus as data (items, checks, greying, popups), the windows they belong to, the system
// menu, and the menu bar drawn in a window's frame. Opening menus is menu_tracking.cpp's job.
#include "win/display.h"
#include "win/handles.h"
#include "win/gdi.h"
#include "win/menu_model.h"
#include "win/names.h"
#include "win/resources.h"
#include "win/window_manager.h"

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Item = win::MenuItem;
using Menu = win::MenuData;

win::HandleTable<Menu>& menus() {
    static win::HandleTable<Menu> t(win::HandleKind::Menu);
    return t;
}
std::map<std::string, std::vector<win::MenuTemplateItem>>& templates() {
    static std::map<std::string, std::vector<win::MenuTemplateItem>> t;
    return t;
}

Menu* menu_of(HMENU h) {
    return win::menu_data(h);
}

// The item a call names: by position, or by command anywhere in the menu and its popups.
Item* find_item(HMENU h, UINT item, UINT flags) {
    Menu* m = menu_of(h);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (Item& i : m->items) {
        if (!(i.flags & MF_POPUP) && !(i.flags & MF_SEPARATOR) && i.id == item) return &i;
        if (i.flags & MF_POPUP)
            if (Item* inner = find_item(i.popup, item, flags)) return inner;
    }
    return nullptr;
}

HMENU build(const std::vector<win::MenuTemplateItem>& items, bool popup) {
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (const win::MenuTemplateItem& t : items) {
        if (!t.children.empty())
            AppendMenu(h, (t.flags & ~MF_POPUP) | MF_POPUP,
                       reinterpret_cast<UINT_PTR>(build(t.children, true)), t.text.c_str());
        else
            AppendMenu(h, t.flags, t.id, t.text.c_str());
    }
    return h;
}

} // namespace

namespace win {

MenuData* menu_data(HMENU h) {
    return menus().find(h);
}

char MenuLabel::mnemonic() const {
    if (underline_at < 0) return 0;
    return static_cast<char>(
        std::toupper(static_cast<unsigned char>(shown[static_cast<size_t>(underline_at)])));
}

MenuLabel parse_menu_label(const std::string& text) {
    MenuLabel label;
    size_t tab = text.find('\t');
    std::string left = text.substr(0, tab);
    if (tab != std::string::npos) label.accelerator = text.substr(tab + 1);
    for (size_t k = 0; k < left.size(); ++k) {
        if (left[k] == '&' && k + 1 < left.size()) {
            ++k;
            if (left[k] != '&' && label.underline_at < 0)
                label.underline_at = static_cast<int>(label.shown.size());
        }
        label.shown += left[k];
    }
    return label;
}

int draw_menu_label(HDC dc, int x, int y, const MenuLabel& label) {
    const int length = static_cast<int>(label.shown.size());
    SIZE size{0, 0};
    GetTextExtentPoint(dc, label.shown.c_str(), length, &size);
    TextOut(dc, x, y, label.shown.c_str(), length);
    if (label.underline_at >= 0) {
        SIZE before{0, 0}, letter{0, 0};
        GetTextExtentPoint(dc, label.shown.c_str(), label.underline_at, &before);
        GetTextExtentPoint(dc, label.shown.c_str() + label.underline_at, 1, &letter);
        HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveTo(dc, x + before.cx, y + size.cy - 1);
        LineTo(dc, x + before.cx + letter.cx, y + size.cy - 1);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    return size.cx;
}

bool command_greyed(HWND hwnd, UINT command) {
    Item* i = find_item(GetMenu(hwnd), command, MF_BYCOMMAND);
    return i && (i->flags & (MF_GRAYED | MF_DISABLED));
}

void register_menu(const std::string& name, const std::vector<MenuTemplateItem>& bar) {
    templates()[win::name_key(name)] = bar;
}

// Bar items sit side by side from the left, each as wide as its label and a margin.
constexpr int kBarMargin = 8;

std::vector<RECT> menu_bar_items(HWND hwnd) {
    std::vector<RECT> out;
    Menu* m = menu_of(GetMenu(hwnd));
    const RECT bar = menu_bar_rect(hwnd);
    if (!m || empty(bar)) return out;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return out;
    int x = bar.left;
    for (const Item& i : m->items) {
        MenuLabel label = parse_menu_label(i.text);
        SIZE size{0, 0};
        GetTextExtentPoint(dc, label.shown.c_str(), static_cast<int>(label.shown.size()), &size);
        out.push_back(RECT{x, bar.top, x + size.cx + 2 * kBarMargin, bar.bottom - 1});
        x = out.back().right;
    }
    ReleaseDC(hwnd, dc);
    return out;
}

// The menu bar, in the frame between caption and client area: each item's label with its mnemonic
// underlined, greyed items in grey, the item whose menu is open in the highlight colours.
void paint_menu_bar(HWND hwnd, HDC dc, const RECT& bar) {
    Menu* m = menu_of(GetMenu(hwnd));
    if (!m) return;
    FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, bar.left, bar.bottom - 1);
    LineTo(dc, bar.right, bar.bottom - 1);
    SetBkMode(dc, TRANSPARENT);
    const std::vector<RECT> places = menu_bar_items(hwnd);
    const int highlighted = highlighted_bar_item(hwnd);
    for (size_t k = 0; k < places.size() && k < m->items.size(); ++k) {
        const Item& i = m->items[k];
        const RECT& r = places[k];
        const bool lit = static_cast<int>(k) == highlighted;
        if (lit) {
            HBRUSH fill = CreateSolidBrush(RGB(0, 0, 128));
            FillRect(dc, &r, fill);
            DeleteObject(fill);
        }
        SetTextColor(dc, i.greyed() ? RGB(128, 128, 128) : lit ? RGB(255, 255, 255) : RGB(0, 0, 0));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        draw_menu_label(dc, r.left + kBarMargin, r.top + (r.bottom - r.top - tm.tmHeight) / 2,
                        parse_menu_label(i.text));
    }
}

} // namespace win

HMENU CreateMenu() {
    return reinterpret_cast<HMENU>(menus().add(Menu{}));
}

HMENU CreatePopupMenu() {
    return CreateMenu();
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
    Menu* m = menu_of(menu);
    if (!m) return FALSE;
    Item item{flags, 0, nullptr, text && !(flags & MF_SEPARATOR) ? text : ""};
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(id_or_popup);
    else
        item.id = static_cast<UINT>(id_or_popup);
    m->items.push_back(item);
    return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
    Menu* m = menu_of(menu);
    if (!m) return FALSE;
    std::vector<HMENU> popups;
    for (const Item& i : m->items)
        if (i.flags & MF_POPUP) popups.push_back(i.popup);
    menus().erase(menu);
    for (HMENU p : popups) DestroyMenu(p);
    return TRUE;
}

HMENU LoadMenu(HINSTANCE, LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = templates().find(win::name_key(name));
    return it == templates().end() ? nullptr : build(it->second, false);
}

HMENU GetMenu(HWND hwnd) {
    win::Window* w = win::WindowManager::instance().get(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    win::Window* w = win::WindowManager::instance().get(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->menu = menu;
    RECT client;
    GetClientRect(hwnd, &client); // the client area changes with the bar
    SendMessage(hwnd, WM_SIZE, 0,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    DrawMenuBar(hwnd);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Item* i = find_item(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return i && (i->flags & MF_POPUP) ? i->popup : nullptr;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = menu_of(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Item* i = find_item(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return !i || (i->flags & MF_POPUP) ? 0xFFFFFFFFu : i->id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Item* i = find_item(menu, item, flags);
    return i ? (i->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)) : 0xFFFFFFFFu;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* i = find_item(menu, item, flags);
    if (!i) return 0xFFFFFFFFu;
    DWORD old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* i = find_item(menu, item, flags);
    if (!i) return -1;
    BOOL old = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!GetMenu(hwnd)) return FALSE;
    win::paint_non_client(hwnd);
    return TRUE;
}

// Made on first use and kept with the window; its greying follows the window's state when it opens.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    win::Window* w = win::WindowManager::instance().get(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    if (revert && w->system_menu) {
        DestroyMenu(w->system_menu);
        w->system_menu = nullptr;
        return nullptr;
    }
    if (!w->system_menu) {
        HMENU m = CreatePopupMenu();
        AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
        AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
        AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        w->system_menu = m;
    }
    return w->system_menu;
}

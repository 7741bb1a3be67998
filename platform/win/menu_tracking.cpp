// menu_tracking.cpp: menus while they are open. The menu bar's current item is highlighted; each open
// popup (and submenu) is a window of its own above everything; the keyboard (arrows, Enter, Esc,
// mnemonics) and the mouse move among them in a loop of their own, and the item chosen arrives at the
// window as WM_COMMAND (WM_SYSCOMMAND from the system menu). Greyed items can be pointed at but not chosen.
#include "win/gdi.h"
#include "win/input.h"
#include "win/menu_model.h"
#include "win/window_manager.h"

#include <algorithm>
#include <cctype>

namespace win {

namespace {

constexpr int kCheckMargin = 18; // left of a label, where the check mark goes
constexpr int kArrowMargin = 18; // right of it, where a submenu's arrow goes
constexpr int kAcceleratorGap = 24;
constexpr int kSeparatorHeight = 8;
constexpr COLORREF kHighlight = RGB(0, 0, 128);
constexpr COLORREF kGreyText = RGB(128, 128, 128);
const char kPopupClass[] = "#32768";

struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    int selected = -1;
    std::vector<RECT> items; // client coordinates
};

struct Tracker {
    HWND owner = nullptr;
    HMENU bar = nullptr; // the menu bar being tracked; null for a lone popup or the system menu
    bool system = false; // the system menu: its commands arrive as WM_SYSCOMMAND
    int bar_item = -1;
    std::vector<Level> open; // outermost first
    bool done = false;
    bool chosen = false;
    UINT command = 0;
    bool button_down = false;
};

Tracker* g_tracker = nullptr;

// Where a screen point is among the open menus: a popup level's item, a bar item, or nowhere.
struct Spot {
    enum { Nowhere, InLevel, OnBar } kind = Nowhere;
    int level = -1;
    int item = -1;
};

bool selectable(const MenuItem& i) {
    return !i.separator();
}

MenuItem* item_at(HMENU menu, int index) {
    MenuData* m = menu_data(menu);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return nullptr;
    return &m->items[static_cast<size_t>(index)];
}

// ---- drawing a popup

Level* level_of(HWND window) {
    if (!g_tracker) return nullptr;
    for (Level& l : g_tracker->open)
        if (l.window == window) return &l;
    return nullptr;
}

void paint_check(HDC dc, int x, int cy) {
    MoveTo(dc, x, cy);
    LineTo(dc, x + 3, cy + 3);
    LineTo(dc, x + 9, cy - 3);
    MoveTo(dc, x, cy + 1);
    LineTo(dc, x + 3, cy + 4);
    LineTo(dc, x + 9, cy - 2);
}

void paint_arrow(HDC dc, int x, int cy) {
    for (int k = 0; k < 4; ++k) {
        MoveTo(dc, x + k, cy - 3 + k);
        LineTo(dc, x + k, cy + 4 - k);
    }
}

void paint_item(HDC dc, const MenuItem& item, const RECT& r, bool selected) {
    if (item.separator()) {
        SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveTo(dc, r.left, (r.top + r.bottom) / 2);
        LineTo(dc, r.right, (r.top + r.bottom) / 2);
        return;
    }
    if (selected) {
        HBRUSH fill = CreateSolidBrush(kHighlight);
        FillRect(dc, &r, fill);
        DeleteObject(fill);
    }
    const COLORREF ink = item.greyed() ? kGreyText : selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
    SetTextColor(dc, ink);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    const int cy = (r.top + r.bottom) / 2;
    if (item.flags & MF_CHECKED) paint_check(dc, r.left + 4, cy);
    if (item.opens_popup()) paint_arrow(dc, r.right - 10, cy);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int y = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
    const MenuLabel label = parse_menu_label(item.text);
    draw_menu_label(dc, r.left + kCheckMargin, y, label);
    if (!label.accelerator.empty()) {
        SIZE size{0, 0};
        const int length = static_cast<int>(label.accelerator.size());
        GetTextExtentPoint(dc, label.accelerator.c_str(), length, &size);
        TextOut(dc, r.right - kArrowMargin - size.cx, y, label.accelerator.c_str(), length);
    }
}

LRESULT CALLBACK popup_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (Level* l = level_of(hwnd); l && menu_data(l->menu)) {
        SetBkMode(dc, TRANSPARENT);
        const MenuData& m = *menu_data(l->menu);
        for (size_t k = 0; k < m.items.size() && k < l->items.size(); ++k)
            paint_item(dc, m.items[k], l->items[k], static_cast<int>(k) == l->selected);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

void register_popup_class() {
    static bool registered = false;
    if (registered) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = popup_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPopupClass;
    registered = RegisterClass(&wc) != 0;
}

// Each item's rectangle in a popup's client area, and the size of that area.
SIZE lay_out(Level& level) {
    level.items.clear();
    MenuData* m = menu_data(level.menu);
    if (!m) return SIZE{0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int label_width = 0, accelerator_width = 0;
    for (const MenuItem& i : m->items) {
        const MenuLabel label = parse_menu_label(i.text);
        SIZE a{0, 0}, b{0, 0};
        GetTextExtentPoint(dc, label.shown.c_str(), static_cast<int>(label.shown.size()), &a);
        GetTextExtentPoint(dc, label.accelerator.c_str(), static_cast<int>(label.accelerator.size()), &b);
        label_width = std::max(label_width, static_cast<int>(a.cx));
        accelerator_width = std::max(accelerator_width, static_cast<int>(b.cx));
    }
    DeleteDC(dc);
    const int width = kCheckMargin + label_width +
                      (accelerator_width ? kAcceleratorGap + accelerator_width : 0) + kArrowMargin;
    int y = 1;
    for (const MenuItem& i : m->items) {
        const int height = i.separator() ? kSeparatorHeight : tm.tmHeight + 4;
        level.items.push_back(RECT{0, y, width, y + height});
        y += height;
    }
    return SIZE{width, y + 1};
}

// ---- opening and closing

void menu_select(Tracker& t, HMENU menu, int index) {
    const MenuItem* i = item_at(menu, index);
    UINT flags = i ? (i->flags | (t.system ? 0x2000u : 0u)) : 0xFFFFu; // MF_SYSMENU
    WPARAM which = !i ? 0 : i->opens_popup() ? static_cast<WPARAM>(index) : i->id;
    SendMessage(t.owner, WM_MENUSELECT, which, MAKELPARAM(static_cast<WORD>(flags), 0));
}

void redraw(const Level& l) {
    InvalidateRect(l.window, nullptr, TRUE);
    UpdateWindow(l.window);
}

void select(Tracker& t, size_t level, int index) {
    Level& l = t.open[level];
    if (l.selected == index) return;
    l.selected = index;
    redraw(l);
    menu_select(t, l.menu, index);
}

int first_selectable(HMENU menu, int from, int step) {
    MenuData* m = menu_data(menu);
    if (!m || m->items.empty()) return -1;
    const int n = static_cast<int>(m->items.size());
    for (int k = 1; k <= n; ++k) {
        int i = ((from + step * k) % n + n) % n;
        if (selectable(m->items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// Opens a popup with its top left corner at a screen point, kept on the screen; `index` is its place
// in the menu it hangs from.
void open_popup(Tracker& t, HMENU menu, int index, POINT at, bool select_first) {
    SendMessage(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(static_cast<WORD>(index), t.system ? 1 : 0));
    register_popup_class();
    Level level;
    level.menu = menu;
    SIZE size = lay_out(level);
    const int width = size.cx + 2, height = size.cy + 2; // with the border
    at.x = std::max(0, std::min<int>(at.x, GetSystemMetrics(SM_CXSCREEN) - width));
    at.y = std::max(0, std::min<int>(at.y, GetSystemMetrics(SM_CYSCREEN) - height));
    level.window = CreateWindow(kPopupClass, "", WS_POPUP | WS_BORDER, at.x, at.y, width, height, t.owner,
                                nullptr, nullptr, nullptr);
    if (!level.window) return;
    WindowManager::instance().get(level.window)->no_activate = true;
    t.open.push_back(level);
    ShowWindow(level.window, SW_SHOW);
    UpdateWindow(level.window);
    if (select_first) select(t, t.open.size() - 1, first_selectable(menu, -1, 1));
}

void close_levels_after(Tracker& t, size_t keep) {
    while (t.open.size() > keep) {
        HWND w = t.open.back().window;
        t.open.pop_back();
        DestroyWindow(w);
    }
}

RECT screen_rect_of_bar_item(const Tracker& t, int k) {
    std::vector<RECT> items = menu_bar_items(t.owner);
    RECT window{};
    GetWindowRect(t.owner, &window);
    if (k < 0 || k >= static_cast<int>(items.size())) return RECT{0, 0, 0, 0};
    const RECT& r = items[static_cast<size_t>(k)];
    return RECT{window.left + r.left, window.top + r.top, window.left + r.right, window.top + r.bottom};
}

void choose(Tracker& t, const MenuItem& item) {
    if (item.greyed() || item.separator()) return;
    t.chosen = true;
    t.command = item.id;
    t.done = true;
}

// The bar's item k becomes current: its popup opens (when `open_it`), or a plain command is chosen when
// `choose_command`.
void go_to_bar_item(Tracker& t, int k, bool open_it, bool select_first, bool choose_command) {
    close_levels_after(t, 0);
    t.bar_item = k;
    paint_non_client(t.owner);
    menu_select(t, t.bar, k);
    MenuItem* item = item_at(t.bar, k);
    if (!item) return;
    if (item->opens_popup() && open_it) {
        RECT r = screen_rect_of_bar_item(t, k);
        open_popup(t, item->popup, k, POINT{r.left, r.bottom + 1}, select_first);
    } else if (!item->opens_popup() && choose_command) {
        choose(t, *item);
    }
}

void step_bar(Tracker& t, int step) {
    MenuData* m = menu_data(t.bar);
    if (!m || m->items.empty()) return;
    const int n = static_cast<int>(m->items.size());
    go_to_bar_item(t, ((t.bar_item + step) % n + n) % n, !t.open.empty(), true, false);
}

// Opens the submenu of the selected item of the innermost popup.
void open_submenu(Tracker& t, bool select_first) {
    Level& l = t.open.back();
    MenuItem* item = item_at(l.menu, l.selected);
    if (!item || !item->opens_popup()) return;
    RECT window{};
    GetWindowRect(l.window, &window);
    const RECT& r = l.items[static_cast<size_t>(l.selected)];
    POINT at{window.right - 4, window.top + 1 + r.top};
    open_popup(t, item->popup, l.selected, at, select_first);
}

// Enter, or a mnemonic, on the innermost popup's selected item.
void activate_selected(Tracker& t) {
    Level& l = t.open.back();
    MenuItem* item = item_at(l.menu, l.selected);
    if (!item) return;
    if (item->opens_popup())
        open_submenu(t, true);
    else
        choose(t, *item);
}

// ---- keyboard

int find_mnemonic(HMENU menu, char c) {
    MenuData* m = menu_data(menu);
    if (!m) return -1;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t k = 0; k < m->items.size(); ++k)
        if (!m->items[k].separator() && parse_menu_label(m->items[k].text).mnemonic() == wanted)
            return static_cast<int>(k);
    return -1;
}

void on_character(Tracker& t, unsigned char c) {
    if (t.open.empty()) {
        if (!t.bar) return;
        int k = find_mnemonic(t.bar, static_cast<char>(c));
        if (k >= 0) go_to_bar_item(t, k, true, true, true);
        return;
    }
    const size_t last = t.open.size() - 1;
    int k = find_mnemonic(t.open[last].menu, static_cast<char>(c));
    if (k < 0) return;
    select(t, last, k);
    activate_selected(t);
}

// Navigation keys; false for a key that may type a mnemonic instead.
bool on_key(Tracker& t, UINT vk) {
    switch (vk) {
    case VK_MENU:
    case VK_F10: t.done = true; return true;
    case VK_ESCAPE: // closes the innermost popup; the bar stays current until a second Esc
        if (t.open.empty())
            t.done = true;
        else
            close_levels_after(t, t.open.size() - 1);
        if (t.open.empty() && !t.bar) t.done = true;
        return true;
    case VK_UP:
    case VK_DOWN:
        if (t.open.empty()) {
            if (t.bar && vk == VK_DOWN) go_to_bar_item(t, t.bar_item, true, true, false);
        } else {
            const size_t last = t.open.size() - 1;
            select(t, last,
                   first_selectable(t.open[last].menu, t.open[last].selected, vk == VK_DOWN ? 1 : -1));
        }
        return true;
    case VK_LEFT:
        if (t.open.size() > 1)
            close_levels_after(t, t.open.size() - 1);
        else if (t.bar)
            step_bar(t, -1);
        return true;
    case VK_RIGHT: {
        MenuItem* item = t.open.empty() ? nullptr : item_at(t.open.back().menu, t.open.back().selected);
        if (item && item->opens_popup())
            open_submenu(t, true);
        else if (t.bar)
            step_bar(t, 1);
        return true;
    }
    case VK_RETURN:
        if (t.open.empty()) {
            if (t.bar) go_to_bar_item(t, t.bar_item, true, true, true);
        } else {
            activate_selected(t);
        }
        return true;
    default: return false;
    }
}

// ---- mouse

Spot locate(const Tracker& t, POINT screen) {
    Spot s;
    for (int k = static_cast<int>(t.open.size()) - 1; k >= 0; --k) {
        const Level& l = t.open[static_cast<size_t>(k)];
        RECT window{};
        GetWindowRect(l.window, &window);
        if (!contains(window, screen)) continue;
        POINT p = screen;
        ScreenToClient(l.window, &p);
        s.kind = Spot::InLevel;
        s.level = k;
        for (size_t i = 0; i < l.items.size(); ++i) {
            if (contains(l.items[i], p)) s.item = static_cast<int>(i);
        }
        return s;
    }
    if (!t.bar) return s;
    RECT window{};
    GetWindowRect(t.owner, &window);
    const std::vector<RECT> items = menu_bar_items(t.owner); // window coordinates
    for (size_t k = 0; k < items.size(); ++k)
        if (contains(items[k], POINT{screen.x - window.left, screen.y - window.top})) {
            s.kind = Spot::OnBar;
            s.item = static_cast<int>(k);
        }
    return s;
}

// Points at an item of an open popup: deeper popups close, and the item's submenu opens when asked.
void point_at_item(Tracker& t, const Spot& s, bool open_submenus) {
    const size_t level = static_cast<size_t>(s.level);
    if (s.item >= 0 && t.open[level].selected == s.item && t.open.size() > level + 1) return; // already open
    close_levels_after(t, level + 1);
    if (s.item < 0) return;
    select(t, level, s.item);
    MenuItem* item = item_at(t.open[level].menu, s.item);
    if (item && item->opens_popup() && open_submenus) open_submenu(t, false);
}

void on_mouse(Tracker& t, UINT message, POINT screen) {
    const Spot s = locate(t, screen);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        t.button_down = true;
        if (s.kind == Spot::InLevel)
            point_at_item(t, s, true);
        else if (s.kind == Spot::OnBar && s.item == t.bar_item && !t.open.empty())
            t.done = true; // the open menu's own title closes it
        else if (s.kind == Spot::OnBar)
            go_to_bar_item(t, s.item, true, false, false);
        else
            t.done = true; // anywhere else leaves the menu
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        t.button_down = false;
        if (s.kind == Spot::InLevel && s.item >= 0) {
            MenuItem* item = item_at(t.open[static_cast<size_t>(s.level)].menu, s.item);
            if (item && item->opens_popup())
                point_at_item(t, s, true);
            else if (item)
                choose(t, *item);
        } else if (s.kind == Spot::OnBar) {
            MenuItem* item = item_at(t.bar, s.item);
            if (item && !item->opens_popup()) choose(t, *item);
        }
        break;
    case WM_MOUSEMOVE:
        if (s.kind == Spot::InLevel && s.item >= 0)
            point_at_item(t, s, t.button_down);
        else if (s.kind == Spot::OnBar && s.item != t.bar_item && (!t.open.empty() || t.button_down))
            go_to_bar_item(t, s.item, true, false, false);
        break;
    default: break;
    }
}

bool is_mouse(UINT message, UINT& as_client) {
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP) {
        as_client = message;
        return true;
    }
    if (message >= WM_NCMOUSEMOVE && message <= WM_NCMOUSEMOVE + (WM_RBUTTONUP - WM_MOUSEMOVE)) {
        as_client = message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
        return true;
    }
    return false;
}

// ---- the loop

void run(Tracker& t) {
    MSG msg;
    while (!t.done && IsWindow(t.owner)) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
            break;
        }
        UINT mouse = 0;
        if (is_mouse(msg.message, mouse)) {
            POINT p{static_cast<short>(LOWORD(static_cast<uintptr_t>(msg.lParam))),
                    static_cast<short>(HIWORD(static_cast<uintptr_t>(msg.lParam)))};
            if (msg.message == mouse) ClientToScreen(msg.hwnd, &p); // client messages carry client points
            on_mouse(t, mouse, p);
            continue;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!on_key(t, static_cast<UINT>(msg.wParam)))
                if (unsigned char c = key_character(static_cast<UINT>(msg.wParam), msg.lParam))
                    on_character(t, c);
            break;
        case WM_CHAR:
        case WM_SYSCHAR: on_character(t, static_cast<unsigned char>(msg.wParam)); break;
        case WM_KEYUP:
        case WM_SYSKEYUP: break; // the menu has the keyboard
        default: DispatchMessage(&msg);
        }
    }
}

// Closes everything and delivers the command chosen.
void finish(Tracker& t) {
    close_levels_after(t, 0);
    t.bar_item = -1;
    g_tracker = nullptr;
    if (!IsWindow(t.owner)) return;
    if (t.bar) paint_non_client(t.owner);
    menu_select(t, nullptr, -1);
    if (t.chosen) PostMessage(t.owner, t.system ? WM_SYSCOMMAND : WM_COMMAND, t.command, 0);
}

// The system menu's items greyed as the window's state and styles make them meaningless.
void grey_system_menu(HWND hwnd, HMENU menu) {
    const LONG_PTR style = GetWindowLong(hwnd, GWL_STYLE);
    const bool minimized = IsIconic(hwnd), maximized = IsZoomed(hwnd);
    auto set = [&](UINT command, bool greyed) {
        EnableMenuItem(menu, command, greyed ? MF_GRAYED : MF_ENABLED);
    };
    set(SC_RESTORE, !minimized && !maximized);
    set(SC_MOVE, maximized);
    set(SC_SIZE, maximized || minimized || !(style & WS_THICKFRAME));
    set(SC_MINIMIZE, minimized || !(style & WS_MINIMIZEBOX));
    set(SC_MAXIMIZE, maximized || !(style & WS_MAXIMIZEBOX));
}

void track_system_menu(HWND hwnd) {
    if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_SYSMENU)) return;
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    grey_system_menu(hwnd, menu);
    Tracker t;
    t.owner = hwnd;
    t.system = true;
    g_tracker = &t;
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    RECT window{};
    GetWindowRect(hwnd, &window);
    const int frame = client.x - window.left;
    open_popup(t, menu, 0, POINT{window.left + frame, window.top + frame + GetSystemMetrics(SM_CYCAPTION)},
               true);
    run(t);
    finish(t);
}

} // namespace

int highlighted_bar_item(HWND hwnd) {
    return g_tracker && g_tracker->owner == hwnd && g_tracker->bar ? g_tracker->bar_item : -1;
}

void track_window_menu(HWND hwnd, WPARAM command, LPARAM lParam) {
    if (g_tracker || !IsWindow(hwnd)) return; // one menu open at a time
    const UINT code = static_cast<UINT>(command) & 0xFFF0;
    const bool mouse = code == SC_MOUSEMENU;
    if ((mouse && (command & 0x000F) == HTSYSMENU) || (!mouse && lParam == ' ')) {
        track_system_menu(hwnd);
        return;
    }
    HMENU bar = GetMenu(hwnd);
    if (!bar || GetMenuItemCount(bar) <= 0) return;
    Tracker t;
    t.owner = hwnd;
    t.bar = bar;
    int start = 0;
    if (mouse) {
        g_tracker = &t; // locate reads the bar's places
        Spot s = locate(t, POINT{static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                                 static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)))});
        g_tracker = nullptr;
        if (s.kind != Spot::OnBar) return;
        start = s.item;
        t.button_down = true;
    } else if (lParam) {
        start = find_mnemonic(bar, static_cast<char>(lParam));
        if (start < 0) return; // no menu has that letter
    }
    g_tracker = &t;
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    if (mouse || lParam)
        go_to_bar_item(t, start, true, !mouse, !mouse);
    else
        go_to_bar_item(t, start, false, false, false); // Alt or F10 alone: the bar, no menu open yet
    run(t);
    finish(t);
}

} // namespace win

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*) {
    if (win::g_tracker || !IsWindow(owner) || !win::menu_data(menu)) return FALSE;
    win::Tracker t;
    t.owner = owner;
    win::g_tracker = &t;
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    win::open_popup(t, menu, 0, POINT{x, y}, false);
    win::run(t);
    win::finish(t);
    return TRUE;
}

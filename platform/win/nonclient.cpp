// nonclient.cpp: a top-level window's frame and caption (the menu bar comes with menus): a grey frame
// inside a black line; a caption in dark blue when the window is active and white when not, the title
// centred on it, the system-menu box at its left and the minimise and maximise buttons at its right; and
// which of these parts a point is on.
#include "win/gdi.h"
#include "win/menu_model.h"
#include "win/window_manager.h"

#include <cstring>

namespace win {

namespace {

// The parts of a window, in window coordinates.
struct Layout {
    int frame = 0;
    RECT caption{}, system_box{}, minimize_box{}, maximize_box{}, menu_bar{}, client{};
};

bool has_caption(const Window& w) {
    return (w.style & WS_CAPTION) == WS_CAPTION;
}

Layout layout_of(const Window& w) {
    WindowManager& wm = WindowManager::instance();
    Layout l;
    const int width = w.rect.right - w.rect.left;
    const POINT client = wm.client_origin(w);
    l.frame = client.x - w.rect.left;
    const RECT c = wm.client_rect(w);
    l.client = RECT{l.frame, client.y - w.rect.top, l.frame + c.right, client.y - w.rect.top + c.bottom};
    int top = l.frame;
    if (has_caption(w)) {
        const int h = GetSystemMetrics(SM_CYCAPTION);
        l.caption = RECT{l.frame, top, width - l.frame, top + h};
        int right = l.caption.right;
        if (w.style & WS_SYSMENU) l.system_box = RECT{l.caption.left, top, l.caption.left + h, top + h - 1};
        if (w.style & WS_MAXIMIZEBOX) l.maximize_box = RECT{right - h, top, right, top + h - 1}, right -= h;
        if (w.style & WS_MINIMIZEBOX) l.minimize_box = RECT{right - h, top, right, top + h - 1};
        top += h;
    }
    if (w.menu) l.menu_bar = RECT{l.frame, top, width - l.frame, top + GetSystemMetrics(SM_CYMENU)};
    return l;
}

// A small solid triangle of four rows, its tip at (cx, tip_y), pointing up or down.
void paint_triangle(HDC dc, int cx, int tip_y, bool pointing_up) {
    for (int k = 0; k < 4; ++k) {
        const int y = pointing_up ? tip_y + k : tip_y - k;
        MoveTo(dc, cx - k, y);
        LineTo(dc, cx + k + 1, y);
    }
}

// A caption button: raised grey, with a triangle pointing up (maximise), down (minimise) or both
// (restore).
void paint_caption_button(HDC dc, const RECT& r, bool up, bool down) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, r.left, r.bottom - 2);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.right - 1, r.top - 1);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (up) paint_triangle(dc, cx, down ? cy - 5 : cy - 2, true);
    if (down) paint_triangle(dc, cx, up ? cy + 5 : cy + 1, false);
}

// The system-menu box: grey, with a white bar that has a black outline.
void paint_system_box(HDC dc, const RECT& r) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    const int cy = (r.top + r.bottom) / 2;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, r.left + 4, cy - 2, r.right - 4, cy + 2);
}

} // namespace

RECT menu_bar_rect(HWND hwnd) {
    Window* w = WindowManager::instance().get(hwnd);
    return w && !(w->style & WS_CHILD) ? layout_of(*w).menu_bar : RECT{0, 0, 0, 0};
}

int hit_test(HWND hwnd, POINT screen) {
    Window* w = WindowManager::instance().get(hwnd);
    if (!w) return HTNOWHERE;
    if (w->style & WS_CHILD) {
        POINT p = screen;
        ScreenToClient(hwnd, &p);
        RECT c = WindowManager::instance().client_rect(*w);
        return contains(c, p) ? HTCLIENT : HTNOWHERE;
    }
    const POINT p{screen.x - w->rect.left, screen.y - w->rect.top};
    if (!contains(RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}, p))
        return HTNOWHERE;
    const Layout l = layout_of(*w);
    if (contains(l.client, p)) return HTCLIENT;
    if (contains(l.menu_bar, p)) return HTMENU;
    if (contains(l.system_box, p)) return HTSYSMENU;
    if (contains(l.minimize_box, p)) return HTMINBUTTON;
    if (contains(l.maximize_box, p)) return HTMAXBUTTON;
    if (contains(l.caption, p)) return HTCAPTION;
    return HTBORDER;
}

void paint_non_client(HWND hwnd) {
    WindowManager& wm = WindowManager::instance();
    Window* w = wm.get(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return;
    if (w->style & WS_CHILD) { // a child's frame is a black line
        if (wm.client_offset(*w).x == 0) return;
        HDC dc = GetWindowDC(hwnd);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        ReleaseDC(hwnd, dc);
        return;
    }
    const Layout l = layout_of(*w);
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (l.frame == 0 && !has_caption(*w)) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    if (l.frame > 0) {
        HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        RECT sides[] = {{0, 0, width, l.frame},
                        {0, height - l.frame, width, height},
                        {0, 0, l.frame, height},
                        {width - l.frame, 0, width, height}};
        for (const RECT& r : sides) FillRect(dc, &r, grey);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, width, height);
    }
    if (has_caption(*w)) {
        const bool active = wm.active() == hwnd;
        const RECT& bar = l.caption;
        HBRUSH fill = CreateSolidBrush(active ? RGB(0, 0, 128) : RGB(255, 255, 255));
        FillRect(dc, &bar, fill);
        DeleteObject(fill);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveTo(dc, bar.left, bar.bottom - 1);
        LineTo(dc, bar.right, bar.bottom - 1);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, active ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SIZE size{0, 0};
        int length = static_cast<int>(w->text.size());
        GetTextExtentPoint(dc, w->text.c_str(), length, &size);
        TextOut(dc, (bar.left + bar.right - size.cx) / 2, bar.top + (bar.bottom - bar.top - 1 - size.cy) / 2,
                w->text.c_str(), length);
        if (!empty(l.system_box)) paint_system_box(dc, l.system_box);
        const bool maximized = (w->style & WS_MAXIMIZE) != 0;
        if (!empty(l.maximize_box)) paint_caption_button(dc, l.maximize_box, true, maximized);
        if (!empty(l.minimize_box)) paint_caption_button(dc, l.minimize_box, false, true);
    }
    if (!empty(l.menu_bar)) paint_menu_bar(hwnd, dc, l.menu_bar);
    ReleaseDC(hwnd, dc);
}

} // namespace win

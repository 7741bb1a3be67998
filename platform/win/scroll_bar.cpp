// scroll_bar.cpp: the "SCROLLBAR" class -- arrows at both ends, a thumb in the track -- telling its
// parent with WM_VSCROLL or WM_HSCROLL what the mouse or the keyboard asked for (line, page, thumb
// tracked and let go, top, bottom; then SB_ENDSCROLL). The thumb moves only when the parent sets the
// position. Also the range and position calls, for scroll-bar controls (SB_CTL) and for the bars of other
// windows, whose values are kept for them.
#include "win/controls.h"
#include "win/window_state.h"

#include <algorithm>
#include <map>

namespace win {

namespace {

struct Bar {
    int minimum = 0, maximum = 100, position = 0;
};

struct ScrollState : WindowState {
    Bar bar;
    bool tracking = false;  // the thumb is being dragged
    int track_position = 0; // where it is while dragged
    int grab_offset = 0;    // from the thumb's start to where it was grabbed
};

ScrollState& state(HWND hwnd) {
    return window_state<ScrollState>(hwnd);
}

// A window's own bars (SB_HORZ, SB_VERT).
struct WindowBars : WindowState {
    Bar horizontal, vertical;
};

bool vertical(HWND hwnd) {
    return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// The geometry along the bar: its length, the arrows' size, the thumb's size and start.
struct Layout {
    int length, arrow, thumb, thumb_start;
};

Layout layout_of(HWND hwnd, const ScrollState& s, int position) {
    RECT r;
    GetClientRect(hwnd, &r);
    const bool v = vertical(hwnd);
    Layout l{};
    l.length = v ? r.bottom : r.right;
    l.arrow = std::min(v ? static_cast<int>(r.right) : static_cast<int>(r.bottom), l.length / 2);
    l.thumb = l.arrow;
    const int track = std::max(0, l.length - 2 * l.arrow - l.thumb);
    const int span = std::max(1, s.bar.maximum - s.bar.minimum);
    const int at = std::clamp(position, s.bar.minimum, s.bar.maximum) - s.bar.minimum;
    l.thumb_start = l.arrow + track * at / span;
    return l;
}

RECT along(HWND hwnd, int from, int to) {
    RECT r;
    GetClientRect(hwnd, &r);
    return vertical(hwnd) ? RECT{0, from, r.right, to} : RECT{from, 0, to, r.bottom};
}

void paint_arrow(HDC dc, const RECT& r, bool vertical_bar, bool towards_start) {
    fill(dc, r, kFace);
    frame(dc, r, RGB(0, 0, 0));
    draw_bevel(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, false);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int k = 0; k < 4; ++k) {
        const int d = towards_start ? k - 2 : 1 - k;
        if (vertical_bar) {
            MoveTo(dc, cx - k, cy + d);
            LineTo(dc, cx + k + 1, cy + d);
        } else {
            MoveTo(dc, cx + d, cy - k);
            LineTo(dc, cx + d, cy + k + 1);
        }
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const ScrollState& s = state(hwnd);
    const Layout l = layout_of(hwnd, s, s.tracking ? s.track_position : s.bar.position);
    const bool v = vertical(hwnd);
    fill(dc, along(hwnd, l.arrow, l.length - l.arrow), RGB(224, 224, 224));
    frame(dc, along(hwnd, 0, l.length), RGB(0, 0, 0));
    paint_arrow(dc, along(hwnd, 0, l.arrow), v, true);
    paint_arrow(dc, along(hwnd, l.length - l.arrow, l.length), v, false);
    if (s.bar.maximum > s.bar.minimum && IsWindowEnabled(hwnd)) {
        RECT thumb = along(hwnd, l.thumb_start, l.thumb_start + l.thumb);
        fill(dc, thumb, kFace);
        frame(dc, thumb, RGB(0, 0, 0));
        draw_bevel(dc, RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, false);
    }
    EndPaint(hwnd, &ps);
}

void tell_parent(HWND hwnd, WORD code, int position = 0) {
    const UINT message = vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(GetParent(hwnd), message, code | static_cast<WPARAM>(static_cast<WORD>(position)) << 16,
                reinterpret_cast<LPARAM>(hwnd));
}

int coordinate_along(HWND hwnd, LPARAM lParam) {
    return vertical(hwnd) ? static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)))
                          : static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
}

void press(HWND hwnd, int at) {
    ScrollState& s = state(hwnd);
    const Layout l = layout_of(hwnd, s, s.bar.position);
    WORD code;
    if (at < l.arrow)
        code = SB_LINEUP;
    else if (at >= l.length - l.arrow)
        code = SB_LINEDOWN;
    else if (at < l.thumb_start)
        code = SB_PAGEUP;
    else if (at >= l.thumb_start + l.thumb)
        code = SB_PAGEDOWN;
    else { // the thumb: dragged until let go
        s.tracking = true;
        s.track_position = s.bar.position;
        s.grab_offset = at - l.thumb_start;
        SetCapture(hwnd);
        return;
    }
    SetCapture(hwnd);
    tell_parent(hwnd, code);
}

// The position a thumb dragged to `at` stands for.
int position_at(HWND hwnd, int at) {
    const ScrollState& s = state(hwnd);
    const Layout l = layout_of(hwnd, s, s.bar.position);
    const int track = std::max(1, l.length - 2 * l.arrow - l.thumb);
    const int offset = std::clamp(at - s.grab_offset - l.arrow, 0, track);
    return s.bar.minimum + (offset * (s.bar.maximum - s.bar.minimum) + track / 2) / track;
}

void key(HWND hwnd, WPARAM vk) {
    WORD code;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: code = SB_LINEUP; break;
    case VK_DOWN:
    case VK_RIGHT: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return;
    }
    tell_parent(hwnd, code);
    tell_parent(hwnd, SB_ENDSCROLL);
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: state(hwnd) = ScrollState{}; return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        if (GetWindowLong(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
        press(hwnd, coordinate_along(hwnd, lParam));
        return 0;
    case WM_MOUSEMOVE: {
        ScrollState& s = state(hwnd);
        if (!s.tracking) return 0;
        const int p = position_at(hwnd, coordinate_along(hwnd, lParam));
        if (p != s.track_position) {
            s.track_position = p;
            InvalidateRect(hwnd, nullptr, FALSE);
            tell_parent(hwnd, SB_THUMBTRACK, p);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        ScrollState& s = state(hwnd);
        ReleaseCapture();
        if (s.tracking) {
            s.tracking = false;
            const int p = position_at(hwnd, coordinate_along(hwnd, lParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            tell_parent(hwnd, SB_THUMBPOSITION, p);
        }
        tell_parent(hwnd, SB_ENDSCROLL);
        return 0;
    }
    case WM_KEYDOWN: key(hwnd, wParam); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

Bar* bar_of(HWND hwnd, int which) {
    if (!IsWindow(hwnd)) return nullptr;
    if (which == SB_CTL) {
        ScrollState* s = find_window_state<ScrollState>(hwnd);
        return s ? &s->bar : nullptr;
    }
    if (which != SB_HORZ && which != SB_VERT) return nullptr;
    WindowBars& bars = window_state<WindowBars>(hwnd);
    return which == SB_HORZ ? &bars.horizontal : &bars.vertical;
}

} // namespace

void register_scroll_bar_class() {
    WNDCLASS wc{};
    wc.lpfnWndProc = ScrollBarProc;
    wc.lpszClassName = "SCROLLBAR";
    RegisterClass(&wc);
}

} // namespace win

int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw) {
    win::Bar* b = win::bar_of(hwnd, bar);
    if (!b) return 0;
    const int old = b->position;
    b->position = std::clamp(position, b->minimum, std::max(b->minimum, b->maximum));
    if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    win::Bar* b = win::bar_of(hwnd, bar);
    return b ? b->position : 0;
}

void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL redraw) {
    win::Bar* b = win::bar_of(hwnd, bar);
    if (!b) return;
    b->minimum = minimum;
    b->maximum = maximum;
    b->position = std::clamp(b->position, minimum, std::max(minimum, maximum));
    if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

void GetScrollRange(HWND hwnd, int bar, int* minimum, int* maximum) {
    win::Bar* b = win::bar_of(hwnd, bar);
    if (minimum) *minimum = b ? b->minimum : 0;
    if (maximum) *maximum = b ? b->maximum : 0;
}

// mouse.cpp: mouse buttons and moves routed to the window under the pointer (or the one holding the
// capture), as client or non-client messages; WindowFromPoint; and the test hooks that click.
#include "win/input.h"
#include "win/test_support.h"
#include "win/window_manager.h"

#include <cstdlib>

namespace {

HWND g_capture = nullptr;
bool g_left_down = false, g_right_down = false;

// The last press, to tell a double click: a second press on the same window, near, soon.
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;
struct Press {
    HWND hwnd = nullptr;
    POINT at{};
    DWORD time = 0;
} g_last_press;

// A press that follows another closely becomes a double click where the window's class asks for them.
UINT maybe_double(HWND hwnd, UINT message, POINT screen) {
    if (message != WM_LBUTTONDOWN) return message;
    const DWORD now = GetTickCount();
    const bool again = g_last_press.hwnd == hwnd && now - g_last_press.time <= kDoubleClickMs &&
                       std::abs(screen.x - g_last_press.at.x) <= kDoubleClickSlop &&
                       std::abs(screen.y - g_last_press.at.y) <= kDoubleClickSlop;
    win::Window* w = win::WindowManager::instance().get(hwnd);
    if (again && w && (w->cls->style & CS_DBLCLKS)) {
        g_last_press = Press{};
        return WM_LBUTTONDBLCLK;
    }
    g_last_press = Press{hwnd, screen, now};
    return message;
}

LPARAM point_param(POINT p) {
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

WPARAM button_state() {
    return (g_left_down ? 0x0001 : 0) | (g_right_down ? 0x0002 : 0) |
           (win::key_is_down(VK_SHIFT) ? 0x0004 : 0) |
           (win::key_is_down(VK_CONTROL) ? 0x0008 : 0); // MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL
}

} // namespace

namespace win {

void deliver_mouse(UINT message, POINT screen) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) g_left_down = message == WM_LBUTTONDOWN;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) g_right_down = message == WM_RBUTTONDOWN;
    if (g_capture && IsWindow(g_capture)) {
        POINT p = screen;
        ScreenToClient(g_capture, &p);
        PostMessage(g_capture, message, button_state(), point_param(p));
        return;
    }
    WindowManager& wm = WindowManager::instance();
    HWND hwnd = wm.window_at(screen);
    if (!hwnd) return;
    HWND top = win::WindowManager::instance().top_level_of(hwnd);
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
    // A disabled window (the owner of a modal box) takes no clicks; a click elsewhere activates.
    if (!IsWindowEnabled(top)) return;
    if (press && wm.active() != top && !wm.get(top)->no_activate) wm.set_active(top);
    while (!IsWindowEnabled(hwnd) && hwnd != top) hwnd = wm.get(hwnd)->parent; // its parent hears it
    const int hit = static_cast<int>(SendMessage(hwnd, WM_NCHITTEST, 0, point_param(screen)));
    message = maybe_double(hwnd, message, screen);
    if (hit == HTCLIENT) {
        POINT p = screen;
        ScreenToClient(hwnd, &p);
        PostMessage(hwnd, message, button_state(), point_param(p));
    } else if (hit != HTNOWHERE) {
        PostMessage(hwnd, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                    point_param(screen));
    }
}

} // namespace win

HWND WindowFromPoint(POINT screen) {
    return win::WindowManager::instance().window_at(screen);
}

HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    g_capture = IsWindow(hwnd) ? hwnd : nullptr;
    return old;
}

void ReleaseCapture() {
    g_capture = nullptr;
}

HWND GetCapture() {
    if (g_capture && !IsWindow(g_capture)) g_capture = nullptr;
    return g_capture;
}

namespace win::test {

void click(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    click_screen(p);
}

void click_screen(POINT screen) {
    deliver_mouse(WM_LBUTTONDOWN, screen);
    deliver_mouse(WM_LBUTTONUP, screen);
}

void move_mouse(POINT screen) {
    deliver_mouse(WM_MOUSEMOVE, screen);
}

} // namespace win::test

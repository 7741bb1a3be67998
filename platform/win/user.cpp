// user.cpp: the window calls of win16.h, and the default window procedure.
#include "win/controls.h"
#include "win/display_backend.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/menu_model.h"
#include "win/test_support.h"
#include "win/window_manager.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstring>

using win::Window;
using win::WindowManager;

namespace {

WindowManager& wm() {
    return WindowManager::instance();
}

void copy_text(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Alt pressed and let go with no key between opens the menu bar, as F10 does.
bool g_alt_alone = false;

LRESULT system_key(HWND hwnd, UINT message, WPARAM key, LPARAM lParam) {
    if (message == WM_SYSKEYDOWN) {
        g_alt_alone = key == VK_MENU;
        const bool alt = (lParam >> 29) & 1; // Alt was down when the key went down
        if (key == VK_F4 && alt)
            SendMessage(win::WindowManager::instance().top_level_of(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    const bool opens_menu = key == VK_F10 || (key == VK_MENU && g_alt_alone);
    g_alt_alone = false;
    if (opens_menu)
        SendMessage(win::WindowManager::instance().top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return 0;
}

// A click on the frame: the menu bar and system-menu box open their menus, the caption buttons act.
LRESULT non_client_click(HWND hwnd, WPARAM hit, LPARAM where) {
    switch (hit) {
    case HTMENU:
    case HTSYSMENU: return SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | hit, where);
    case HTMINBUTTON: return SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, where);
    case HTMAXBUTTON:
        return SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, where);
    default: return 0;
    }
}

} // namespace

namespace win::test {
void on_window_shown(std::function<void(HWND)> hook) {
    wm().on_window_shown(std::move(hook));
}
} // namespace win::test

ATOM RegisterClass(const WNDCLASS* wc) {
    static ATOM next_atom = 0xC000;
    return wc && wm().register_class(*wc) ? next_atom++ : 0;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE) {
    return name && wm().unregister_class(name);
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
    win::register_builtin_classes();
    CREATESTRUCT cs{param, instance,   menu_or_id, parent, height, width, y, x, static_cast<LONG>(style),
                    title, class_name, 0};
    return wm().create(cs);
}

BOOL DestroyWindow(HWND hwnd) {
    return wm().destroy(hwnd);
}
BOOL IsWindow(HWND hwnd) {
    return wm().get(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    for (Window* w = wm().get(hwnd); w; w = wm().get(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return wm().get(hwnd) != nullptr;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = wm().get(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = wm().get(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    Window probe;
    probe.style = style;
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    const POINT offset = wm().client_offset(probe);
    rect->left -= offset.x;
    rect->top -= offset.y;
    rect->right += offset.x;
    rect->bottom += offset.x; // the frame below is as wide as at the sides
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    return wm().show(hwnd, command);
}

// Paints at once what is waiting to be painted, rather than when the loop comes to it.
BOOL UpdateWindow(HWND hwnd) {
    Window* w = wm().get(hwnd);
    if (!w) return FALSE;
    if (!win::empty(w->invalid) && wm().visible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    Window* w = wm().get(hwnd);
    if (!w) return FALSE;
    // Where a shown child stood shows the parent again (and any sibling under it).
    if ((w->style & WS_CHILD) && (w->style & WS_VISIBLE)) wm().invalidate(w->parent, &w->rect, true);
    w->rect = RECT{x, y, x + width, y + height};
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
    wm().fit_surface(*w);
    wm().invalidate(hwnd, nullptr, true);
    win::paint_non_client(hwnd);
    if (!(w->style & WS_CHILD))
        if (win::DisplayBackend* screen = win::display_backend()) screen->moved(hwnd);
    RECT client = wm().client_rect(*w);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    SendMessage(hwnd, WM_SIZE, 0,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = wm().get(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (was_disabled == !enable) return was_disabled;
    if (!enable && wm().focus() == hwnd) wm().set_focus(nullptr);
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = wm().get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

HWND GetParent(HWND hwnd) {
    Window* w = wm().get(hwnd);
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* w = wm().get(hwnd);
    return w && relation == GW_OWNER ? w->owner : nullptr;
}

void GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = wm().get(hwnd);
    if (rect) *rect = w ? wm().client_rect(*w) : RECT{0, 0, 0, 0};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = wm().get(hwnd);
    if (!rect) return;
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    *rect = w->rect;
    if (Window* parent = wm().get(w->parent)) { // a child's rectangle, on the screen
        POINT o = wm().client_origin(*parent);
        rect->left += o.x, rect->right += o.x, rect->top += o.y, rect->bottom += o.y;
    }
}

void ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = wm().get(hwnd);
    if (!w || !point) return;
    POINT o = wm().client_origin(*w);
    point->x += o.x;
    point->y += o.y;
}

void ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = wm().get(hwnd);
    if (!w || !point) return;
    POINT o = wm().client_origin(*w);
    point->x -= o.x;
    point->y -= o.y;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR GetWindowLong(HWND hwnd, int index) {
    Window* w = wm().get(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_ID: return w->id;
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) return 0;
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
    Window* w = wm().get(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLong(hwnd, index);
    switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); return old;
    case GWL_ID: w->id = value; return old;
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) return 0;
    LONG v = static_cast<LONG>(value);
    std::memcpy(w->extra.data() + index, &v, sizeof v);
    return old;
}

WORD GetWindowWord(HWND hwnd, int index) {
    Window* w = wm().get(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
    WORD v;
    std::memcpy(&v, w->extra.data() + index, 2);
    return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    Window* w = wm().get(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
    WORD old = GetWindowWord(hwnd, index);
    std::memcpy(w->extra.data() + index, &value, 2);
    return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

HWND SetFocus(HWND hwnd) {
    return wm().set_focus(hwnd);
}
HWND GetFocus() {
    return wm().focus();
}
HWND GetActiveWindow() {
    return wm().active();
}
HWND SetActiveWindow(HWND hwnd) {
    return wm().set_active(hwnd);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 19;
    default: return 0;
    }
}

// The old desktop's standard colour scheme, by COLOR_ index.
COLORREF GetSysColor(int index) {
    static const COLORREF kScheme[] = {
        RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 128),     RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255),
    };
    return index >= 0 && index < static_cast<int>(std::size(kScheme)) ? kScheme[index] : 0;
}

// Procedure instances were thunks binding a procedure to its module's data; here a procedure is itself.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
    return proc;
}
void FreeProcInstance(FARPROC) {}

// ---- messages

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    if (!msg) return FALSE;
    wm().get_message(*msg, hwnd, first, last, true, true);
    return msg->message != WM_QUIT;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    return msg && wm().get_message(*msg, hwnd, first, last, (remove & PM_REMOVE) != 0, false);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !wm().get(hwnd)) return FALSE;
    wm().post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return wm().send(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exit_code) {
    wm().post_quit(exit_code);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) { // a timer with its own procedure calls it instead
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, static_cast<UINT>(msg->wParam),
                                                 GetTickCount());
        return 0;
    }
    return msg->hwnd ? SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = wm().get(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        win::paint_non_client(hwnd); // the caption shows the new title
        if (!(w->style & WS_CHILD))
            if (win::DisplayBackend* screen = win::display_backend()) screen->retitled(hwnd);
        return TRUE;
    case WM_GETTEXT:
        copy_text(w->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
        return static_cast<LRESULT>(std::min(w->text.size(), wParam ? static_cast<size_t>(wParam) - 1 : 0));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
        return 0;
    case WM_ERASEBKGND: { // the class's brush over the whole client area
        if (!w->cls->background) return 0;
        RECT all;
        GetClientRect(hwnd, &all);
        FillRect(reinterpret_cast<HDC>(wParam), &all, w->cls->background);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_KEYMENU:
        case SC_MOUSEMENU: win::track_window_menu(hwnd, wParam, lParam); break;
        default: break; // moving and sizing follow the mouse, which the display drives
        }
        return 0;
    case WM_NCHITTEST:
        return win::hit_test(hwnd, POINT{static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                                         static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)))});
    case WM_NCLBUTTONDOWN: return non_client_click(hwnd, wParam, lParam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return system_key(hwnd, message, wParam, lParam);
    case WM_SYSCHAR: // Alt and a letter: the menu with that mnemonic; Alt and space: the system menu
        SendMessage(win::WindowManager::instance().top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU,
                    static_cast<LPARAM>(wParam));
        return 0;
    default: return 0;
    }
}

DWORD GetTickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, TIMERPROC proc) {
    return wm().set_timer(hwnd, id, milliseconds, proc);
}
BOOL KillTimer(HWND hwnd, UINT id) {
    return wm().kill_timer(hwnd, id);
}

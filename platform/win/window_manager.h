// window_manager.h: the one window manager of the process: classes, windows, focus, the message queue
// and timers. The calls of win16.h are thin entries onto it.
#pragma once

#include "win/handles.h"
#include "win/surface.h"

struct HDC__;
using HDC = HDC__*;
#include "win/win16.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace win {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int class_extra = 0;
    int window_extra = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
};

// What a control class (or the layer itself, as for a window's own scroll bars) keeps for one window: an
// edit field's text, a list box's items. Each kind derives from this; see window_state.h.
struct WindowState {
    virtual ~WindowState() = default;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    std::string text;
    HWND parent = nullptr; // for child windows
    HWND owner = nullptr;  // for top-level windows
    std::vector<HWND> children;
    RECT rect{};        // screen coordinates for a top-level window, the parent's client area's for a child
    RECT normal_rect{}; // where a minimised or maximised window goes back to
    LONG_PTR id = 0;    // a child's identifier
    HMENU menu = nullptr;
    HMENU system_menu = nullptr; // made when first asked for
    HFONT font = nullptr;        // set with WM_SETFONT (controls draw in it)
    bool no_activate = false;    // an open menu: showing or clicking it leaves activation alone
    HINSTANCE instance = nullptr;
    std::vector<uint8_t> extra;
    bool destroying = false;
    RECT invalid{};                   // the part of the client area to paint, client coordinates
    bool erase_pending = false;       // its background is to be erased first
    std::unique_ptr<Surface> surface; // a top-level window's pixels, frame and all
    std::vector<std::unique_ptr<WindowState>> states; // at most one of each kind, freed with the window
};

struct Timer {
    HWND hwnd;
    UINT id;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
    TIMERPROC proc;
};

// Draws a top-level window's frame, caption and menu bar on its surface (nonclient.cpp, menus.cpp).
void paint_non_client(HWND hwnd);
void paint_menu_bar(HWND hwnd, HDC dc, const RECT& bar);
// Which part of a window a screen point is on: HTCLIENT, HTMENU, HTCAPTION ... (nonclient.cpp).
int hit_test(HWND hwnd, POINT screen);
// Whether a command's item is greyed (or disabled) in the window's menu (menus.cpp).
bool command_greyed(HWND hwnd, UINT command);

class WindowManager {
  public:
    static WindowManager& instance();

    // Classes.
    bool register_class(const WNDCLASS& wc);
    bool unregister_class(const std::string& name);
    const WindowClass* find_class(const std::string& name) const;

    // Windows.
    Window* get(HWND hwnd) const;
    HWND create(const CREATESTRUCT& cs);
    bool destroy(HWND hwnd);
    RECT client_rect(const Window& w) const;    // in the window's own client coordinates
    POINT client_origin(const Window& w) const; // the client area's top left corner on the screen
    POINT client_offset(const Window& w) const; // where the client area starts inside the window
    HWND set_focus(HWND hwnd);
    HWND focus() const { return focus_; }
    HWND active() const { return active_; }
    HWND set_active(HWND hwnd);
    bool show(HWND hwnd, int command);
    std::vector<HWND> top_level_windows() const;
    HWND top_level_of(HWND hwnd) const; // through the parents (an owner is another window)
    // The deepest visible window at a screen point: the topmost top-level window there, then its children.
    HWND window_at(POINT screen) const;

    // Painting.
    bool visible(HWND hwnd) const;                            // the window and every parent shown
    void invalidate(HWND hwnd, const RECT* rect, bool erase); // rect in client coordinates; null: all
    void validate(HWND hwnd, const RECT* rect);
    // The visible children that overlap a part of the window's client area must paint again.
    void invalidate_children_under(HWND hwnd, const RECT& part);
    // The surface a window draws on, where its client area lies on it, and how much of that is on it.
    Surface* surface_for(HWND hwnd, POINT& client_origin, RECT& client_on_surface);
    void fit_surface(Window& w); // after a top-level window's size changed

    // Messages.
    void post(const MSG& msg);
    void post_next(const MSG& msg); // ahead of everything queued (the character a key just typed)
    LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool get_message(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove, bool wait);
    // Called with each top-level window that has been shown, once the loop has drawn it and is idle.
    void on_window_shown(std::function<void(HWND)> hook) { shown_hook_ = std::move(hook); }
    void post_quit(int code);

    // Timers.
    UINT set_timer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc);
    bool kill_timer(HWND hwnd, UINT id);

  private:
    WindowManager() = default;
    bool take_queued(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove);
    bool take_timer(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove);
    bool take_paint(MSG& msg, HWND hwnd, UINT first, UINT last);
    void forget(HWND hwnd);
    int non_client_top(const Window& w) const;
    int frame_width(const Window& w) const;
    void raise(HWND hwnd);
    bool report_shown_windows();

    std::unordered_map<std::string, std::unique_ptr<WindowClass>> classes_; // by upper-cased name
    HandleTable<std::unique_ptr<Window>> windows_{HandleKind::Window};
    std::vector<HWND> creation_order_;
    std::vector<HWND> stack_; // top-level windows, bottom first
    std::vector<HWND> shown_pending_;
    std::function<void(HWND)> shown_hook_;
    HWND focus_ = nullptr;
    HWND active_ = nullptr;
    std::deque<MSG> queue_;
    std::vector<Timer> timers_;
    bool quit_posted_ = false;
    int quit_code_ = 0;
    int next_default_x_ = 40;
};

} // namespace win

// window_manager.cpp: classes, windows and their tree, focus and activation, showing, the queue, timers.
#include "win/window_manager.h"
#include "win/names.h"

#include "win/display_backend.h"
#include "win/input.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace win {

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kCaption = 20;
constexpr int kMenuBar = 19;
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 4;

bool in_range(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

} // namespace

WindowManager& WindowManager::instance() {
    static WindowManager manager;
    return manager;
}

bool WindowManager::register_class(const WNDCLASS& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc) return false;
    std::string key = win::name_key(wc.lpszClassName);
    if (classes_.count(key)) return false; // registered once only
    auto c = std::make_unique<WindowClass>();
    c->name = wc.lpszClassName;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->class_extra = wc.cbClsExtra;
    c->window_extra = std::max(0, wc.cbWndExtra);
    c->icon = wc.hIcon;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    c->menu_name = wc.lpszMenuName ? wc.lpszMenuName : "";
    classes_.emplace(key, std::move(c));
    return true;
}

bool WindowManager::unregister_class(const std::string& name) {
    std::string key = win::name_key(name);
    auto it = classes_.find(key);
    if (it == classes_.end()) return false;
    for (const auto& [h, w] : windows_)
        if (w->cls == it->second.get()) return false; // still in use
    classes_.erase(it);
    return true;
}

const WindowClass* WindowManager::find_class(const std::string& name) const {
    auto it = classes_.find(win::name_key(name));
    return it == classes_.end() ? nullptr : it->second.get();
}

Window* WindowManager::get(HWND hwnd) const {
    const std::unique_ptr<Window>* found = windows_.find(hwnd);
    return found ? found->get() : nullptr;
}

int WindowManager::frame_width(const Window& w) const {
    if (w.style & WS_THICKFRAME) return kThickFrame;
    if ((w.style & WS_DLGFRAME) && (w.style & WS_CAPTION) != WS_CAPTION) return kDialogFrame;
    if (w.style & WS_BORDER) return 1;
    return 0;
}

int WindowManager::non_client_top(const Window& w) const {
    int top = frame_width(w);
    if ((w.style & WS_CAPTION) == WS_CAPTION) top += kCaption;
    if (w.menu && !(w.style & WS_CHILD)) top += kMenuBar;
    return top;
}

RECT WindowManager::client_rect(const Window& w) const {
    int frame = frame_width(w);
    int width = w.rect.right - w.rect.left - 2 * frame;
    int height = w.rect.bottom - w.rect.top - non_client_top(w) - frame;
    return RECT{0, 0, std::max(0, width), std::max(0, height)};
}

POINT WindowManager::client_offset(const Window& w) const {
    return POINT{frame_width(w), non_client_top(w)};
}

POINT WindowManager::client_origin(const Window& w) const {
    POINT p{w.rect.left + frame_width(w), w.rect.top + non_client_top(w)};
    if (Window* parent = get(w.parent)) {
        POINT o = client_origin(*parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

HWND WindowManager::create(const CREATESTRUCT& cs) {
    const WindowClass* cls = find_class(cs.lpszClass ? cs.lpszClass : "");
    if (!cls) return nullptr;
    DWORD style = static_cast<DWORD>(cs.style);
    Window* parent = get(cs.hwndParent);
    if ((style & WS_CHILD) && !parent) return nullptr;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->instance = cs.hInstance;
    w->extra.assign(static_cast<size_t>(cls->window_extra), 0);
    if (style & WS_CHILD) {
        w->parent = cs.hwndParent;
        w->id = reinterpret_cast<LONG_PTR>(cs.hMenu);
    } else {
        w->owner = parent ? cs.hwndParent : nullptr;
        w->menu = cs.hMenu;
        if (!w->menu && !cls->menu_name.empty()) w->menu = LoadMenu(cs.hInstance, cls->menu_name.c_str());
    }
    int x = cs.x, y = cs.y, width = cs.cx, height = cs.cy;
    if (x == CW_USEDEFAULT) { // staggered, as the old desktop placed new windows
        x = y = next_default_x_;
        next_default_x_ = next_default_x_ >= 200 ? 40 : next_default_x_ + 24;
    }
    if (width == CW_USEDEFAULT) width = 480, height = 360;
    w->rect = RECT{x, y, x + width, y + height};
    w->normal_rect = w->rect;
    Window* made = w.get();
    HWND hwnd = reinterpret_cast<HWND>(windows_.add(std::move(w)));
    made->handle = hwnd;
    creation_order_.push_back(hwnd);
    if (parent && (style & WS_CHILD)) parent->children.push_back(hwnd);

    CREATESTRUCT copy = cs;
    if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&copy))) {
        destroy(hwnd);
        return nullptr;
    }
    if (send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy)) == -1) {
        destroy(hwnd);
        return nullptr;
    }
    if (!get(hwnd)) return nullptr; // destroyed by its own creation
    fit_surface(*get(hwnd));
    RECT client = client_rect(*get(hwnd));
    send(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    send(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (style & WS_VISIBLE) show(hwnd, SW_SHOW);
    return hwnd;
}

// Owned windows go first, then the window itself with its children; every one gets WM_DESTROY, then
// (children before parents) WM_NCDESTROY.
bool WindowManager::destroy(HWND hwnd) {
    Window* w = get(hwnd);
    if (!w || w->destroying) return false;
    w->destroying = true;
    std::vector<HWND> owned;
    for (HWND h : creation_order_)
        if (Window* o = get(h); o && o->owner == hwnd) owned.push_back(h);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) destroy(*it);
    if (w->style & WS_VISIBLE) show(hwnd, SW_HIDE);
    if (focus_ == hwnd) focus_ = nullptr;
    send(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children = get(hwnd)->children;
    for (HWND child : children) destroy(child);
    send(hwnd, WM_NCDESTROY, 0, 0);
    forget(hwnd);
    return true;
}

void WindowManager::forget(HWND hwnd) {
    Window* w = get(hwnd);
    if (!w) return;
    if (Window* parent = get(w->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        timers_.end());
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 queue_.end());
    if (focus_ == hwnd) focus_ = nullptr;
    if (active_ == hwnd) active_ = nullptr;
    creation_order_.erase(std::remove(creation_order_.begin(), creation_order_.end(), hwnd),
                          creation_order_.end());
    stack_.erase(std::remove(stack_.begin(), stack_.end(), hwnd), stack_.end());
    if (!(w->style & WS_CHILD))
        if (DisplayBackend* screen = display_backend()) screen->destroyed(hwnd);
    shown_pending_.erase(std::remove(shown_pending_.begin(), shown_pending_.end(), hwnd),
                         shown_pending_.end());
    if (w->system_menu) DestroyMenu(w->system_menu);
    windows_.erase(hwnd);
}

HWND WindowManager::set_focus(HWND hwnd) {
    if (hwnd && !get(hwnd)) return nullptr;
    HWND old = focus_;
    if (old == hwnd) return old;
    if (old && get(old)) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    focus_ = hwnd;
    if (hwnd) send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WindowManager::set_active(HWND hwnd) {
    Window* w = get(hwnd);
    if (hwnd && (!w || (w->style & WS_CHILD))) return nullptr;
    HWND old = active_;
    if (old == hwnd) return old;
    active_ = hwnd;
    if (old && get(old)) {
        send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
        paint_non_client(old); // its caption greys
    }
    if (hwnd) {
        raise(hwnd);
        send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        paint_non_client(hwnd);
    }
    return old;
}

bool WindowManager::show(HWND hwnd, int command) {
    Window* w = get(hwnd);
    if (!w) return false;
    bool was_visible = (w->style & WS_VISIBLE) != 0;
    switch (command) {
    case SW_HIDE:
        if (was_visible) {
            send(hwnd, WM_SHOWWINDOW, FALSE, 0);
            w = get(hwnd);
            if (!w) return was_visible;
            w->style &= ~WS_VISIBLE;
            // What the child covered shows the parent again (and any sibling under it).
            if ((w->style & WS_CHILD) && get(w->parent)) invalidate(w->parent, &w->rect, true);
            if (active_ == hwnd) set_active(nullptr);
            if (!(w->style & WS_CHILD))
                if (DisplayBackend* screen = display_backend()) screen->hidden(hwnd);
        }
        return was_visible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        if (!(w->style & WS_MINIMIZE)) {
            if (!(w->style & WS_MAXIMIZE)) w->normal_rect = w->rect;
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        }
        break;
    case SW_SHOWMAXIMIZED:
        if (!(w->style & WS_MAXIMIZE)) {
            if (!(w->style & WS_MINIMIZE)) w->normal_rect = w->rect;
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            w->rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            w->rect = w->normal_rect;
        }
        break;
    default: break;
    }
    if (!was_visible) {
        send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = get(hwnd))) return was_visible;
        w->style |= WS_VISIBLE;
        if (!(w->style & WS_CHILD) && shown_hook_) shown_pending_.push_back(hwnd);
    }
    if (!(w->style & WS_CHILD)) {
        raise(hwnd);
        if (DisplayBackend* screen = display_backend()) {
            if (w->style & WS_MINIMIZE)
                screen->hidden(hwnd);
            else
                screen->shown(hwnd);
        }
    }
    fit_surface(*w);
    invalidate(hwnd, nullptr, true);
    paint_non_client(hwnd);
    RECT client = client_rect(*w);
    WPARAM kind = (w->style & WS_MINIMIZE)   ? 1
                  : (w->style & WS_MAXIMIZE) ? 2
                                             : 0; // SIZE_MINIMIZED, _MAXIMIZED
    send(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    if (!(w = get(hwnd))) return was_visible;
    if (!(w->style & WS_CHILD) && !w->no_activate && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED)
        set_active(hwnd);
    return was_visible;
}

bool WindowManager::visible(HWND hwnd) const {
    const Window* w = get(hwnd);
    for (; w; w = get(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return get(hwnd) != nullptr;
}

// A top-level window's surface holds its whole rectangle; it is made or resized as the window is.
void WindowManager::fit_surface(Window& w) {
    if (w.style & WS_CHILD) return;
    int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    if (!w.surface) w.surface = std::make_unique<Surface>();
    if (w.surface->width != width || w.surface->height != height) w.surface->resize(width, height);
}

void WindowManager::invalidate(HWND hwnd, const RECT* rect, bool erase) {
    Window* w = get(hwnd);
    if (!w) return;
    RECT all = client_rect(*w);
    w->invalid = unite(w->invalid, intersect(rect ? *rect : all, all));
    w->erase_pending = w->erase_pending || erase;
    if (!rect) // children lie inside: they repaint too
        for (HWND child : w->children) invalidate(child, nullptr, erase);
}

void WindowManager::invalidate_children_under(HWND hwnd, const RECT& part) {
    Window* w = get(hwnd);
    if (!w || empty(part)) return;
    for (HWND child : w->children) {
        Window* c = get(child);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        RECT overlap = intersect(part, c->rect); // both in the parent's client coordinates
        if (empty(overlap)) continue;
        const POINT offset = client_offset(*c);
        RECT in_child{overlap.left - c->rect.left - offset.x, overlap.top - c->rect.top - offset.y,
                      overlap.right - c->rect.left - offset.x, overlap.bottom - c->rect.top - offset.y};
        invalidate(child, &in_child, true);
        if (offset.x > 0) invalidate(child, nullptr, true); // its border is drawn with its client area
    }
}

void WindowManager::validate(HWND hwnd, const RECT* rect) {
    Window* w = get(hwnd);
    if (!w) return;
    if (!rect || (rect->left <= w->invalid.left && rect->top <= w->invalid.top &&
                  rect->right >= w->invalid.right && rect->bottom >= w->invalid.bottom)) {
        w->invalid = RECT{0, 0, 0, 0};
        w->erase_pending = false;
    }
}

Surface* WindowManager::surface_for(HWND hwnd, POINT& origin, RECT& client_on_surface) {
    Window* w = get(hwnd);
    if (!w) return nullptr;
    Window* top = w;
    while (Window* p = get(top->parent)) top = p;
    fit_surface(*top);
    POINT screen = client_origin(*w);
    origin = POINT{screen.x - top->rect.left, screen.y - top->rect.top};
    RECT client = client_rect(*w);
    client_on_surface = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    // A child shows only inside its parents' client areas.
    for (Window* p = get(w->parent); p; p = get(p->parent)) {
        POINT ps = client_origin(*p);
        RECT pc = client_rect(*p);
        RECT on = {ps.x - top->rect.left, ps.y - top->rect.top, ps.x - top->rect.left + pc.right,
                   ps.y - top->rect.top + pc.bottom};
        client_on_surface = intersect(client_on_surface, on);
    }
    client_on_surface = intersect(client_on_surface, RECT{0, 0, top->surface->width, top->surface->height});
    return top->surface.get();
}

bool WindowManager::take_paint(MSG& msg, HWND hwnd, UINT first, UINT last) {
    if (!in_range(WM_PAINT, first, last)) return false;
    for (HWND h : creation_order_) {
        Window* w = get(h);
        if (!w || empty(w->invalid) || !visible(h) || (hwnd && h != hwnd)) continue;
        msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
    }
    return false;
}

void WindowManager::raise(HWND hwnd) {
    stack_.erase(std::remove(stack_.begin(), stack_.end(), hwnd), stack_.end());
    stack_.push_back(hwnd);
    // Open menus stay above every other window.
    std::stable_partition(stack_.begin(), stack_.end(), [&](HWND h) { return !get(h)->no_activate; });
}

HWND WindowManager::window_at(POINT screen) const {
    HWND found = nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend() && !found; ++it) {
        const Window* w = get(*it);
        if (w && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) && contains(w->rect, screen))
            found = *it;
    }
    // Then down through the children whose client areas hold it; the last made lies on top.
    for (bool deeper = found != nullptr; deeper;) {
        deeper = false;
        const Window* w = get(found);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            const Window* c = get(*it);
            if (!c || !(c->style & WS_VISIBLE)) continue;
            POINT origin = client_origin(*c);
            RECT client = client_rect(*c);
            RECT whole{origin.x - frame_width(*c), origin.y - non_client_top(*c),
                       origin.x + client.right + frame_width(*c), origin.y + client.bottom + frame_width(*c)};
            if (contains(whole, screen)) {
                found = *it;
                deeper = true;
                break;
            }
        }
    }
    return found;
}

HWND WindowManager::top_level_of(HWND hwnd) const {
    for (const Window* w = get(hwnd); w && w->parent; w = get(hwnd)) hwnd = w->parent;
    return hwnd;
}

std::vector<HWND> WindowManager::top_level_windows() const {
    std::vector<HWND> out;
    for (HWND h : creation_order_)
        if (Window* w = get(h); w && !(w->style & WS_CHILD)) out.push_back(h);
    return out;
}

// ---- messages

void WindowManager::post(const MSG& msg) {
    queue_.push_back(msg);
}

void WindowManager::post_next(const MSG& msg) {
    queue_.push_front(msg);
}

LRESULT WindowManager::send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = get(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

void WindowManager::post_quit(int code) {
    quit_posted_ = true;
    quit_code_ = code;
}

bool WindowManager::take_queued(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove) {
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->hwnd == focus_at_retrieval()) { // typed: for the focus as it is now
            HWND to = focus_ ? focus_ : active_;
            if (!to) { // nobody to hear it; the keyboard's state still follows it
                note_key_taken(*it);
                it = queue_.erase(it);
                continue;
            }
            it->hwnd = to;
        }
        if ((hwnd && it->hwnd != hwnd) || !in_range(it->message, first, last)) {
            ++it;
            continue;
        }
        msg = *it;
        if (remove) {
            queue_.erase(it);
            note_key_taken(msg);
        }
        return true;
    }
    return false;
}

bool WindowManager::take_timer(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove) {
    if (!in_range(WM_TIMER, first, last)) return false;
    auto now = std::chrono::steady_clock::now();
    for (Timer& t : timers_) {
        if (t.due > now || (hwnd && t.hwnd != hwnd)) continue;
        msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
        if (remove) t.due = now + t.interval; // one WM_TIMER however late the loop comes
        return true;
    }
    return false;
}

bool WindowManager::get_message(MSG& msg, HWND hwnd, UINT first, UINT last, bool remove, bool wait) {
    DisplayBackend* screen = display_backend();
    bool polled = false;
    for (;;) {
        if (screen) { // a busy program still shows what it draws, a few dozen times a second
            static auto last_shown = std::chrono::steady_clock::now();
            auto now = std::chrono::steady_clock::now();
            if (now - last_shown > std::chrono::milliseconds(30)) {
                screen->present();
                last_shown = now;
            }
        }
        if (take_queued(msg, hwnd, first, last, remove)) return true;
        if (quit_posted_) {
            msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, GetTickCount(), {0, 0}};
            if (remove) quit_posted_ = false;
            return true;
        }
        if (take_paint(msg, hwnd, first, last)) return true; // painting stays asked for until validated
        if (take_timer(msg, hwnd, first, last, remove)) return true;
        if (report_shown_windows()) continue; // the hook may have posted something
        if (!wait && screen && !polled) {     // input that has come meanwhile, without waiting for more
            polled = true;
            screen->present();
            screen->wait(std::chrono::steady_clock::now());
            continue;
        }
        if (!wait) return false;
        // Nothing to do until the next timer is due (or, without timers, a while), or input comes.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        for (const Timer& t : timers_) until = std::min(until, t.due);
        if (screen) {
            screen->present();
            screen->wait(until);
        } else {
            std::this_thread::sleep_until(until);
        }
    }
}

// Windows shown since the loop was last idle are drawn by now: tell whoever asked.
bool WindowManager::report_shown_windows() {
    if (shown_pending_.empty() || !shown_hook_) return false;
    std::vector<HWND> shown;
    shown.swap(shown_pending_);
    for (HWND h : shown) {
        std::function<void(HWND)> hook = shown_hook_; // the hook may replace itself
        if (hook && visible(h)) hook(h);
    }
    return true;
}

UINT WindowManager::set_timer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc) {
    if (hwnd && !get(hwnd)) return 0;
    if (!hwnd) { // a timer without a window gets an identifier of its own
        id = 1;
        for (const Timer& t : timers_)
            if (!t.hwnd) id = std::max(id, t.id + 1);
    }
    auto interval = std::chrono::milliseconds(std::max<UINT>(ms, 1));
    for (Timer& t : timers_) {
        if (t.hwnd == hwnd && t.id == id) { // setting it again restarts it
            t.interval = interval;
            t.due = std::chrono::steady_clock::now() + interval;
            t.proc = proc;
            return id;
        }
    }
    timers_.push_back(Timer{hwnd, id, interval, std::chrono::steady_clock::now() + interval, proc});
    return id;
}

bool WindowManager::kill_timer(HWND hwnd, UINT id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    // A WM_TIMER already handed out stays; none comes after this.
    return true;
}

} // namespace win

// display_x11.cpp: the X11 display. Each top-level window is a window of the desktop at the position
// asked for; the desktop's window manager draws its frame and caption (with the close, minimise and
// restore it offers), so the X window shows the part of our surface below our own caption: menu bar and
// client area. Open menus and other windows without a caption are shown whole, undecorated. Surfaces
// are put on the screen when drawn on; keys, buttons and moves come back as the old messages.
//
// While the video card's overlay is on, a window under its display window is put with the card's picture
// composed into its key-coloured pixels (into the image before it is put, so nothing flickers), and put
// again whenever the card has acquired a new frame or the overlay changed: the display polls the card's
// frame count while video runs.
//
// On a dense screen each of our pixels is shown as a square of 2 x 2 (or 3 x 3) screen pixels: the scale
// comes from the X server's resolution (Xft.dpi, else the screen's size in millimetres) or PARVELA_SCALE.
// Only this display knows it: positions and sizes are multiplied on the way out, surfaces enlarged
// nearest-neighbour as they are put (after the card's picture is composed in), and the mouse, the desktop's
// moves and sizes divided on the way in. Everything behind it keeps working in its own pixels.
//
// Keys are read through an X input method, as the desktop's own programs read them: dead keys, compose
// sequences and every layout give their letters, which reach the program in its code page (1252). A change
// of layout while the program runs (setxkbmap, another keyboard) is followed.
#include "win/display_backend.h"

#include "win/clipboard_x11.h"
#include "win/codepage.h"
#include "win/display.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/scale.h"
#include "win/window_manager.h"

#include "machine/card/card.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>

namespace win {

namespace {

struct Shown {
    ::Window xwin = 0;
    POINT offset{}; // where the X window's top left lies inside our window
    int width = 0, height = 0;
    bool overlaid = false; // last put with the card's picture composed in
    POINT put_at{};        // where the window stood on the screen when it was last put
    POINT uneven{};        // a size the desktop gave that is no whole number of our pixels, once evened
};

// What the card's overlay shows: a window under it is put again when any of this changes. The
// registers are the overlay's own (control, display window, video offset, zoom).
constexpr uint8_t kFirstOverlayRegister = 0x40, kOverlayRegisters = 14;
struct OverlayLook {
    machine::card::ScreenRect area; // empty while the overlay is off
    uint64_t frames = 0;
    std::array<uint8_t, kOverlayRegisters> registers{};
    bool operator==(const OverlayLook& o) const {
        return area.left == o.area.left && area.top == o.area.top && area.right == o.area.right &&
               area.bottom == o.area.bottom && frames == o.frames && registers == o.registers;
    }
};

OverlayLook overlay_look() {
    OverlayLook look;
    if (!machine::card::overlay_active()) return look;
    look.area = machine::card::overlay_area();
    look.frames = machine::card::frame_count();
    for (uint8_t i = 0; i < kOverlayRegisters; ++i)
        look.registers[i] = machine::card::register_value(static_cast<uint8_t>(kFirstOverlayRegister + i));
    return look;
}

// A screen rectangle as a rectangle of the window standing at `at`.
RECT window_part(const machine::card::ScreenRect& r, POINT at) {
    if (r.empty()) return RECT{0, 0, 0, 0};
    return RECT{r.left - at.x, r.top - at.y, r.right - at.x, r.bottom - at.y};
}

// While video runs the card is asked this often whether it has a new frame (twice in each of its
// frames, so that none is missed).
constexpr auto kVideoPoll = std::chrono::milliseconds(20);

// The old virtual key of an unshifted key symbol; 0 for keys the old keyboard did not have.
UINT virtual_key_of(KeySym k) {
    if (k >= XK_a && k <= XK_z) return static_cast<UINT>('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return static_cast<UINT>(k);
    if (k >= XK_0 && k <= XK_9) return static_cast<UINT>(k);
    if (k >= XK_F1 && k <= XK_F12) return static_cast<UINT>(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (k - XK_KP_0));
    switch (k) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_KP_Decimal:
    case XK_KP_Separator: return VK_DECIMAL; // the number pad's comma on layouts that have one
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    default: return 0;
    }
}

// The character of a key symbol, for a display without an input method: Latin-1's symbols are their
// characters, Unicode's carry theirs, and a few more of the code page's letters have symbols of their
// own. 0 for symbols that type nothing (or that this short list does not know).
uint32_t unicode_of_keysym(KeySym k) {
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return static_cast<uint32_t>(k);
    if ((k & 0xFF000000) == 0x01000000) return static_cast<uint32_t>(k & 0x00FFFFFF);
    switch (k) {
    case XK_EuroSign: return 0x20AC;
    case XK_Scaron: return 0x0160;
    case XK_scaron: return 0x0161;
    case XK_Zcaron: return 0x017D;
    case XK_zcaron: return 0x017E;
    case XK_OE: return 0x0152;
    case XK_oe: return 0x0153;
    case XK_Ydiaeresis: return 0x0178;
    default: return 0;
    }
}

// Opens the input method. The program's character type follows the environment (LANG, LC_ALL ...); the
// input method is opened in that locale when it is a UTF-8 one Xlib knows, else in C.UTF-8, so that the
// letters composed and the text given are the same whatever the locale (a "C" or Latin-1 locale would
// lose them). The IM keeps the locale it was opened in. Null when none can be opened: then keys type
// their symbols' characters, without dead keys.
XIM open_input_method(Display* dpy) {
    std::setlocale(LC_CTYPE, "");
    const std::string users = std::setlocale(LC_CTYPE, nullptr);
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 && XSupportsLocale();
    if (!utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
    XIM im = nullptr;
    if (XSupportsLocale()) {
        XSetLocaleModifiers(""); // XMODIFIERS: the desktop's input method server, if it names one
        im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        if (!im && XSetLocaleModifiers("@im=none"))
            im = XOpenIM(dpy, nullptr, nullptr, nullptr); // Xlib's own
    }
    if (!utf8) std::setlocale(LC_CTYPE, users.c_str());
    if (!im) std::fprintf(stderr, "parvela: no X input method; dead keys and compose will not work\n");
    return im;
}

// The input style we ask for: the input method shows whatever it shows (a preedit, a status) where it
// likes, or nothing at all.
XIMStyle chosen_style(XIM im) {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) || !styles) return 0;
    XIMStyle chosen = 0;
    for (const XIMStyle wanted :
         {XIMStyle{XIMPreeditNothing | XIMStatusNothing}, XIMStyle{XIMPreeditNone | XIMStatusNone}})
        for (unsigned short i = 0; i < styles->count_styles && !chosen; ++i)
            if (styles->supported_styles[i] == wanted) chosen = wanted;
    XFree(styles);
    return chosen;
}

// The scale for this X server: PARVELA_SCALE when it says one, else from the Xft.dpi resource the desktop
// sets, else from the screen's physical size (which many servers report at 96 dpi whatever the screen).
int chosen_scale(Display* dpy, int screen) {
    std::string why;
    if (const std::optional<int> asked = scale_from_environment(why)) return *asked;
    if (!why.empty()) std::fprintf(stderr, "parvela: %s; the screen's resolution decides\n", why.c_str());
    if (const char* resources = XResourceManagerString(dpy))
        if (const std::optional<double> dpi = xft_dpi(resources)) return scale_for_dpi(*dpi);
    constexpr double kMillimetresPerInch = 25.4;
    const int millimetres = DisplayWidthMM(dpy, screen);
    if (millimetres <= 0) return kMinScale;
    // The size is given in whole millimetres, so the resolution worked out from it is off by a little:
    // a screen of 192 dpi 2048 pixels wide says 271 mm, which is 191.95 dpi.
    return scale_for_dpi(std::round(DisplayWidth(dpy, screen) * kMillimetresPerInch / millimetres));
}

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | FocusChangeMask |
                            PropertyChangeMask;

// The core event state's layout group (bits 13 and 14).
constexpr unsigned kGroupBits = 0x6000;
constexpr unsigned kGroupShift = 13;

class X11Display final : public DisplayBackend {
  public:
    explicit X11Display(Display* dpy) : dpy_(dpy), clipboard_(dpy) {
        set_clipboard_bridge(&clipboard_);
        screen_ = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, screen_);
        wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        wm_state_ = XInternAtom(dpy_, "WM_STATE", False);
        net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        motif_hints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
        net_wm_icon_ = XInternAtom(dpy_, "_NET_WM_ICON", False);
        desktop_decorates_ = desktop_has_window_manager();
        scale_ = chosen_scale(dpy_, screen_);
        arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);
        watch_ = XCreateFontCursor(dpy_, XC_watch);
        num_lock_ = XkbKeysymToModifiers(dpy_, XK_Num_Lock);
        im_ = open_input_method(dpy_);
        if (im_) {
            style_ = chosen_style(im_);
            XIMCallback gone{reinterpret_cast<XPointer>(this), &X11Display::input_method_gone};
            XSetIMValues(im_, XNDestroyCallback, &gone, nullptr);
        }
    }

    void shown(HWND hwnd) override {
        Window* w = WindowManager::instance().get(hwnd);
        if (!w || !w->surface) return;
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) it = windows_.emplace(hwnd, create(*w)).first;
        place(*w, it->second);
        XMapRaised(dpy_, it->second.xwin);
        w->surface->dirty = true;
        XFlush(dpy_);
    }

    void hidden(HWND hwnd) override {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        Window* w = WindowManager::instance().get(hwnd);
        if (w && (w->style & WS_MINIMIZE))
            XIconifyWindow(dpy_, it->second.xwin, screen_);
        else
            XUnmapWindow(dpy_, it->second.xwin);
        XFlush(dpy_);
    }

    void moved(HWND hwnd) override {
        auto it = windows_.find(hwnd);
        Window* w = WindowManager::instance().get(hwnd);
        if (it == windows_.end() || !w) return;
        place(*w, it->second);
        XMoveResizeWindow(dpy_, it->second.xwin, up(w->rect.left + it->second.offset.x),
                          up(w->rect.top + it->second.offset.y), up_size(it->second.width),
                          up_size(it->second.height));
        set_size_hints(*w, it->second);
        XFlush(dpy_);
    }

    void retitled(HWND hwnd) override {
        auto it = windows_.find(hwnd);
        Window* w = WindowManager::instance().get(hwnd);
        if (it != windows_.end() && w) set_title(it->second.xwin, w->text);
    }

    void destroyed(HWND hwnd) override {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        if (auto ic = ics_.find(it->second.xwin); ic != ics_.end()) {
            XDestroyIC(ic->second);
            ics_.erase(ic);
        }
        by_xwin_.erase(it->second.xwin);
        XDestroyWindow(dpy_, it->second.xwin);
        windows_.erase(it);
        XFlush(dpy_);
    }

    void cursor_changed() override {
        const Cursor c = current_cursor() == IDC_WAIT ? watch_ : arrow_;
        for (const auto& [hwnd, s] : windows_) XDefineCursor(dpy_, s.xwin, c);
        XFlush(dpy_);
    }

    void present() override {
        WindowManager& wm = WindowManager::instance();
        const OverlayLook look = overlay_look();
        const bool overlay_changed = !(look == shown_look_);
        bool any = false;
        for (auto& [hwnd, s] : windows_) {
            Window* w = wm.get(hwnd);
            if (!w || !w->surface || !(w->style & WS_VISIBLE)) continue;
            const POINT at{w->rect.left, w->rect.top};
            const RECT whole{0, 0, w->surface->width, w->surface->height};
            const bool under = !empty(intersect(whole, window_part(look.area, at)));
            const bool moved = at.x != s.put_at.x || at.y != s.put_at.y;
            RECT part = whole;
            if (!w->surface->dirty) {
                // Only the card's picture changed: the window shows it, or showed it when last put.
                if (!(under || s.overlaid) || !(overlay_changed || moved)) continue;
                if (!moved)
                    part = intersect(whole,
                                     unite(window_part(look.area, at), window_part(shown_look_.area, at)));
            }
            put(*w->surface, s, part, under, at);
            s.overlaid = under;
            s.put_at = at;
            w->surface->dirty = false;
            any = true;
        }
        shown_look_ = look;
        if (any) XFlush(dpy_);
    }

    void bell() override {
        XBell(dpy_, 0);
        XFlush(dpy_);
    }

    void wait(std::chrono::steady_clock::time_point until) override {
        if (machine::card::overlay_active() && machine::card::acquiring()) // the picture moves on
            until = std::min(until, std::chrono::steady_clock::now() + kVideoPoll);
        XFlush(dpy_);
        if (!XPending(dpy_)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        }
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (XFilterEvent(&e, None)) continue; // the input method's: a dead key waiting for its letter
            handle(e);
        }
    }

  private:
    Shown create(const Window& w) {
        Shown s;
        place(w, s);
        XSetWindowAttributes a{};
        a.event_mask = kEventMask;
        a.override_redirect = w.no_activate ? True : False; // open menus: placed exactly, never decorated
        a.background_pixel = WhitePixel(dpy_, screen_);
        s.xwin = XCreateWindow(dpy_, root_, up(w.rect.left + s.offset.x), up(w.rect.top + s.offset.y),
                               up_size(s.width), up_size(s.height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask | CWOverrideRedirect | CWBackPixel, &a);
        XSetWMProtocols(dpy_, s.xwin, &wm_delete_, 1);
        XClassHint class_hint{const_cast<char*>("pvwin"), const_cast<char*>("Parvela")};
        XSetClassHint(dpy_, s.xwin, &class_hint);
        set_title(s.xwin, w.text);
        set_size_hints(w, s);
        if ((w.style & WS_CAPTION) != WS_CAPTION && !w.no_activate) { // no caption: no decoration
            long hints[5] = {2, 0, 0, 0, 0};                          // MWM_HINTS_DECORATIONS, none
            XChangeProperty(dpy_, s.xwin, motif_hints_, motif_hints_, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(hints), 5);
        }
        set_icon(s.xwin, w.cls->icon);
        if (auto owner = windows_.find(w.owner); owner != windows_.end())
            XSetTransientForHint(dpy_, s.xwin, owner->second.xwin);
        XDefineCursor(dpy_, s.xwin, current_cursor() == IDC_WAIT ? watch_ : arrow_);
        if (!w.no_activate) create_input_context(s.xwin);
        by_xwin_[s.xwin] = w.handle;
        return s;
    }

    // Each window that can have the keyboard reads it through an input context of its own, which may ask
    // for more events than ours.
    void create_input_context(::Window xwin) {
        if (!im_ || !style_) return;
        XIC ic = XCreateIC(im_, XNInputStyle, style_, XNClientWindow, xwin, XNFocusWindow, xwin, nullptr);
        if (!ic) return;
        unsigned long wanted = 0;
        XGetICValues(ic, XNFilterEvents, &wanted, nullptr);
        XSelectInput(dpy_, xwin, kEventMask | static_cast<long>(wanted));
        ics_[xwin] = ic;
    }

    // An input method server that goes away takes its contexts with it: they are neither used nor
    // destroyed after; keys then type their symbols' characters.
    static void input_method_gone(XIM, XPointer self, XPointer) {
        auto* display = reinterpret_cast<X11Display*>(self);
        display->im_ = nullptr;
        display->ics_.clear();
    }

    // Whether a window manager runs (it says so on the root window); without one nobody draws captions,
    // so ours are shown.
    bool desktop_has_window_manager() {
        Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == 0) return false;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(dpy_, root_, check, 0, 1, False, XA_WINDOW, &type, &format,
                                              &count, &after, &data) == Success &&
                           data && count == 1;
        if (data) XFree(data);
        return found;
    }

    // The part of the window the X window shows: below our caption and inside our frame when the
    // desktop decorates it; all of it otherwise.
    void place(const Window& w, Shown& s) {
        const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
        if ((w.style & WS_CAPTION) == WS_CAPTION && desktop_decorates_) {
            const POINT c = WindowManager::instance().client_offset(w);
            const int frame = c.x, caption = GetSystemMetrics(SM_CYCAPTION);
            s.offset = POINT{frame, frame + caption};
            s.width = std::max(1, width - 2 * frame);
            s.height = std::max(1, height - frame - caption - frame);
        } else {
            s.offset = POINT{0, 0};
            s.width = std::max(1, width);
            s.height = std::max(1, height);
        }
    }

    void set_size_hints(const Window& w, const Shown& s) {
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = USPosition | PPosition;
        hints->x = up(w.rect.left + s.offset.x);
        hints->y = up(w.rect.top + s.offset.y);
        if (!(w.style & WS_THICKFRAME)) { // a window the old system menu could not size keeps its size
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = up(s.width);
            hints->min_height = hints->max_height = up(s.height);
        } else if (scale_ > 1) { // sized by the desktop in whole pixels of ours
            hints->flags |= PResizeInc;
            hints->width_inc = hints->height_inc = scale_;
        }
        XSetWMNormalHints(dpy_, s.xwin, hints);
        XFree(hints);
    }

    // The class icon, as the desktop shows it in task lists and title bars: at its own size and, on a
    // dense screen, enlarged as the windows are.
    void set_icon(::Window xwin, HICON icon) {
        constexpr int kIconSize = 32;
        const std::vector<uint32_t> argb = icon_pixels(icon);
        if (argb.empty()) return;
        std::vector<unsigned long> data; // for each size: width, height, then the pixels, each in a long
        const auto add = [&](int scale) {
            const int side = kIconSize * scale;
            std::vector<uint32_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side));
            scale_pixels(argb.data(), kIconSize, kIconSize, kIconSize, scale, pixels.data(), side);
            data.push_back(static_cast<unsigned long>(side));
            data.push_back(static_cast<unsigned long>(side));
            data.insert(data.end(), pixels.begin(), pixels.end());
        };
        add(1);
        if (scale_ > 1) add(scale_);
        XChangeProperty(dpy_, xwin, net_wm_icon_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    }

    void set_title(::Window xwin, const std::string& text) {
        XStoreName(dpy_, xwin, text.c_str());
        const std::string utf8 = utf8_of_ansi(text);
        XChangeProperty(dpy_, xwin, net_wm_name_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    }

    // Puts `part` of the surface (surface coordinates) on the X window; with `overlaid`, the card's
    // picture is composed first into a copy of the pixels, keyed on the window's own pixels where the
    // window stands (`at`), so the screen never shows the key colour in between. At a scale above 1 the
    // part is enlarged into a buffer of its own first.
    void put(Surface& surface, const Shown& s, const RECT& part, bool overlaid, POINT at) {
        const RECT shown =
            intersect(part, RECT{s.offset.x, s.offset.y, s.offset.x + s.width, s.offset.y + s.height});
        if (empty(shown)) return;
        uint32_t* pixels = surface.pixels.data();
        if (overlaid) {
            composed_ = surface.pixels;
            machine::card::compose_overlay(composed_.data(), surface.width, surface.height, surface.width,
                                           at.x, at.y);
            pixels = composed_.data();
        }
        const int width = shown.right - shown.left, height = shown.bottom - shown.top;
        int pitch = surface.width, from_x = shown.left, from_y = shown.top;
        if (scale_ > 1) {
            pitch = width * scale_;
            scaled_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height * scale_));
            scale_pixels(pixels + static_cast<size_t>(shown.top) * static_cast<size_t>(surface.width) +
                             static_cast<size_t>(shown.left),
                         surface.width, width, height, scale_, scaled_.data(), pitch);
            pixels = scaled_.data();
            from_x = from_y = 0;
        }
        const int rows = from_y + height * scale_;
        Visual* visual = DefaultVisual(dpy_, screen_);
        XImage* image =
            XCreateImage(dpy_, visual, static_cast<unsigned>(DefaultDepth(dpy_, screen_)), ZPixmap, 0,
                         reinterpret_cast<char*>(pixels), static_cast<unsigned>(pitch),
                         static_cast<unsigned>(rows), 32, pitch * 4);
        if (!image) return;
        XPutImage(dpy_, s.xwin, DefaultGC(dpy_, screen_), image, from_x, from_y, up(shown.left - s.offset.x),
                  up(shown.top - s.offset.y), up_size(width), up_size(height));
        image->data = nullptr; // the pixels are the surface's (or a copy's)
        XDestroyImage(image);
    }

    // Our pixels to the screen's, and back (rounding down, also left of or above a window).
    int up(int v) const { return v * scale_; }
    unsigned up_size(int v) const { return static_cast<unsigned>(v * scale_); }
    int down(int v) const { return v >= 0 ? v / scale_ : -((-v + scale_ - 1) / scale_); }

    HWND window_of(::Window xwin) const {
        auto it = by_xwin_.find(xwin);
        return it == by_xwin_.end() ? nullptr : it->second;
    }

    // A point of an X window as a point of our screen.
    POINT screen_point(HWND hwnd, int x, int y) {
        Window* w = WindowManager::instance().get(hwnd);
        const Shown& s = windows_.at(hwnd);
        return POINT{w->rect.left + s.offset.x + down(x), w->rect.top + s.offset.y + down(y)};
    }

    // The key's symbol without Shift, Caps Lock, Ctrl, Alt or AltGr, in layout group `group`, with Num Lock
    // as it is: what the old keyboard's virtual key follows.
    KeySym unshifted_symbol(const XKeyEvent& e, unsigned group) {
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        XkbLookupKeySym(dpy_, static_cast<KeyCode>(e.keycode), (e.state & num_lock_) | group << kGroupShift,
                        &consumed, &sym);
        return sym;
    }

    // The text a key press types, in UTF-8: the input method's (which may be a letter composed from the
    // keys before), or without one the key symbol's character.
    std::string typed_text(XKeyEvent& e) {
        if (auto ic = ics_.find(e.window); ic != ics_.end()) {
            std::string text(64, '\0');
            KeySym sym = NoSymbol;
            Status status = 0;
            int n =
                Xutf8LookupString(ic->second, &e, text.data(), static_cast<int>(text.size()), &sym, &status);
            if (status == XBufferOverflow) {
                text.resize(static_cast<size_t>(n));
                n = Xutf8LookupString(ic->second, &e, text.data(), n, &sym, &status);
            }
            if (status != XLookupChars && status != XLookupBoth) return {};
            text.resize(static_cast<size_t>(std::max(0, n)));
            return text;
        }
        KeySym sym = NoSymbol;
        char latin1[8]; // what XLookupString makes of the symbol in the locale is not used
        XLookupString(&e, latin1, sizeof latin1, &sym, nullptr);
        std::string text;
        if (const uint32_t u = unicode_of_keysym(sym)) append_utf8(text, u);
        return text;
    }

    // The key's virtual code: its symbol's in the group it was typed in; when that has none, its letter or
    // digit in another group. A Cyrillic or Greek layout is used beside a Latin one, and the old desktop kept
    // the Latin keys' virtual codes under it, so Ctrl+A and the other shortcuts work whatever group is
    // active. A letter the input method composed comes back with no key (keycode 0) and has none.
    UINT virtual_key(const XKeyEvent& e) {
        if (!e.keycode) return 0;
        const unsigned typed_in = (e.state & kGroupBits) >> kGroupShift;
        if (const UINT vk = virtual_key_of(unshifted_symbol(e, typed_in))) return vk;
        constexpr unsigned kGroups = 4;
        for (unsigned group = 0; group < kGroups; ++group) {
            const UINT vk = virtual_key_of(unshifted_symbol(e, group));
            if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
        }
        return 0;
    }

    void key(XKeyEvent& e, bool down) {
        const UINT vk = virtual_key(e);
        if (down)
            deliver_typed_key(vk, typed_text(e));
        else if (vk)
            deliver_key(vk, false);
    }

    void configured(HWND hwnd, const XConfigureEvent& e) {
        Window* w = WindowManager::instance().get(hwnd);
        auto it = windows_.find(hwnd);
        if (!w || it == windows_.end()) return;
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(dpy_, it->second.xwin, root_, 0, 0, &rx, &ry, &child);
        const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        const int shown_width = std::max(1, down(e.width)), shown_height = std::max(1, down(e.height));
        const int new_width = width + (shown_width - it->second.width),
                  new_height = height + (shown_height - it->second.height);
        const POINT was{w->rect.left, w->rect.top};
        const int left = down(rx) - it->second.offset.x, top = down(ry) - it->second.offset.y;
        w->rect = RECT{left, top, left + new_width, top + new_height};
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
        const bool moved = w->rect.left != was.x || w->rect.top != was.y;
        // A size the desktop chose that is no whole number of our pixels would leave a strip of the
        // background at the right or bottom: the window asks for the whole pixels it shows, once for each
        // such size (a desktop that insists keeps its size).
        const POINT given{e.width, e.height};
        if ((up(shown_width) != e.width || up(shown_height) != e.height) &&
            (it->second.uneven.x != given.x || it->second.uneven.y != given.y)) {
            it->second.uneven = given;
            XResizeWindow(dpy_, it->second.xwin, up_size(shown_width), up_size(shown_height));
        }
        if (new_width != width || new_height != height) { // the desktop resized it
            it->second.width = shown_width;
            it->second.height = shown_height;
            WindowManager::instance().fit_surface(*w);
            WindowManager::instance().invalidate(hwnd, nullptr, true);
            paint_non_client(hwnd);
            RECT client = WindowManager::instance().client_rect(*w);
            SendMessage(hwnd, WM_SIZE, 0,
                        MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        }
        // The desktop moved it: the program hears so, as after MoveWindow (the card's overlay, for one,
        // follows a window only when the program tells the video library).
        if (moved && (w = WindowManager::instance().get(hwnd)) != nullptr)
            SendMessage(hwnd, WM_MOVE, 0,
                        MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
    }

    // The desktop minimised or restored a window: the program hears it as ShowWindow.
    void state_changed(HWND hwnd, ::Window xwin) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, xwin, wm_state_, 0, 2, False, wm_state_, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return;
        const long state = count ? reinterpret_cast<long*>(data)[0] : 0;
        XFree(data);
        if (state == IconicState && !IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOWMINIMIZED);
        if (state == NormalState && IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    }

    void handle(XEvent& e) {
        if (clipboard_.handle(e)) return;
        if (e.type == MappingNotify) { // another layout or keyboard: keys are looked up anew
            XRefreshKeyboardMapping(&e.xmapping);
            num_lock_ = XkbKeysymToModifiers(dpy_, XK_Num_Lock);
            return;
        }
        HWND hwnd = window_of(e.xany.window);
        if (!hwnd || !IsWindow(hwnd)) return;
        switch (e.type) {
        case Expose:
            if (Window* w = WindowManager::instance().get(hwnd); w && w->surface) w->surface->dirty = true;
            break;
        case ConfigureNotify: configured(hwnd, e.xconfigure); break;
        case ClientMessage:
            if (e.xclient.message_type == wm_protocols_ &&
                static_cast<Atom>(e.xclient.data.l[0]) == wm_delete_)
                PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); // the desktop's close is the system Close
            break;
        case KeyPress:
        case KeyRelease: key(e.xkey, e.type == KeyPress); break;
        case ButtonPress:
        case ButtonRelease: {
            const bool down = e.type == ButtonPress;
            UINT message = 0;
            if (e.xbutton.button == Button1) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            if (e.xbutton.button == Button3) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            if (message) deliver_mouse(message, screen_point(hwnd, e.xbutton.x, e.xbutton.y));
            break;
        }
        case MotionNotify: deliver_mouse(WM_MOUSEMOVE, screen_point(hwnd, e.xmotion.x, e.xmotion.y)); break;
        case FocusIn: {
            if (auto ic = ics_.find(e.xany.window); ic != ics_.end()) XSetICFocus(ic->second);
            Window* w = WindowManager::instance().get(hwnd);
            if (w && !w->no_activate && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd)
                SetActiveWindow(hwnd);
            break;
        }
        case FocusOut:
            if (auto ic = ics_.find(e.xany.window); ic != ics_.end()) XUnsetICFocus(ic->second);
            break;
        case PropertyNotify:
            if (e.xproperty.atom == wm_state_) state_changed(hwnd, e.xany.window);
            break;
        default: break;
        }
    }

    Display* dpy_;
    X11Clipboard clipboard_;
    int screen_ = 0;
    ::Window root_ = 0;
    bool desktop_decorates_ = false;
    int scale_ = 1; // screen pixels to each of ours, across and down
    Atom wm_protocols_, wm_delete_, wm_state_, net_wm_name_, utf8_, motif_hints_, net_wm_icon_;
    Cursor arrow_, watch_;
    std::map<HWND, Shown> windows_;
    std::map<::Window, HWND> by_xwin_;
    OverlayLook shown_look_;         // the card's overlay as the windows were last put with it
    std::vector<uint32_t> composed_; // a window's pixels with the card's picture composed in
    std::vector<uint32_t> scaled_;   // the part of a window being put, enlarged to the screen's pixels
    XIM im_ = nullptr;
    XIMStyle style_ = 0;
    std::map<::Window, XIC> ics_; // the input context of each window that can have the keyboard
    unsigned num_lock_ = 0;       // the modifier Num Lock sets
};

} // namespace

DisplayBackend* display_backend() {
    static DisplayBackend* backend = []() -> DisplayBackend* {
        if (chosen_display() != DisplayKind::X11) return nullptr;
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            std::fprintf(stderr, "parvela: no X display could be opened; running without a screen\n");
            return nullptr;
        }
        return new X11Display(dpy); // one for the life of the process
    }();
    return backend;
}

} // namespace win

// list_box.cpp: the "LISTBOX" class: lines of text, kept sorted (without regard to case) when asked, one
// of them selected; the keyboard (arrows, pages, Home, End, a first letter) and the mouse choose, a
// double click opens; a notifying list box tells its parent LBN_SELCHANGE and LBN_DBLCLK. With
// WS_VSCROLL a scroll bar runs down its right side. LB_DIR fills it from a folder with DOS wildcards.
#include "win/controls.h"
#include "win/window_state.h"

#include "dos/dos_find.h"
#include "dos/dos_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace win {

namespace {

constexpr int kBarWidth = 16;
constexpr size_t kMaxItems = 32767;

struct ListState : WindowState {
    std::vector<std::string> items;
    int selected = -1;
    int top = 0; // the first line in view
    bool focused = false;
};

ListState& state(HWND hwnd) {
    return window_state<ListState>(hwnd);
}

int compare_without_case(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int d =
            std::tolower(static_cast<unsigned char>(a[i])) - std::tolower(static_cast<unsigned char>(b[i]));
        if (d) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int line_height(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, font_of(hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(hwnd, dc);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

bool has_bar(HWND hwnd) {
    return (style_of(hwnd) & WS_VSCROLL) != 0;
}

RECT text_area(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (has_bar(hwnd)) r.right = std::max(r.left, r.right - kBarWidth);
    return r;
}

int lines_in_view(HWND hwnd) {
    RECT r = text_area(hwnd);
    return std::max(1, static_cast<int>(r.bottom - r.top) / line_height(hwnd));
}

int last_top(HWND hwnd, const ListState& s) {
    return std::max(0, static_cast<int>(s.items.size()) - lines_in_view(hwnd));
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void scroll_to(HWND hwnd, int top) {
    ListState& s = state(hwnd);
    s.top = std::clamp(top, 0, last_top(hwnd, s));
    redraw(hwnd);
}

void show_selected(HWND hwnd) {
    ListState& s = state(hwnd);
    if (s.selected < 0) return;
    if (s.selected < s.top) s.top = s.selected;
    if (s.selected >= s.top + lines_in_view(hwnd)) s.top = s.selected - lines_in_view(hwnd) + 1;
}

void select(HWND hwnd, int index, bool notify) {
    ListState& s = state(hwnd);
    index = s.items.empty() ? -1 : std::clamp(index, 0, static_cast<int>(s.items.size()) - 1);
    const bool changed = index != s.selected;
    s.selected = index;
    show_selected(hwnd);
    redraw(hwnd);
    if (changed && notify && (style_of(hwnd) & LBS_NOTIFY)) notify_parent(hwnd, LBN_SELCHANGE);
}

void paint_bar(HWND hwnd, HDC dc, const ListState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    RECT bar{r.right - kBarWidth, r.top, r.right, r.bottom};
    fill(dc, bar, RGB(224, 224, 224));
    frame(dc, bar, RGB(0, 0, 0));
    RECT up{bar.left, bar.top, bar.right, bar.top + kBarWidth},
        down{bar.left, bar.bottom - kBarWidth, bar.right, bar.bottom};
    for (const RECT& a : {up, down}) {
        fill(dc, a, kFace);
        frame(dc, a, RGB(0, 0, 0));
    }
    const int track = std::max(0, static_cast<int>(bar.bottom - bar.top) - 3 * kBarWidth);
    const int last = last_top(hwnd, s);
    if (last > 0) {
        const int y = bar.top + kBarWidth + track * s.top / last;
        RECT thumb{bar.left, y, bar.right, y + kBarWidth};
        fill(dc, thumb, kFace);
        frame(dc, thumb, RGB(0, 0, 0));
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const ListState& s = state(hwnd);
    RECT area = text_area(hwnd);
    fill(dc, area, kHighlight);
    SelectObject(dc, font_of(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const int h = line_height(hwnd);
    for (int i = s.top, y = area.top; i < static_cast<int>(s.items.size()) && y < area.bottom; ++i, y += h) {
        RECT line{area.left, y, area.right, y + h};
        const bool chosen = i == s.selected;
        if (chosen) fill(dc, line, kSelection);
        SetTextColor(dc, chosen ? kHighlight : RGB(0, 0, 0));
        const std::string& text = s.items[static_cast<size_t>(i)];
        TextOut(dc, area.left + 2, y, text.c_str(), static_cast<int>(text.size()));
        if (chosen && s.focused) draw_focus_rect(dc, line);
    }
    if (has_bar(hwnd)) paint_bar(hwnd, dc, s);
    EndPaint(hwnd, &ps);
}

int insert(HWND hwnd, int at, const char* text) {
    ListState& s = state(hwnd);
    if (!text) text = "";
    if (s.items.size() >= kMaxItems) return LB_ERRSPACE;
    if (at < 0 || at > static_cast<int>(s.items.size())) at = static_cast<int>(s.items.size());
    s.items.insert(s.items.begin() + at, text);
    if (s.selected >= at) ++s.selected;
    redraw(hwnd);
    return at;
}

int add(HWND hwnd, const char* text) {
    ListState& s = state(hwnd);
    int at = static_cast<int>(s.items.size());
    if (style_of(hwnd) & LBS_SORT) {
        const std::string t = text ? text : "";
        at = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), t,
                                               [](const std::string& a, const std::string& b) {
                                                   return compare_without_case(a, b) < 0;
                                               }) -
                              s.items.begin());
    }
    return insert(hwnd, at, text);
}

// The first line after `after` (wrapping round) that begins with `prefix`, case ignored.
int find_prefix(const ListState& s, int after, const std::string& prefix) {
    const int n = static_cast<int>(s.items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = ((after + k) % n + n) % n;
        const std::string& item = s.items[static_cast<size_t>(i)];
        if (item.size() >= prefix.size() && compare_without_case(item.substr(0, prefix.size()), prefix) == 0)
            return i;
    }
    return LB_ERR;
}

// Files matching a DOS pattern, and with DDL_DIRECTORY the folders as "[name]", with DDL_DRIVES the
// drives as "[-c-]"; DDL_EXCLUSIVE leaves the plain files out.
int fill_from_folder(HWND hwnd, UINT attributes, const char* pattern) {
    const std::string wanted = pattern && *pattern ? pattern : "*.*";
    int last = LB_ERR;
    if (!(attributes & DDL_EXCLUSIVE)) {
        dos::find_t f;
        for (int rc = dos::findfirst(wanted, &f); rc == 0; rc = dos::findnext(&f)) {
            if ((f.attrib & dos::A_RDONLY) && !(attributes & DDL_READONLY)) continue; // asked for separately
            last = add(hwnd, f.name.c_str());
        }
    }
    if (attributes & DDL_DIRECTORY) {
        std::string folder, name;
        dos::split_path(wanted, folder, name);
        std::error_code ec;
        std::filesystem::path where = dos::to_linux(folder.empty() ? "." : folder);
        for (const auto& entry : std::filesystem::directory_iterator(where, ec)) {
            const std::string n = entry.path().filename().string();
            if (entry.is_directory(ec) && n[0] != '.' && dos::wildcard_match(name, n))
                last = add(hwnd, ("[" + n + "]").c_str());
        }
        if (where != "/") last = add(hwnd, "[..]");
    }
    if (attributes & DDL_DRIVES) last = add(hwnd, "[-c-]");
    return last;
}

void key_down(HWND hwnd, WPARAM key) {
    ListState& s = state(hwnd);
    const int page = lines_in_view(hwnd), n = static_cast<int>(s.items.size());
    if (n == 0) return;
    switch (key) {
    case VK_UP: select(hwnd, s.selected - 1, true); break;
    case VK_DOWN: select(hwnd, s.selected + 1, true); break;
    case VK_PRIOR: select(hwnd, s.selected - page + 1, true); break;
    case VK_NEXT: select(hwnd, s.selected + page - 1, true); break;
    case VK_HOME: select(hwnd, 0, true); break;
    case VK_END: select(hwnd, n - 1, true); break;
    default: break;
    }
}

// A click in the scroll bar moves the lines; elsewhere it chooses the line under the pointer.
void click(HWND hwnd, int x, int y, bool twice) {
    ListState& s = state(hwnd);
    RECT area = text_area(hwnd);
    if (has_bar(hwnd) && x >= area.right) {
        RECT r;
        GetClientRect(hwnd, &r);
        if (y < kBarWidth)
            scroll_to(hwnd, s.top - 1);
        else if (y >= r.bottom - kBarWidth)
            scroll_to(hwnd, s.top + 1);
        else
            scroll_to(hwnd, y < (r.bottom / 2) ? s.top - lines_in_view(hwnd) : s.top + lines_in_view(hwnd));
        return;
    }
    const int index = s.top + y / line_height(hwnd);
    if (index >= static_cast<int>(s.items.size())) return;
    select(hwnd, index, true);
    if (twice && (style_of(hwnd) & LBS_NOTIFY)) notify_parent(hwnd, LBN_DBLCLK);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState* s = find_window_state<ListState>(hwnd);
    switch (message) {
    case WM_CREATE: state(hwnd) = ListState{}; return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (s) s->focused = message == WM_SETFOCUS;
        redraw(hwnd);
        if (style_of(hwnd) & LBS_NOTIFY)
            notify_parent(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: key_down(hwnd, wParam); return 0;
    case WM_CHAR:
        if (s && wParam > ' ') {
            int i = find_prefix(*s, s->selected, std::string(1, static_cast<char>(wParam)));
            if (i != LB_ERR) select(hwnd, i, true);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        click(hwnd, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
              static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam))), message == WM_LBUTTONDBLCLK);
        return 0;
    case LB_ADDSTRING: return add(hwnd, reinterpret_cast<const char*>(lParam));
    case LB_INSERTSTRING:
        return insert(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)),
                      reinterpret_cast<const char*>(lParam));
    case LB_DELETESTRING: {
        const int i = static_cast<int>(wParam);
        if (!s || i < 0 || i >= static_cast<int>(s->items.size())) return LB_ERR;
        s->items.erase(s->items.begin() + i);
        if (s->selected == i) s->selected = -1;
        if (s->selected > i) --s->selected;
        s->top = std::min(s->top, last_top(hwnd, *s));
        redraw(hwnd);
        return static_cast<LRESULT>(s->items.size());
    }
    case LB_RESETCONTENT:
        if (s) {
            s->items.clear();
            s->selected = -1;
            s->top = 0;
        }
        redraw(hwnd);
        return 0;
    case LB_SETCURSEL: {
        const int i = static_cast<int>(static_cast<intptr_t>(wParam));
        if (!s || i < -1 || i >= static_cast<int>(s->items.size())) return LB_ERR;
        if (i == -1) {
            s->selected = -1;
            redraw(hwnd);
            return LB_ERR; // "no selection" is reported as the error value
        }
        select(hwnd, i, false);
        return i;
    }
    case LB_GETCURSEL: return s && s->selected >= 0 ? s->selected : LB_ERR;
    case LB_GETTEXT: {
        const int i = static_cast<int>(wParam);
        if (!s || i < 0 || i >= static_cast<int>(s->items.size()) || !lParam) return LB_ERR;
        const std::string& t = s->items[static_cast<size_t>(i)];
        std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
        const int i = static_cast<int>(wParam);
        if (!s || i < 0 || i >= static_cast<int>(s->items.size())) return LB_ERR;
        return static_cast<LRESULT>(s->items[static_cast<size_t>(i)].size());
    }
    case LB_GETCOUNT: return s ? static_cast<LRESULT>(s->items.size()) : 0;
    case LB_FINDSTRING:
    case LB_SELECTSTRING: {
        if (!s || s->items.empty()) return LB_ERR;
        const int i = find_prefix(*s, static_cast<int>(static_cast<intptr_t>(wParam)),
                                  lParam ? reinterpret_cast<const char*>(lParam) : "");
        if (i != LB_ERR && message == LB_SELECTSTRING) select(hwnd, i, false);
        return i;
    }
    case LB_GETTOPINDEX: return s ? s->top : 0;
    case LB_SETTOPINDEX: scroll_to(hwnd, static_cast<int>(wParam)); return 0;
    case LB_DIR:
        return fill_from_folder(hwnd, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

void register_list_box_class() {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ListBoxProc;
    wc.lpszClassName = "LISTBOX";
    RegisterClass(&wc);
}

} // namespace win

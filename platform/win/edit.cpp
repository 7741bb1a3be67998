// edit.cpp: the single-line "EDIT" class: a white field with a caret, a selection made with Shift and
// the arrows, Home and End or the mouse, text that scrolls sideways to keep the caret in sight, a length
// limit, masking for passwords, upper-casing, and cut, copy and paste through the clipboard (Ctrl+X/C/V,
// Shift+Del, Ctrl+Ins, Shift+Ins). The parent hears EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS and EN_MAXTEXT.
#include "win/controls.h"
#include "win/window_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace win {

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 2;

struct EditState : WindowState {
    std::string text;
    size_t caret = 0, anchor = 0; // the selection runs between them
    size_t first_shown = 0;       // the first character in view
    size_t limit = kDefaultLimit;
    char mask = 0; // the password character, or 0
    bool focused = false;
    bool dragging = false;
};

EditState& state(HWND hwnd) {
    return window_state<EditState>(hwnd);
}

size_t sel_start(const EditState& s) {
    return std::min(s.caret, s.anchor);
}
size_t sel_end(const EditState& s) {
    return std::max(s.caret, s.anchor);
}

// What is drawn: the text, or as many mask characters.
std::string shown(const EditState& s) {
    return s.mask ? std::string(s.text.size(), s.mask) : s.text;
}

int width_of(HWND hwnd, const std::string& text) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, font_of(hwnd));
    SIZE size{0, 0};
    GetTextExtentPoint(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// Scrolls so that the caret is in view.
void keep_caret_in_view(HWND hwnd, EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int room = std::max(1, static_cast<int>(r.right) - 2 * kMargin);
    const std::string all = shown(s);
    if (s.caret < s.first_shown) s.first_shown = s.caret;
    while (s.first_shown < s.caret &&
           width_of(hwnd, all.substr(s.first_shown, s.caret - s.first_shown)) >= room)
        ++s.first_shown;
}

void changed_view(HWND hwnd) {
    keep_caret_in_view(hwnd, state(hwnd));
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    EditState& s = state(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    fill(dc, r, IsWindowEnabled(hwnd) ? kHighlight : kFace);
    SelectObject(dc, font_of(hwnd));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const std::string all = shown(s);
    const int y = std::max(0, (static_cast<int>(r.bottom) - static_cast<int>(tm.tmHeight)) / 2);
    auto x_of = [&](size_t index) {
        SIZE size{0, 0};
        if (index > s.first_shown)
            GetTextExtentPoint(dc, all.c_str() + s.first_shown, static_cast<int>(index - s.first_shown),
                               &size);
        return kMargin + size.cx;
    };
    const std::string visible = all.substr(std::min(s.first_shown, all.size()));
    SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : kShadow);
    TextOut(dc, kMargin, y, visible.c_str(), static_cast<int>(visible.size()));
    if (s.focused && sel_start(s) != sel_end(s)) { // the selection in white on dark blue
        const size_t from = std::max(sel_start(s), s.first_shown), to = sel_end(s);
        if (from < to) {
            RECT band{x_of(from), y, x_of(to), y + static_cast<int>(tm.tmHeight)};
            fill(dc, band, kSelection);
            SetTextColor(dc, kHighlight);
            TextOut(dc, band.left, y, all.c_str() + from, static_cast<int>(to - from));
        }
    }
    if (s.focused) { // the caret
        const int x = x_of(s.caret);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveTo(dc, x, y);
        LineTo(dc, x, y + static_cast<int>(tm.tmHeight));
    }
    EndPaint(hwnd, &ps);
}

// Puts `text` in place of the selection, as much of it as the limit allows; true when anything changed.
bool replace_selection(HWND hwnd, std::string text) {
    EditState& s = state(hwnd);
    if (style_of(hwnd) & ES_UPPERCASE) AnsiUpperBuff(text.data(), static_cast<UINT>(text.size()));
    if (style_of(hwnd) & ES_LOWERCASE) AnsiLowerBuff(text.data(), static_cast<UINT>(text.size()));
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
    const size_t from = sel_start(s), to = sel_end(s);
    const size_t room = s.limit > s.text.size() - (to - from) ? s.limit - (s.text.size() - (to - from)) : 0;
    bool cut_short = text.size() > room;
    if (cut_short) text.resize(room);
    if (text.empty() && from == to) {
        if (cut_short) notify_parent(hwnd, EN_MAXTEXT);
        return false;
    }
    s.text.replace(from, to - from, text);
    s.caret = s.anchor = from + text.size();
    changed_view(hwnd);
    if (cut_short) notify_parent(hwnd, EN_MAXTEXT);
    notify_parent(hwnd, EN_CHANGE);
    return true;
}

void copy_selection(HWND hwnd) {
    EditState& s = state(hwnd);
    if (s.mask || sel_start(s) == sel_end(s)) return; // a password is never copied out
    const std::string text = s.text.substr(sel_start(s), sel_end(s) - sel_start(s));
    if (!OpenClipboard(hwnd)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(text.size() + 1));
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

void paste(HWND hwnd) {
    if (!OpenClipboard(hwnd)) return;
    std::string text;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        const char* p = static_cast<const char*>(GlobalLock(block));
        text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    text = text.substr(0, text.find_first_of("\r\n")); // one line
    replace_selection(hwnd, text);
}

void move_caret(HWND hwnd, size_t to, bool extend) {
    EditState& s = state(hwnd);
    s.caret = std::min(to, s.text.size());
    if (!extend) s.anchor = s.caret;
    changed_view(hwnd);
}

void key_down(HWND hwnd, WPARAM key) {
    EditState& s = state(hwnd);
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case VK_LEFT:
        if (!shift && s.caret != s.anchor)
            move_caret(hwnd, sel_start(s), false);
        else
            move_caret(hwnd, s.caret ? s.caret - 1 : 0, shift);
        break;
    case VK_RIGHT:
        if (!shift && s.caret != s.anchor)
            move_caret(hwnd, sel_end(s), false);
        else
            move_caret(hwnd, s.caret + 1, shift);
        break;
    case VK_HOME: move_caret(hwnd, 0, shift); break;
    case VK_END: move_caret(hwnd, s.text.size(), shift); break;
    case VK_DELETE:
        if (style_of(hwnd) & ES_READONLY) break;
        if (shift) { // Shift+Del cuts
            copy_selection(hwnd);
            replace_selection(hwnd, "");
        } else if (s.caret == s.anchor && s.caret < s.text.size()) {
            s.anchor = s.caret + 1;
            replace_selection(hwnd, "");
        } else {
            replace_selection(hwnd, "");
        }
        break;
    case 0x2D: // Insert: Ctrl copies, Shift pastes
        if (ctrl) copy_selection(hwnd);
        if (shift && !(style_of(hwnd) & ES_READONLY)) paste(hwnd);
        break;
    default: break;
    }
}

void character(HWND hwnd, unsigned char c) {
    EditState& s = state(hwnd);
    const bool read_only = style_of(hwnd) & ES_READONLY;
    switch (c) {
    case 3: copy_selection(hwnd); return; // Ctrl+C
    case 24:                              // Ctrl+X
        copy_selection(hwnd);
        if (!read_only) replace_selection(hwnd, "");
        return;
    case 22: // Ctrl+V
        if (!read_only) paste(hwnd);
        return;
    case '\b':
        if (read_only) return;
        if (s.caret == s.anchor && s.caret > 0) s.anchor = s.caret - 1;
        replace_selection(hwnd, "");
        return;
    default:
        if (c < 0x20 || c == 0x7F || read_only) return;
        replace_selection(hwnd, std::string(1, static_cast<char>(c)));
    }
}

// The character index nearest a point of the field.
size_t index_at(HWND hwnd, int x) {
    EditState& s = state(hwnd);
    const std::string all = shown(s);
    size_t best = s.first_shown;
    for (size_t i = s.first_shown; i <= all.size(); ++i) {
        const int w = kMargin + width_of(hwnd, all.substr(s.first_shown, i - s.first_shown));
        if (w > x) {
            const int before = kMargin + width_of(hwnd, all.substr(s.first_shown, i - 1 - s.first_shown));
            return x - before < w - x ? i - 1 : i;
        }
        best = i;
    }
    return best;
}

LRESULT set_selection(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    EditState& s = state(hwnd);
    const long start = static_cast<long>(static_cast<intptr_t>(wParam)), end = static_cast<long>(lParam);
    if (start == -1) { // no selection: the caret stays
        s.anchor = s.caret;
    } else {
        const size_t n = s.text.size();
        const size_t a = start < 0 ? n : std::min<size_t>(static_cast<size_t>(start), n);
        const size_t b = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
        s.anchor = a;
        s.caret = b;
    }
    changed_view(hwnd);
    return TRUE;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        EditState s;
        if (style_of(hwnd) & ES_PASSWORD) s.mask = '*';
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName) s.text = cs->lpszName;
        state(hwnd) = s;
        return TRUE;
    }
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: // kept by the default procedure; the text in view is measured anew
        DefWindowProc(hwnd, message, wParam, 0);
        if (lParam) changed_view(hwnd);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETTEXT: {
        EditState& s = state(hwnd);
        s.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (s.text.size() > s.limit) s.text.resize(s.limit);
        s.caret = s.anchor = s.first_shown = 0;
        changed_view(hwnd);
        notify_parent(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        const std::string& t = state(hwnd).text;
        if (!lParam || wParam == 0) return 0;
        const size_t n = std::min(t.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(state(hwnd).text.size());
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        state(hwnd).focused = message == WM_SETFOCUS;
        changed_view(hwnd);
        notify_parent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return 0;
    case WM_ENABLE: changed_view(hwnd); return 0;
    case WM_KEYDOWN: key_down(hwnd, wParam); return 0;
    case WM_CHAR: character(hwnd, static_cast<unsigned char>(wParam)); return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SetCapture(hwnd);
        state(hwnd).dragging = true;
        move_caret(hwnd, index_at(hwnd, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)))),
                   GetKeyState(VK_SHIFT) < 0);
        return 0;
    case WM_MOUSEMOVE:
        if (state(hwnd).dragging)
            move_caret(hwnd, index_at(hwnd, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)))),
                       true);
        return 0;
    case WM_LBUTTONUP:
        if (state(hwnd).dragging) {
            state(hwnd).dragging = false;
            ReleaseCapture();
        }
        return 0;
    case EM_SETSEL: return set_selection(hwnd, wParam, lParam);
    case EM_GETSEL: {
        const EditState& s = state(hwnd);
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(sel_start(s));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(sel_end(s));
        return MAKELPARAM(static_cast<WORD>(sel_start(s)), static_cast<WORD>(sel_end(s)));
    }
    case EM_REPLACESEL:
        replace_selection(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case EM_LIMITTEXT: state(hwnd).limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit; return 0;
    case EM_SETPASSWORDCHAR:
        state(hwnd).mask = static_cast<char>(wParam);
        changed_view(hwnd);
        return 0;
    case WM_CUT:
        copy_selection(hwnd);
        replace_selection(hwnd, "");
        return 0;
    case WM_COPY: copy_selection(hwnd); return 0;
    case WM_PASTE: paste(hwnd); return 0;
    case WM_CLEAR: replace_selection(hwnd, ""); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

void register_edit_class() {
    WNDCLASS wc{};
    wc.lpfnWndProc = EditProc;
    wc.lpszClassName = "EDIT";
    RegisterClass(&wc);
}

} // namespace win

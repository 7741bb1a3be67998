// controls.cpp: the pieces every control uses: registration of the built-in classes, notifications,
// fonts, and the grey 3-D drawing.
#include "win/controls.h"

#include "win/menu_model.h"
#include "win/window_manager.h"

#include <algorithm>

namespace win {

void register_builtin_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    register_button_classes();
    register_static_classes();
    register_edit_class();
    register_list_box_class();
    register_scroll_bar_class();
    register_dialog_classes();
}

void notify_parent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    const WPARAM id = static_cast<WORD>(GetDlgCtrlID(control));
    SendMessage(parent, WM_COMMAND, id | static_cast<WPARAM>(code) << 16, reinterpret_cast<LPARAM>(control));
}

HFONT font_of(HWND control) {
    HFONT font = reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

DWORD style_of(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

std::vector<HWND> group_of(HWND control) {
    Window* parent = WindowManager::instance().get(GetParent(control));
    if (!parent) return {};
    const std::vector<HWND>& all = parent->children;
    auto at = std::find(all.begin(), all.end(), control);
    if (at == all.end()) return {};
    auto starts = [](HWND h) { return (GetWindowLong(h, GWL_STYLE) & WS_GROUP) != 0; };
    auto first = at;
    while (first != all.begin() && !starts(*first)) --first;
    auto last = at + 1;
    while (last != all.end() && !starts(*last)) ++last;
    return std::vector<HWND>(first, last);
}

std::string text_of(HWND hwnd) {
    std::string s(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowText(hwnd, s.data(), static_cast<int>(s.size()))));
    return s;
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void frame(HDC dc, const RECT& r, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

void draw_bevel(HDC dc, const RECT& r, bool sunken) {
    HPEN light = CreatePen(PS_SOLID, 1, sunken ? kShadow : kHighlight);
    HPEN dark = CreatePen(PS_SOLID, 1, sunken ? kHighlight : kShadow);
    HGDIOBJ old = SelectObject(dc, light);
    MoveTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, dark);
    MoveTo(dc, r.right - 1, r.top);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left - 1, r.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

void draw_focus_rect(HDC dc, const RECT& r) {
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, RGB(0, 0, 0));
        SetPixel(dc, x, r.bottom - 1, RGB(0, 0, 0));
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, RGB(0, 0, 0));
        SetPixel(dc, r.right - 1, y, RGB(0, 0, 0));
    }
}

int draw_label(HDC dc, int x, int y, const std::string& text) {
    return draw_menu_label(dc, x, y, parse_menu_label(text));
}

SIZE label_size(HDC dc, const std::string& text) {
    MenuLabel label = parse_menu_label(text);
    SIZE size{0, 0};
    GetTextExtentPoint(dc, label.shown.c_str(), static_cast<int>(label.shown.size()), &size);
    return size;
}

} // namespace win

// button.cpp: the button classes -- push and default push buttons, check boxes and radio buttons
// (automatic or not), group boxes and owner-drawn buttons -- as "BUTTON" and the custom controls'
// "BorBtn", "BorCheck" and "BorRadio", in the classic grey 3-D look. A press follows the mouse (captured)
// or the space bar; letting go over the button clicks it: automatic kinds change their check, and the
// parent hears BN_CLICKED.
#include "win/controls.h"
#include "win/window_state.h"
#include "win/window_manager.h"

#include <map>

namespace win {

namespace {

struct ButtonState : WindowState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;   // drawn pressed
    bool tracking = false; // the mouse went down on it and is held
    bool focused = false;
};

ButtonState& state(HWND hwnd) {
    return window_state<ButtonState>(hwnd);
}

UINT kind_of(HWND hwnd) {
    return static_cast<UINT>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F;
}

bool is_radio(UINT kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool is_check(UINT kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// Owner-drawn buttons are drawn by their parent, told what changed.
void ask_owner_to_draw(HWND hwnd, HDC dc, UINT action) {
    const ButtonState& s = state(hwnd);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    GetClientRect(hwnd, &dis.rcItem);
    SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void owner_draw_now(HWND hwnd, UINT action) {
    HDC dc = GetDC(hwnd);
    ask_owner_to_draw(hwnd, dc, action);
    ReleaseDC(hwnd, dc);
}

void paint_push(HWND hwnd, HDC dc, const RECT& r, const ButtonState& s) {
    const bool is_default = kind_of(hwnd) == BS_DEFPUSHBUTTON;
    fill(dc, r, kFace);
    frame(dc, r, RGB(0, 0, 0));
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (is_default) {
        frame(dc, inner, RGB(0, 0, 0));
        inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    }
    if (s.pushed) {
        frame(dc, inner, kShadow);
    } else {
        draw_bevel(dc, inner, false);
        draw_bevel(dc, RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1}, false);
    }
    const std::string text = text_of(hwnd);
    SIZE size = label_size(dc, text);
    const int shift = s.pushed ? 1 : 0;
    const int x = (r.left + r.right - size.cx) / 2 + shift, y = (r.top + r.bottom - size.cy) / 2 + shift;
    SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : kShadow);
    draw_label(dc, x, y, text);
    if (s.focused) draw_focus_rect(dc, RECT{x - 2, y - 1, x + size.cx + 2, y + size.cy + 1});
}

// A check box's square or a radio button's round mark, then the label beside it.
void paint_check_or_radio(HWND hwnd, HDC dc, const RECT& r, const ButtonState& s, bool radio) {
    fill(dc, r, kFace);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int box = 12, top = (r.top + r.bottom - box) / 2;
    RECT mark{r.left, top, r.left + box, top + box};
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(s.pushed ? LTGRAY_BRUSH : WHITE_BRUSH));
    if (radio) {
        Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
        if (s.check) {
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Ellipse(dc, mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3);
        }
    } else {
        Rectangle(dc, mark.left, mark.top, mark.right, mark.bottom);
        if (s.check) { // a cross, grey when indeterminate
            HPEN pen = CreatePen(PS_SOLID, 1, s.check == BST_INDETERMINATE ? kShadow : RGB(0, 0, 0));
            SelectObject(dc, pen);
            MoveTo(dc, mark.left + 2, mark.top + 2);
            LineTo(dc, mark.right - 2, mark.bottom - 2);
            MoveTo(dc, mark.right - 3, mark.top + 2);
            LineTo(dc, mark.left + 1, mark.bottom - 2);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            DeleteObject(pen);
        }
    }
    const std::string text = text_of(hwnd);
    SIZE size = label_size(dc, text);
    const int x = mark.right + 4, y = (r.top + r.bottom - size.cy) / 2;
    SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : kShadow);
    draw_label(dc, x, y, text);
    if (s.focused) draw_focus_rect(dc, RECT{x - 1, y - 1, x + size.cx + 1, y + size.cy + 1});
}

// A group box: an etched frame with the title breaking its top line.
void paint_group(HWND hwnd, HDC dc, const RECT& r) {
    const std::string text = text_of(hwnd);
    SIZE size = label_size(dc, text);
    const int line = r.top + size.cy / 2;
    RECT box{r.left, line, r.right, r.bottom};
    frame(dc, box, kShadow);
    frame(dc, RECT{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1}, kHighlight);
    frame(dc, RECT{box.left, box.top, box.right - 1, box.bottom - 1}, kShadow);
    if (!text.empty()) {
        fill(dc, RECT{r.left + 6, r.top, r.left + 10 + size.cx, r.top + size.cy}, kFace);
        SetTextColor(dc, RGB(0, 0, 0));
        draw_label(dc, r.left + 8, r.top, text);
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const ButtonState& s = state(hwnd);
    SelectObject(dc, font_of(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const UINT kind = kind_of(hwnd);
    if (kind == BS_OWNERDRAW)
        ask_owner_to_draw(hwnd, dc, ODA_DRAWENTIRE);
    else if (kind == BS_GROUPBOX)
        paint_group(hwnd, dc, r);
    else if (is_check(kind) || is_radio(kind))
        paint_check_or_radio(hwnd, dc, r, s, is_radio(kind));
    else
        paint_push(hwnd, dc, r, s);
    EndPaint(hwnd, &ps);
}

void set_pushed(HWND hwnd, bool pushed) {
    ButtonState& s = state(hwnd);
    if (s.pushed == pushed) return;
    s.pushed = pushed;
    if (kind_of(hwnd) == BS_OWNERDRAW)
        owner_draw_now(hwnd, ODA_SELECT);
    else
        redraw(hwnd);
}

// The other radio buttons of its group lose their check.
void uncheck_group_mates(HWND hwnd) {
    for (HWND h : group_of(hwnd))
        if (h != hwnd && is_radio(kind_of(h))) SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
}

void clicked(HWND hwnd) {
    const UINT kind = kind_of(hwnd);
    ButtonState& s = state(hwnd);
    if (kind == BS_AUTOCHECKBOX) SendMessage(hwnd, BM_SETCHECK, s.check ? BST_UNCHECKED : BST_CHECKED, 0);
    if (kind == BS_AUTO3STATE) SendMessage(hwnd, BM_SETCHECK, (s.check + 1) % 3, 0);
    if (kind == BS_AUTORADIOBUTTON) {
        SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        uncheck_group_mates(hwnd);
    }
    notify_parent(hwnd, BN_CLICKED);
}

bool inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    return contains(r, POINT{static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                             static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)))});
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT kind = kind_of(hwnd);
    switch (message) {
    case WM_CREATE: state(hwnd) = ButtonState{}; return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1; // painting covers it
    case WM_GETDLGCODE:
        if (kind == BS_GROUPBOX) return DLGC_STATIC;
        if (is_radio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (is_check(kind)) return DLGC_BUTTON;
        return DLGC_BUTTON | (kind == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        redraw(hwnd);
        return r;
    }
    case WM_ENABLE: redraw(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (kind == BS_GROUPBOX) return 0;
        state(hwnd).focused = message == WM_SETFOCUS;
        if (kind == BS_OWNERDRAW)
            owner_draw_now(hwnd, ODA_FOCUS);
        else
            redraw(hwnd);
        if (message == WM_KILLFOCUS) set_pushed(hwnd, false);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (kind == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        state(hwnd).tracking = true;
        set_pushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (state(hwnd).tracking) set_pushed(hwnd, inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        ButtonState& s = state(hwnd);
        if (!s.tracking) return 0;
        s.tracking = false;
        ReleaseCapture();
        const bool over = inside(hwnd, lParam);
        set_pushed(hwnd, false);
        if (over) clicked(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && kind != BS_GROUPBOX) set_pushed(hwnd, true);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && state(hwnd).pushed) {
            set_pushed(hwnd, false);
            clicked(hwnd);
        }
        return 0;
    case WM_CHAR: return 0;
    case BM_CLICK:
        set_pushed(hwnd, true);
        set_pushed(hwnd, false);
        clicked(hwnd);
        return 0;
    case BM_GETCHECK: return state(hwnd).check;
    case BM_SETCHECK:
        if (!is_check(kind) && !is_radio(kind)) return 0;
        if (state(hwnd).check != wParam) {
            state(hwnd).check = static_cast<UINT>(wParam) % 3;
            redraw(hwnd);
        }
        return 0;
    case BM_GETSTATE: {
        const ButtonState& s = state(hwnd);
        return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: set_pushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
        LONG_PTR style = (GetWindowLong(hwnd, GWL_STYLE) & ~0x0F) | static_cast<LONG_PTR>(wParam & 0x0F);
        SetWindowLong(hwnd, GWL_STYLE, style);
        if (lParam) redraw(hwnd);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

void register_button_classes() {
    for (const char* name : {"BUTTON", "BorBtn", "BorCheck", "BorRadio"}) {
        WNDCLASS wc{};
        wc.lpfnWndProc = ButtonProc;
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }
}

} // namespace win

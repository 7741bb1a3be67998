// dialog_keys.cpp: the dialog manager's keyboard. Tab and Shift+Tab move among the controls that have
// WS_TABSTOP; arrows move within a group (the controls from one with WS_GROUP to the next such); Enter is
// the focused push button's command or else the default one (DM_GETDEFID); Esc is command 2; a mnemonic
// (Alt+letter anywhere, or the letter where the focus takes no characters) goes to its control -- a
// button is clicked, a label sends the focus on to the control after it.
#include "win/controls.h"
#include "win/menu_model.h"
#include "win/window_manager.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace {

using win::style_of;

std::vector<HWND> controls_of(HWND dialog) {
    win::Window* w = win::WindowManager::instance().get(dialog);
    return w ? w->children : std::vector<HWND>{};
}

// A control that can take the focus: shown (by its own style: the dialog itself may not be shown yet)
// and enabled.
bool usable(HWND hwnd) {
    return (style_of(hwnd) & WS_VISIBLE) && IsWindowEnabled(hwnd);
}

UINT dialog_code(HWND control, MSG* msg) {
    return static_cast<UINT>(
        SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

bool is_descendant(HWND dialog, HWND hwnd) {
    for (HWND h = hwnd; h; h = GetParent(h)) {
        if (h == dialog) return true;
        if (!(style_of(h) & WS_CHILD)) return false;
    }
    return false;
}

// The dialog's control that the focus belongs to (the focus may be in a control's own child).
HWND control_holding(HWND dialog, HWND focus) {
    while (focus && GetParent(focus) != dialog) focus = GetParent(focus);
    return focus;
}

void click(HWND button) {
    SendMessage(button, BM_CLICK, 0, 0);
}

// Gives the focus to a control the keyboard moved to: an edit field's text is selected whole; an
// automatic radio button reached with the arrows is checked.
void move_focus(HWND to, bool by_arrow = false) {
    if (!to) return;
    SetFocus(to);
    const UINT code = dialog_code(to, nullptr);
    if (code & DLGC_HASSETSEL) SendMessage(to, EM_SETSEL, 0, -1);
    if (by_arrow && (code & DLGC_RADIOBUTTON) && (style_of(to) & 0x0F) == BS_AUTORADIOBUTTON &&
        !SendMessage(to, BM_GETCHECK, 0, 0))
        click(to);
}

// Tabbing into a group of radio buttons lands on the one that is checked.
HWND checked_in_group(HWND dialog, HWND to) {
    if (!to || !(dialog_code(to, nullptr) & DLGC_RADIOBUTTON) || SendMessage(to, BM_GETCHECK, 0, 0))
        return to;
    for (HWND h = GetNextDlgGroupItem(dialog, to, FALSE); h && h != to;
         h = GetNextDlgGroupItem(dialog, h, FALSE))
        if ((dialog_code(h, nullptr) & DLGC_RADIOBUTTON) && SendMessage(h, BM_GETCHECK, 0, 0)) return h;
    return to;
}

// The control whose label has the mnemonic `c`, or null.
HWND find_mnemonic(HWND dialog, char c) {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (HWND h : controls_of(dialog)) {
        if (!IsWindowVisible(h)) continue;
        if (win::parse_menu_label(win::text_of(h)).mnemonic() == wanted) return h;
    }
    return nullptr;
}

bool go_to_mnemonic(HWND dialog, char c) {
    HWND target = find_mnemonic(dialog, c);
    if (!target) return false;
    const UINT code = dialog_code(target, nullptr);
    if (code & DLGC_STATIC) { // a label: the next control that takes the focus
        const std::vector<HWND> all = controls_of(dialog);
        bool after = false;
        for (HWND h : all) {
            if (after && usable(h) && !(dialog_code(h, nullptr) & DLGC_STATIC)) {
                move_focus(h);
                return true;
            }
            after = after || h == target;
        }
        return true;
    }
    if (!usable(target)) return true;
    SetFocus(target);
    if (code & DLGC_BUTTON) click(target);
    return true;
}

void send_command(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control)) return; // a disabled button gives no command
    SendMessage(dialog, WM_COMMAND, static_cast<WORD>(id) | static_cast<WPARAM>(BN_CLICKED) << 16,
                reinterpret_cast<LPARAM>(control));
}

void press_enter(HWND dialog, HWND focused) {
    if (focused && (dialog_code(focused, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
        (dialog_code(focused, nullptr) & DLGC_BUTTON)) {
        send_command(dialog, GetDlgCtrlID(focused));
        return;
    }
    const uintptr_t def = static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0));
    const int id = HIWORD(def) == DC_HASDEFID ? static_cast<int>(LOWORD(def)) : static_cast<int>(IDOK);
    send_command(dialog, id);
}

} // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND h : controls_of(dialog))
        if (usable(h) && (style_of(h) & WS_TABSTOP)) stops.push_back(h);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end()) { // from a control that is not a stop: the next stop after it in order
        if (!control) return previous ? stops.back() : stops.front();
        const std::vector<HWND> all = controls_of(dialog);
        auto at = std::find(all.begin(), all.end(), control);
        if (previous) {
            for (auto r = std::make_reverse_iterator(at); r != all.rend(); ++r)
                if (std::find(stops.begin(), stops.end(), *r) != stops.end()) return *r;
            return stops.back();
        }
        for (auto f = at; f != all.end(); ++f)
            if (std::find(stops.begin(), stops.end(), *f) != stops.end()) return *f;
        return stops.front();
    }
    const size_t n = stops.size(), k = static_cast<size_t>(it - stops.begin());
    return stops[previous ? (k + n - 1) % n : (k + 1) % n];
}

HWND GetNextDlgGroupItem(HWND, HWND control, BOOL previous) {
    const std::vector<HWND> group = win::group_of(control);
    auto at = std::find(group.begin(), group.end(), control);
    if (at == group.end()) return nullptr;
    const size_t n = group.size(), k = static_cast<size_t>(at - group.begin());
    for (size_t step = 1; step < n; ++step) {
        HWND h = group[previous ? (k + n - step) % n : (k + step) % n];
        if (usable(h)) return h;
    }
    return control;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !is_descendant(dialog, msg->hwnd)) return FALSE;
    HWND focused = control_holding(dialog, GetFocus());
    const UINT code = focused ? dialog_code(focused, msg) : 0;
    switch (msg->message) {
    case WM_KEYDOWN:
        switch (msg->wParam) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
            move_focus(
                checked_in_group(dialog, GetNextDlgTabItem(dialog, focused, GetKeyState(VK_SHIFT) < 0)));
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return FALSE;
            if (focused)
                move_focus(
                    GetNextDlgGroupItem(dialog, focused, msg->wParam == VK_LEFT || msg->wParam == VK_UP),
                    true);
            return TRUE;
        case VK_RETURN:
            if (code & DLGC_WANTALLKEYS) return FALSE;
            press_enter(dialog, focused);
            return TRUE;
        case VK_ESCAPE:
            if (code & DLGC_WANTALLKEYS) return FALSE;
            send_command(dialog, IDCANCEL);
            return TRUE;
        default: break;
        }
        break;
    case WM_CHAR:
        if (msg->wParam == '\r' || msg->wParam == '\x1b' || msg->wParam == '\t') return TRUE; // done as keys
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
        if (go_to_mnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
        break;
    case WM_SYSCHAR:
        if (go_to_mnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
        break;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

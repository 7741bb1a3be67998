// dialogs.cpp: dialog templates, DialogBox and its modal loop, the dialog window's default procedure,
// and the calls that reach a dialog's controls by id. The dialog's keyboard is dialog_keys.cpp's.
#include "win/controls.h"
#include "win/names.h"
#include "win/resources.h"
#include "win/window_manager.h"
#include "win/window_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace win {

namespace {

std::map<std::string, DialogTemplate>& templates() {
    static std::map<std::string, DialogTemplate> t;
    return t;
}

// What a running dialog needs beyond its window.
struct DialogState {
    DLGPROC proc = nullptr;
    bool ended = false;
    int result = 0;
    HFONT font = nullptr;
    SIZE base{8, 16}; // the font's average character width and height: 4 x 8 dialog units
    int default_id = IDOK;
    HWND last_focus = nullptr;
};

// Whether `window` is `ancestor` or lies inside it.
bool inside(HWND ancestor, HWND window) {
    for (; ancestor && window; window = GetParent(window))
        if (window == ancestor) return true;
    return false;
}

// The dialog window's link to the state of the DialogBox call running it, while that call runs.
struct DialogLink : WindowState {
    DialogState* state = nullptr;
};

DialogState* state_of(HWND dialog) {
    DialogLink* link = find_window_state<DialogLink>(dialog);
    return link ? link->state : nullptr;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* s = state_of(hwnd);
    if (s && s->proc) {
        BOOL handled = s->proc(hwnd, message, wParam, lParam);
        if (message == WM_INITDIALOG) return handled;
        if (handled) return handled;
    }
    return DefDlgProc(hwnd, message, wParam, lParam);
}

// The old template fonts by their old names.
std::string face_for(const std::string& name) {
    const std::string u = win::name_key(name);
    if (u == "HELV" || u == "MS SANS SERIF" || u == "HELVETICA") return "Arial";
    if (u == "TMS RMN" || u == "MS SERIF") return "Times New Roman";
    return name;
}

HWND first_tab_stop(HWND dialog) {
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

} // namespace

void register_dialog(const std::string& name, const DialogTemplate& dialog) {
    templates()[win::name_key(name)] = dialog;
}

const DialogTemplate* find_dialog(const std::string& name) {
    auto it = templates().find(win::name_key(name));
    return it == templates().end() ? nullptr : &it->second;
}

void register_dialog_classes() {
    for (const char* name : {"#32770", "bordlg"}) {
        WNDCLASS wc{};
        wc.lpfnWndProc = DialogWindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }
}

// Ends the modal loop of the dialog the control (or the dialog itself) belongs to; used by EndDialog.
bool end_dialog(HWND dialog, int result) {
    DialogState* s = state_of(dialog);
    if (!s) return false;
    s->ended = true;
    s->result = result;
    PostMessage(dialog, WM_NULL, 0, 0); // wakes the dialog's loop if it waits for a message
    return true;
}

} // namespace win

using win::DialogState;

int DialogBoxParam(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc, LPARAM param) {
    win::register_builtin_classes();
    // A numbered template is looked up as "#id", the form the resource compiler gives it.
    std::string name;
    if (template_name && IS_INTRESOURCE(template_name)) {
        char number[24];
        std::snprintf(number, sizeof number, "#%u",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(template_name)));
        name = number;
    } else if (template_name) {
        name = template_name;
    }
    const win::DialogTemplate* t = win::find_dialog(name);
    if (!t) return -1;

    DialogState state;
    state.proc = proc;
    if (t->font_points) {
        const int pixels = (t->font_points * 96 + 36) / 72; // the old desktop's 96 dots per inch
        state.font =
            CreateFont(-pixels, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, win::face_for(t->font_face).c_str());
    }
    HDC measure = CreateCompatibleDC(nullptr);
    HGDIOBJ old_font = SelectObject(measure, state.font ? state.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(measure, &tm);
    state.base =
        SIZE{std::max(1, static_cast<int>(tm.tmAveCharWidth)), std::max(1, static_cast<int>(tm.tmHeight))};
    SelectObject(measure, old_font);
    DeleteDC(measure);
    auto px = [&](int du) { return du * state.base.cx / 4; };
    auto py = [&](int du) { return du * state.base.cy / 8; };

    // The window: its client area is the template's size; it stands where the template says, from the
    // owner's client area (or the screen), kept on the screen.
    DWORD style = t->style & ~(WS_VISIBLE | WS_CHILD);
    if (t->style & DS_MODALFRAME) style |= WS_DLGFRAME;
    RECT r{0, 0, px(t->cx), py(t->cy)};
    AdjustWindowRect(&r, style, FALSE);
    const int width = r.right - r.left, height = r.bottom - r.top;
    POINT at{px(t->x), py(t->y)};
    if (owner && !(t->style & DS_ABSALIGN)) ClientToScreen(owner, &at);
    if (t->style & DS_CENTER)
        at = POINT{(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
    at.x = std::max(0, std::min(static_cast<int>(at.x), GetSystemMetrics(SM_CXSCREEN) - width));
    at.y = std::max(0, std::min(static_cast<int>(at.y), GetSystemMetrics(SM_CYSCREEN) - height));
    const std::string cls = t->class_name.empty() ? "#32770" : t->class_name;
    HWND dialog = CreateWindow(cls.c_str(), t->caption.c_str(), style, at.x, at.y, width, height, owner,
                               nullptr, instance, nullptr);
    if (!dialog) {
        if (state.font) DeleteObject(state.font);
        return -1;
    }
    win::window_state<win::DialogLink>(dialog).state = &state;
    if (state.font) SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), 0);
    for (const win::DialogItem& item : t->items) {
        if (item.class_name == "BUTTON" && (item.style & 0x0F) == BS_DEFPUSHBUTTON)
            state.default_id = item.id;
        HWND control =
            CreateWindow(item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD, px(item.x),
                         py(item.y), px(item.cx), py(item.cy), dialog,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (control && state.font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), 0);
    }

    // Where the owner's focus was: the dialog's initialisation takes the focus before the owner is
    // deactivated, so the owner could not keep it itself, and it goes back there when the dialog ends.
    HWND owner_focus = GetFocus();
    if (!win::inside(owner, owner_focus)) owner_focus = nullptr;
    HWND first = win::first_tab_stop(dialog);
    if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first &&
        IsWindow(dialog))
        SetFocus(first);
    const bool owner_was_enabled = owner && IsWindowEnabled(owner);
    bool quit = false;
    int quit_code = 0;
    if (!state.ended && IsWindow(dialog)) {
        if (owner_was_enabled) EnableWindow(owner, FALSE);
        HWND focus = GetFocus();
        ShowWindow(dialog, SW_SHOW);
        // Showing activated the dialog; the focus stays where the initialisation put it.
        if (focus && GetParent(focus) == dialog && IsWindow(focus)) SetFocus(focus);
        UpdateWindow(dialog);
        MSG msg;
        while (!state.ended && IsWindow(dialog)) {
            if (!GetMessage(&msg, nullptr, 0, 0)) { // a quit during the dialog ends it and goes on
                quit = true;
                quit_code = static_cast<int>(msg.wParam);
                break;
            }
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    if (win::DialogLink* link = win::find_window_state<win::DialogLink>(dialog)) link->state = nullptr;
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    if (owner_focus && IsWindow(owner_focus) && win::inside(owner, owner_focus)) SetFocus(owner_focus);
    if (state.font) DeleteObject(state.font);
    if (quit) PostQuitMessage(quit_code);
    return state.ended ? state.result : -1;
}

int DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, template_name, owner, proc, 0);
}

int BWCCDialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, template_name, owner, proc, 0);
}

BOOL EndDialog(HWND dialog, int result) {
    return win::end_dialog(dialog, result) ? TRUE : FALSE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* s = win::state_of(dialog);
    switch (message) {
    case WM_CLOSE: // the system menu's Close is Cancel
        PostMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_SETFOCUS: {
        HWND to = s && s->last_focus && IsWindow(s->last_focus) ? s->last_focus : win::first_tab_stop(dialog);
        if (to) SetFocus(to);
        return 0;
    }
    case WM_ACTIVATE:
        if (s && LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && GetParent(f) == dialog) s->last_focus = f;
            return 0;
        }
        if (s) SendMessage(dialog, WM_SETFOCUS, 0, 0);
        return 0;
    case DM_GETDEFID: return s ? MAKELPARAM(static_cast<WORD>(s->default_id), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (s) s->default_id = static_cast<int>(wParam);
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND to =
            lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (to) SetFocus(to);
        return 0;
    }
    default: return DefWindowProc(dialog, message, wParam, lParam);
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    win::Window* w = win::WindowManager::instance().get(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children)
        if (win::Window* c = win::WindowManager::instance().get(child); c && static_cast<int>(c->id) == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    win::Window* w = win::WindowManager::instance().get(control);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return GetWindowText(c, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    char text[16];
    if (is_signed)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetDlgItemText(dialog, id, text);
}

// Blanks around the number are allowed; anything else, or a value out of range, is not translated.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    std::string text = win::text_of(c);
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    if (!*p || (!is_signed && *p == '-')) return 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    if (!end || *end || end == p) return 0;
    if (is_signed ? (v < -32768LL * 65536 || v > 2147483647LL) : (v > 4294967295LL)) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id))
            SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* s = win::state_of(dialog);
    if (!rect) return;
    const SIZE base = s ? s->base : SIZE{8, 16};
    rect->left = rect->left * base.cx / 4;
    rect->right = rect->right * base.cx / 4;
    rect->top = rect->top * base.cy / 8;
    rect->bottom = rect->bottom * base.cy / 8;
}

// message_box.cpp: MessageBox: a grey box with an icon, the text and a row of buttons, run modally over
// its owner; and the test hook that answers it.
#include "win/gdi.h"
#include "win/test_support.h"
#include "win/window_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kButtonWidth = 75, kButtonHeight = 23, kMargin = 12, kIconSize = 32;

win::test::MessageBoxHook g_hook;

struct Button {
    int id;
    const char* label;
    RECT rect;
};

// What one open box needs while its loop runs.
struct BoxState {
    std::vector<std::string> lines;
    UINT style = 0;
    std::vector<Button> buttons;
    int default_index = 0;
    int cancel_id = 0; // the button Esc chooses; 0: none
    int result = 0;
};

std::vector<Button> buttons_of(UINT style, int& cancel_id) {
    switch (style & 0x0F) {
    case MB_OKCANCEL: cancel_id = IDCANCEL; return {{IDOK, "OK", {}}, {IDCANCEL, "Cancel", {}}};
    case MB_ABORTRETRYIGNORE:
        cancel_id = 0;
        return {{IDABORT, "Abort", {}}, {IDRETRY, "Retry", {}}, {IDIGNORE, "Ignore", {}}};
    case MB_YESNOCANCEL:
        cancel_id = IDCANCEL;
        return {{IDYES, "Yes", {}}, {IDNO, "No", {}}, {IDCANCEL, "Cancel", {}}};
    case MB_YESNO: cancel_id = 0; return {{IDYES, "Yes", {}}, {IDNO, "No", {}}};
    case MB_RETRYCANCEL: cancel_id = IDCANCEL; return {{IDRETRY, "Retry", {}}, {IDCANCEL, "Cancel", {}}};
    default: cancel_id = IDOK; return {{IDOK, "OK", {}}};
    }
}

// The open boxes, innermost last; a box's window keeps its place here (from 1) in its extra bytes, which
// hold 32 bits where a pointer would not fit.
std::vector<BoxState*> g_boxes;

BoxState* state_of(HWND hwnd) {
    LONG_PTR place = GetWindowLong(hwnd, 0);
    return place >= 1 && static_cast<size_t>(place) <= g_boxes.size()
               ? g_boxes[static_cast<size_t>(place) - 1]
               : nullptr;
}

void draw_raised(HDC dc, const RECT& r, bool is_default) {
    SelectObject(dc, GetStockObject(is_default ? BLACK_PEN : NULL_PEN));
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, r.left + 1, r.bottom - 2);
    LineTo(dc, r.left + 1, r.top + 1);
    LineTo(dc, r.right - 2, r.top + 1);
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, grey);
    LineTo(dc, r.right - 2, r.bottom - 2);
    LineTo(dc, r.left + 1, r.bottom - 2);
    SelectObject(dc, old);
    DeleteObject(grey);
}

// The icons, drawn: a red disc for stop, a yellow triangle with "!" for exclamation, a blue disc with
// "?" or "i" for question and information.
void draw_icon(HDC dc, UINT style, int x, int y) {
    UINT kind = style & 0xF0;
    if (!kind) return;
    COLORREF color = kind == MB_ICONHAND          ? RGB(200, 0, 0)
                     : kind == MB_ICONEXCLAMATION ? RGB(230, 200, 0)
                                                  : RGB(0, 0, 200);
    HBRUSH brush = CreateSolidBrush(color);
    SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    if (kind == MB_ICONEXCLAMATION) {
        for (int row = 0; row < kIconSize; ++row) { // a triangle, row by row
            int half = row / 2;
            RECT line{x + kIconSize / 2 - half, y + row, x + kIconSize / 2 + half + 1, y + row + 1};
            FillRect(dc, &line, brush);
        }
    } else {
        Ellipse(dc, x, y, x + kIconSize, y + kIconSize);
    }
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    const char* mark = kind == MB_ICONHAND          ? "X"
                       : kind == MB_ICONEXCLAMATION ? "!"
                       : kind == MB_ICONQUESTION    ? "?"
                                                    : "i";
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kind == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
    SIZE size;
    GetTextExtentPoint(dc, mark, 1, &size);
    TextOut(dc, x + (kIconSize - size.cx) / 2, y + (kIconSize - size.cy) / 2 + 2, mark, 1);
}

void paint_box(HWND hwnd, BoxState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    int text_x = kMargin + ((s.style & 0xF0) ? kIconSize + kMargin : 0);
    draw_icon(dc, s.style, kMargin, kMargin);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SetTextColor(dc, RGB(0, 0, 0));
    for (size_t i = 0; i < s.lines.size(); ++i)
        TextOut(dc, text_x, kMargin + static_cast<int>(i) * tm.tmHeight, s.lines[i].c_str(),
                static_cast<int>(s.lines[i].size()));
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        const Button& b = s.buttons[i];
        draw_raised(dc, b.rect, static_cast<int>(i) == s.default_index);
        SIZE size;
        GetTextExtentPoint(dc, b.label, static_cast<int>(std::strlen(b.label)), &size);
        TextOut(dc, (b.rect.left + b.rect.right - size.cx) / 2, (b.rect.top + b.rect.bottom - size.cy) / 2,
                b.label, static_cast<int>(std::strlen(b.label)));
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MessageBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    BoxState* s = state_of(hwnd);
    switch (message) {
    case WM_PAINT:
        if (s)
            paint_box(hwnd, *s);
        else
            break;
        return 0;
    case WM_KEYDOWN:
        if (!s) break;
        if (wParam == VK_RETURN || wParam == VK_SPACE)
            s->result = s->buttons[s->default_index].id;
        else if (wParam == VK_ESCAPE && s->cancel_id)
            s->result = s->cancel_id;
        else if (wParam == VK_TAB || wParam == VK_RIGHT)
            s->default_index = (s->default_index + 1) % static_cast<int>(s->buttons.size()),
            InvalidateRect(hwnd, nullptr, TRUE);
        else if (wParam == VK_LEFT)
            s->default_index = (s->default_index + static_cast<int>(s->buttons.size()) - 1) %
                               static_cast<int>(s->buttons.size()),
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_CHAR: // the first letter of a button's label chooses it
        if (!s) break;
        for (const Button& b : s->buttons)
            if (std::toupper(static_cast<int>(wParam)) == b.label[0]) s->result = b.id;
        return 0;
    case WM_LBUTTONUP:
        if (!s) break;
        for (const Button& b : s->buttons) {
            int x = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                y = static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)));
            if (x >= b.rect.left && x < b.rect.right && y >= b.rect.top && y < b.rect.bottom)
                s->result = b.id;
        }
        return 0;
    case WM_CLOSE: // the close box counts as Esc
        if (s && s->cancel_id) s->result = s->cancel_id;
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void ensure_class() {
    static bool registered = false;
    if (registered) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = MessageBoxProc;
    wc.cbWndExtra = sizeof(LONG);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "PvMessageBox";
    registered = RegisterClass(&wc) != 0;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    ensure_class();
    BoxState state;
    state.lines = split_lines(text ? text : "");
    state.style = style;
    state.buttons = buttons_of(style, state.cancel_id);
    state.default_index =
        std::min<int>(static_cast<int>((style >> 8) & 0x0F), static_cast<int>(state.buttons.size()) - 1);

    // Size: the widest line or the row of buttons, whichever is wider, measured in the system font.
    int text_width = 0, line_height = 16;
    HDC measure = CreateCompatibleDC(nullptr);
    TEXTMETRIC tm;
    if (GetTextMetrics(measure, &tm)) line_height = tm.tmHeight;
    for (const std::string& line : state.lines) {
        SIZE size{0, 0};
        GetTextExtentPoint(measure, line.c_str(), static_cast<int>(line.size()), &size);
        text_width = std::max(text_width, static_cast<int>(size.cx));
    }
    DeleteDC(measure);
    const int icon_width = (style & 0xF0) ? kIconSize + kMargin : 0;
    const int buttons_width = static_cast<int>(state.buttons.size()) * (kButtonWidth + 8) - 8;
    const int client_width = std::max(icon_width + text_width, buttons_width) + 2 * kMargin;
    const int text_height =
        std::max(static_cast<int>(state.lines.size()) * line_height, (style & 0xF0) ? kIconSize : 0);
    const int client_height = kMargin + text_height + kMargin + kButtonHeight + kMargin;
    int x = (client_width - buttons_width) / 2;
    for (Button& b : state.buttons) {
        b.rect = RECT{x, client_height - kMargin - kButtonHeight, x + kButtonWidth, client_height - kMargin};
        x += kButtonWidth + 8;
    }
    const int frame = 4, caption_height = 20;
    int width = client_width + 2 * frame, height = client_height + caption_height + 2 * frame;
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND box = CreateWindow("PvMessageBox", caption ? caption : "Error",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME, left, top, width, height, owner,
                            nullptr, nullptr, nullptr);
    if (!box) return 0;
    g_boxes.push_back(&state);
    SetWindowLong(box, 0, static_cast<LONG_PTR>(g_boxes.size()));

    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    UpdateWindow(box);
    // A quit that arrives while the box is up ends it with its cancelling answer and is posted again
    // afterwards, so that the loop outside sees it. It comes whatever a peek asks for, painting included.
    MSG msg;
    bool quit = false;
    WPARAM quit_code = 0;
    while (PeekMessage(&msg, box, WM_PAINT, WM_PAINT, PM_REMOVE)) { // drawn before it is asked
        if (msg.message == WM_QUIT) {
            quit = true;
            quit_code = msg.wParam;
            break;
        }
        DispatchMessage(&msg);
    }
    if (!quit && g_hook) state.result = g_hook(box, text ? text : "", caption ? caption : "", style);
    while (!quit && !state.result) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            quit = true;
            quit_code = msg.wParam;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (quit && !state.result) state.result = state.cancel_id ? state.cancel_id : state.buttons.back().id;
    int result = state.result;
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    DestroyWindow(box);
    g_boxes.pop_back();
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    return result;
}

namespace win::test {

void on_message_box(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

} // namespace win::test

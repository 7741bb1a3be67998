// static_text.cpp: the "STATIC" class -- texts (left, centred or right, wrapped at words unless asked
// not to, "&" marking a mnemonic), icons, filled and framed rectangles -- and the custom controls'
// "BorShade" panels, sunken or raised.
#include "win/controls.h"

#include <sstream>
#include <vector>

namespace win {

namespace {

// Breaks a text into lines that fit `width`, at blanks where it can.
std::vector<std::string> wrap(HDC dc, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && label_size(dc, longer).cx > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void paint_text(HWND hwnd, HDC dc, const RECT& r, DWORD kind) {
    const std::string text = text_of(hwnd);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    std::vector<std::string> lines = kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE
                                         ? std::vector<std::string>{text}
                                         : wrap(dc, text, r.right - r.left);
    SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : kShadow);
    int y = r.top;
    for (const std::string& line : lines) {
        const int width = label_size(dc, line).cx;
        const int x = kind == SS_CENTER  ? (r.left + r.right - width) / 2
                      : kind == SS_RIGHT ? r.right - width
                                         : r.left;
        if (style_of(hwnd) & SS_NOPREFIX)
            TextOut(dc, x, y, line.c_str(), static_cast<int>(line.size()));
        else
            draw_label(dc, x, y, line);
        y += tm.tmHeight;
    }
}

void paint_static(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD kind = style_of(hwnd) & 0x1F;
    SelectObject(dc, font_of(hwnd));
    SetBkMode(dc, TRANSPARENT);
    switch (kind) {
    case SS_ICON:
        if (HICON icon = LoadIcon(nullptr, text_of(hwnd).c_str())) DrawIcon(dc, 0, 0, icon);
        break;
    case SS_BLACKRECT: fill(dc, r, RGB(0, 0, 0)); break;
    case SS_GRAYRECT: fill(dc, r, kShadow); break;
    case SS_WHITERECT: fill(dc, r, kHighlight); break;
    case SS_BLACKFRAME: frame(dc, r, RGB(0, 0, 0)); break;
    case SS_GRAYFRAME: frame(dc, r, kShadow); break;
    case SS_WHITEFRAME: frame(dc, r, kHighlight); break;
    default: fill(dc, r, kFace); paint_text(hwnd, dc, r, kind);
    }
    EndPaint(hwnd, &ps);
}

// A shaded panel: a group is sunken, a raised group stands out; dips and bumps are lines.
void paint_shade(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD kind = style_of(hwnd) & 0x0F;
    switch (kind) {
    case BSS_HDIP:
    case BSS_HBUMP: {
        const int y = (r.top + r.bottom) / 2;
        draw_bevel(dc, RECT{r.left, y, r.right, y + 2}, kind == BSS_HDIP);
        break;
    }
    case BSS_VDIP:
    case BSS_VBUMP: {
        const int x = (r.left + r.right) / 2;
        draw_bevel(dc, RECT{x, r.top, x + 2, r.bottom}, kind == BSS_VDIP);
        break;
    }
    default: fill(dc, r, kFace); draw_bevel(dc, r, kind != BSS_RGROUP);
    }
    EndPaint(hwnd, &ps);
}

// What texts, icons, frames and shaded panels share; `paint` draws the kind.
LRESULT static_control(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*paint)(HWND)) {
    switch (message) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE && (style_of(hwnd) & 0x1F) == SS_ICON) { // an icon's size, whatever was asked
        RECT r;
        GetWindowRect(hwnd, &r);
        POINT at{r.left, r.top};
        ScreenToClient(GetParent(hwnd), &at);
        MoveWindow(hwnd, at.x, at.y, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), FALSE);
        return 0;
    }
    return static_control(hwnd, message, wParam, lParam, paint_static);
}

LRESULT CALLBACK ShadeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return static_control(hwnd, message, wParam, lParam, paint_shade);
}

} // namespace

void register_static_classes() {
    WNDCLASS wc{};
    wc.lpfnWndProc = StaticProc;
    wc.lpszClassName = "STATIC";
    RegisterClass(&wc);
    wc.lpfnWndProc = ShadeProc;
    wc.lpszClassName = "BorShade";
    RegisterClass(&wc);
}

} // namespace win

// repdlg_preview.cpp: a report on the screen. A modal window shows one page at a time as it will print,
// drawn afresh by the report writer whenever it is painted, so that a long report never holds more than
// the page shown; buttons and keys page through it and zoom.
#include "repdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kMaxWidth = 1000; // the window's widest, on a large screen
constexpr int kScreenRoom = 40; // what the window leaves of the screen around it
constexpr int kToolbar = 36;    // the buttons' strip along the top
constexpr int kMargin = 10;     // grey around the page
constexpr int kScreenDpi = 96;  // the preview's pixels per inch at zoom 1
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.5, kMaxZoom = 4.0;
constexpr int kScrollStep = 40;

struct Button {
    int id;
    const char* text;
    int x, width;
};
const Button kButtons[] = {
    {IDC_PREVIEW_CLOSE, "Close", 8, 70},      {IDC_PREVIEW_PREV, "< Page", 86, 70},
    {IDC_PREVIEW_NEXT, "Page >", 160, 70},    {IDC_PREVIEW_ZOOMIN, "Zoom +", 244, 70},
    {IDC_PREVIEW_ZOOMOUT, "Zoom -", 318, 70},
};

// The preview running; there is one at a time, as it is modal.
struct Preview {
    REPORT4* report = nullptr;
    long page = 0;
    double zoom = 1.0; // 1: the whole page fits the window
    POINT scroll{0, 0};
    bool closed = false;
};
Preview* g_preview = nullptr;

// A canvas that draws nothing: pages are laid out to learn whether they exist.
class NoCanvas : public ReportCanvas {
  public:
    void begin_document(long, long, int, const char*) override {}
    void begin_page(long) override {}
    void text(long, long, const char*, int, const REPORT4FONT&, int) override {}
    void line(long, long, long, long, long) override {}
    int end_page() override { return 0; }
    void end_document() override {}
    long text_width(const char*, int len, const REPORT4FONT& font) override { return len * font.size * 10; }
};

class ScreenCanvas : public DcCanvas {
  public:
    using DcCanvas::DcCanvas;
    void begin_document(long, long, int, const char*) override {}
    void begin_page(long) override {}
    int end_page() override { return 0; }
    void end_document() override {}
};

bool page_exists(REPORT4* r, long page) {
    NoCanvas none;
    return page >= 0 && REPORT4PAGE(r, page, &none) == 0;
}

void show_caption(HWND hwnd, const Preview& p) {
    char caption[96];
    const long count = REPORT4PAGECOUNT(p.report);
    if (count > 0)
        std::snprintf(caption, sizeof caption, "Print Preview - Page %ld of %ld", p.page + 1, count);
    else
        std::snprintf(caption, sizeof caption, "Print Preview - Page %ld", p.page + 1);
    SetWindowText(hwnd, caption);
}

// The page's size in pixels at the preview's zoom, and its pixels per inch.
double pixels_per_inch(HWND hwnd, const Preview& p) {
    long width = 0, height = 0;
    int landscape = 0;
    REPORT4PAGESIZE(p.report, &width, &height, &landscape);
    RECT client;
    GetClientRect(hwnd, &client);
    const double room_x = client.right - 2 * kMargin, room_y = client.bottom - kToolbar - 2 * kMargin;
    if (width <= 0 || height <= 0) return kScreenDpi;
    const double fit = std::min(room_x * 1440.0 / width, room_y * 1440.0 / height); // whole page, zoom 1
    return fit * p.zoom;
}

void paint(HWND hwnd, Preview& p) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT area{0, kToolbar, client.right, client.bottom};
    FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    long width = 0, height = 0;
    int landscape = 0;
    REPORT4PAGESIZE(p.report, &width, &height, &landscape);
    const double dpi = pixels_per_inch(hwnd, p);
    const POINT origin{kMargin - p.scroll.x, kToolbar + kMargin - p.scroll.y};
    RECT sheet{origin.x, origin.y, origin.x + static_cast<int>(std::lround(width * dpi / 1440.0)),
               origin.y + static_cast<int>(std::lround(height * dpi / 1440.0))};
    FillRect(hdc, &sheet, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    {
        ScreenCanvas canvas(hdc, dpi, dpi, origin);
        SetTextColor(hdc, RGB(0, 0, 0));
        REPORT4PAGE(p.report, p.page, &canvas);
    }
    EndPaint(hwnd, &ps);
}

void go_to(HWND hwnd, Preview& p, long page) {
    if (page == p.page || !page_exists(p.report, page)) {
        show_caption(hwnd, p); // the count may be known now
        return;
    }
    p.page = page;
    p.scroll = POINT{0, 0};
    show_caption(hwnd, p);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void last_page(HWND hwnd, Preview& p) {
    long last = REPORT4PAGECOUNT(p.report) - 1; // known once the end has been reached
    if (last < 0) {
        last = p.page;
        while (page_exists(p.report, last + 1)) ++last; // one page laid out at a time
    }
    go_to(hwnd, p, last);
}

void set_zoom(HWND hwnd, Preview& p, double zoom) {
    p.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    p.scroll = POINT{0, 0};
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Moves a zoomed page under the window, no further than its edges.
void scroll_by(HWND hwnd, Preview& p, int dx, int dy) {
    if (p.zoom <= 1.0) return; // the whole page is in view
    long width = 0, height = 0;
    int landscape = 0;
    REPORT4PAGESIZE(p.report, &width, &height, &landscape);
    const double dpi = pixels_per_inch(hwnd, p);
    RECT client;
    GetClientRect(hwnd, &client);
    const long room_x = client.right - 2 * kMargin, room_y = client.bottom - kToolbar - 2 * kMargin;
    const long most_x = std::max(0L, std::lround(width * dpi / 1440.0) - room_x);
    const long most_y = std::max(0L, std::lround(height * dpi / 1440.0) - room_y);
    p.scroll.x = static_cast<int>(std::clamp(static_cast<long>(p.scroll.x) + dx, 0L, most_x));
    p.scroll.y = static_cast<int>(std::clamp(static_cast<long>(p.scroll.y) + dy, 0L, most_y));
    InvalidateRect(hwnd, nullptr, TRUE);
}

void command(HWND hwnd, Preview& p, int id) {
    switch (id) {
    case IDC_PREVIEW_CLOSE: DestroyWindow(hwnd); return;
    case IDC_PREVIEW_PREV: go_to(hwnd, p, p.page - 1); break;
    case IDC_PREVIEW_NEXT: go_to(hwnd, p, p.page + 1); break;
    case IDC_PREVIEW_ZOOMIN: set_zoom(hwnd, p, p.zoom * kZoomStep); break;
    case IDC_PREVIEW_ZOOMOUT: set_zoom(hwnd, p, p.zoom / kZoomStep); break;
    default: return;
    }
    SetFocus(hwnd); // the keys keep working after a click on a button
}

void key(HWND hwnd, Preview& p, WPARAM virtual_key) {
    switch (virtual_key) {
    case VK_PRIOR: go_to(hwnd, p, p.page - 1); break;
    case VK_NEXT: go_to(hwnd, p, p.page + 1); break;
    case VK_HOME: go_to(hwnd, p, 0); break;
    case VK_END: last_page(hwnd, p); break;
    case VK_UP: scroll_by(hwnd, p, 0, -kScrollStep); break;
    case VK_DOWN: scroll_by(hwnd, p, 0, kScrollStep); break;
    case VK_LEFT: scroll_by(hwnd, p, -kScrollStep, 0); break;
    case VK_RIGHT: scroll_by(hwnd, p, kScrollStep, 0); break;
    case VK_ESCAPE: DestroyWindow(hwnd); break;
    default: break;
    }
}

LRESULT CALLBACK PREVIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Preview* p = g_preview;
    if (!p) return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        for (const Button& b : kButtons)
            CreateWindow("button", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.x, 6, b.width, 24, hwnd,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(b.id)), hInst, nullptr);
        return 0;
    case WM_PAINT: paint(hwnd, *p); return 0;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, TRUE); return 0; // the page fits the window anew
    case WM_COMMAND: command(hwnd, *p, LOWORD(wParam)); return 0;
    case WM_KEYDOWN: key(hwnd, *p, wParam); return 0;
    case WM_CHAR: // + and -, on the keypad or the main keys: the characters, so each press zooms once
        if (wParam == '+' || wParam == '=') set_zoom(hwnd, *p, p->zoom * kZoomStep);
        if (wParam == '-') set_zoom(hwnd, *p, p->zoom / kZoomStep);
        return 0;
    case WM_DESTROY: p->closed = true; return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int PreviewReport(HWND owner, REPORT4* r) {
    if (!r || g_preview) return -1;
    WNDCLASS wc{};
    wc.lpfnWndProc = PREVIEWWNDPROC;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "PVPreview";
    RegisterClass(&wc); // already there after the first preview: that registration fails and is ignored
    Preview preview;
    preview.report = r;
    g_preview = &preview;
    // As tall as the screen allows, and wide enough for a turned page.
    const int height = GetSystemMetrics(SM_CYSCREEN) - kScreenRoom;
    const int width = std::min({kMaxWidth, GetSystemMetrics(SM_CXSCREEN) - kScreenRoom, height * 4 / 3});
    HWND hwnd = CreateWindow("PVPreview", "Print Preview",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
                             kScreenRoom / 2, kScreenRoom / 2, width, height, owner, nullptr, hInst, nullptr);
    if (!hwnd) {
        g_preview = nullptr;
        return -1;
    }
    const bool owner_enabled = owner && IsWindowEnabled(owner);
    if (owner_enabled) EnableWindow(owner, FALSE);
    page_exists(r, 1); // a report of one page knows its count now
    show_caption(hwnd, preview);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetFocus(hwnd);
    MSG msg;
    bool quit = false;
    int quit_code = 0;
    while (!preview.closed && IsWindow(hwnd)) {
        if (!GetMessage(&msg, nullptr, 0, 0)) { // a quit while previewing ends it and goes on outside
            quit = true;
            quit_code = static_cast<int>(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    if (owner_enabled) EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    g_preview = nullptr;
    if (quit) PostQuitMessage(quit_code);
    return 0;
}

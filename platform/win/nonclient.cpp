// nonclient.cpp: drawing a top-level window's frame and caption (the menu bar comes with menus): a grey
// frame inside a black line, a caption in dark blue when the window is active and grey when not, the
// title centred on it.
#include "win/gdi.h"
#include "win/window_manager.h"

#include <cstring>

namespace win {

void paint_non_client(HWND hwnd) {
    WindowManager& wm = WindowManager::instance();
    Window* w = wm.get(hwnd);
    if (!w || (w->style & WS_CHILD) || !(w->style & WS_VISIBLE)) return;
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    const POINT client = wm.client_origin(*w);
    const int frame = client.x - w->rect.left;
    const bool captioned = (w->style & WS_CAPTION) == WS_CAPTION;
    if (frame == 0 && !captioned) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    if (frame > 0) {
        HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        RECT sides[] = {{0, 0, width, frame},
                        {0, height - frame, width, height},
                        {0, 0, frame, height},
                        {width - frame, 0, width, height}};
        for (const RECT& r : sides) FillRect(dc, &r, grey);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, width, height);
    }
    if (captioned) {
        const bool active = wm.active() == hwnd;
        RECT bar{frame, frame, width - frame, frame + GetSystemMetrics(SM_CYCAPTION)};
        HBRUSH fill = CreateSolidBrush(active ? RGB(0, 0, 128) : RGB(255, 255, 255));
        FillRect(dc, &bar, fill);
        DeleteObject(fill);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveTo(dc, bar.left, bar.bottom - 1);
        LineTo(dc, bar.right, bar.bottom - 1);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, active ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SIZE size{0, 0};
        int length = static_cast<int>(w->text.size());
        GetTextExtentPoint(dc, w->text.c_str(), length, &size);
        TextOut(dc, (bar.left + bar.right - size.cx) / 2, bar.top + (bar.bottom - bar.top - 1 - size.cy) / 2,
                w->text.c_str(), length);
    }
    if (w->menu) { // the menu bar lies between caption and client area
        int top = frame + (captioned ? GetSystemMetrics(SM_CYCAPTION) : 0);
        paint_menu_bar(hwnd, dc, RECT{frame, top, width - frame, top + GetSystemMetrics(SM_CYMENU)});
    }
    ReleaseDC(hwnd, dc);
}

} // namespace win

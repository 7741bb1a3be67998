// 3dbutton: the card's owner-drawn icon buttons -- an icon, a caption beside it for a starred text -- and
// the bevelled frame that makes them look raised, or pressed with their picture moved down and right.
#include "pvwin.h"

#include <cstring>

namespace {

int g_icon_width = 0, g_icon_height = 0; // read from the system on the first drawing

} // namespace

// flags: 4 = an outline with the current pen first; 1 = sunken; 2 = pressed (one thin line only).
void WndDraw3DRect(HDC hdc, int left, int top, int right, int bottom, unsigned flags, unsigned width) {
    if (flags & 4) {
        HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        Rectangle(hdc, left, top, right, bottom);
        SelectObject(hdc, old_brush);
        ++left, ++top, --right, --bottom;
    }
    const bool inverted = (flags & 1) || (flags & 2);
    const COLORREF white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
    HPEN light = CreatePen(PS_SOLID, 1, inverted ? grey : white);
    HPEN shadow = CreatePen(PS_SOLID, 1, inverted ? white : grey);
    HGDIOBJ remembered = SelectObject(hdc, light);
    --right, --bottom;
    for (int i = 0; i < static_cast<int>(width); ++i) {
        SelectObject(hdc, light);
        const POINT top_left[] = {{left + i, bottom - i}, {left + i, top + i}, {right + 1 - i, top + i}};
        Polyline(hdc, top_left, 3);
        if (flags & 2) break;
        SelectObject(hdc, shadow);
        const POINT bottom_right[] = {
            {left + i + 1, bottom - i}, {right - i, bottom - i}, {right - i, top + i}};
        Polyline(hdc, bottom_right, 3);
    }
    SelectObject(hdc, remembered);
    DeleteObject(light);
    DeleteObject(shadow);
}

void WndDrawIconButton(const DRAWITEMSTRUCT* item, HICON icon) {
    if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_SELECT) return;
    if (g_icon_width == 0) {
        g_icon_width = GetSystemMetrics(SM_CXICON);
        g_icon_height = GetSystemMetrics(SM_CYICON);
    }
    HDC dc = item->hDC;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    char text[32] = "";
    bool captioned = false;
    if (!icon) {
        GetWindowText(item->hwndItem, text, sizeof text);
        size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] == '*') {
            captioned = true;
            text[n - 1] = '\0';
        }
        icon = LoadIcon(reinterpret_cast<HINSTANCE>(GetWindowLong(item->hwndItem, GWL_HINSTANCE)), text);
    }
    const int pressed = item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED) ? 1 : 0;
    const RECT& r = item->rcItem;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (!captioned) {
        if (icon)
            DrawIcon(dc, (r.right - g_icon_width) / 2 + pressed, (r.bottom - g_icon_height) / 2 + pressed,
                     icon);
    } else {
        const int length = static_cast<int>(std::strlen(text));
        const int caption_width = length * tm.tmAveCharWidth;
        const int left = (r.right - (caption_width + g_icon_width)) / 2;
        if (icon) DrawIcon(dc, left + pressed - 5, (r.bottom - g_icon_height) / 2 + pressed, icon);
        SetBkMode(dc, TRANSPARENT);
        HFONT font = CreateFont(-9, -6, 0, 0, 700, 0, 0, 0, 0, 0, 0, 1, 0, "Arial");
        SelectObject(dc, font);
        TextOut(dc, left + g_icon_width + 1, (r.bottom - tm.tmHeight) / 2 + pressed, text, length);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    WndDraw3DRect(dc, r.left, r.top, r.right, r.bottom, 4 + (pressed ? 2 : 0), 2);
}

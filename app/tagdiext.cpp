// tagdiext: the panel frames -- sunken and raised -- of the card, the scheduler and the creation notice.
#include "pvwin.h"

// Black along the top and left, white along the bottom and up the right; the white pen stays selected.
void InsetPanel(int x1, int y1, int x2, int y2, HDC hdc) {
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x2, y1);
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x1, y2);
    SelectObject(hdc, GetStockObject(WHITE_PEN));
    MoveTo(hdc, x1, y2);
    LineTo(hdc, x2, y2);
    LineTo(hdc, x2, y1);
}

// The same four lines, white for top and left and black for bottom and right; the black pen stays selected.
void UpsetPanel(int x1, int y1, int x2, int y2, HDC hdc) {
    SelectObject(hdc, GetStockObject(WHITE_PEN));
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x2, y1);
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x1, y2);
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    MoveTo(hdc, x1, y2);
    LineTo(hdc, x2, y2);
    LineTo(hdc, x2, y1);
}

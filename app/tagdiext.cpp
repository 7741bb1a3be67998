// tagdiext: the panel frames -- sunken and raised -- of the card, the scheduler and the creation notice.
#include "pvwin.h"

namespace {

// Top and left in the first pen, bottom and right in the second, which stays selected.
void frame_panel(int x1, int y1, int x2, int y2, HDC hdc, int top_left_pen, int bottom_right_pen) {
    SelectObject(hdc, GetStockObject(top_left_pen));
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x2, y1);
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x1, y2);
    SelectObject(hdc, GetStockObject(bottom_right_pen));
    MoveTo(hdc, x1, y2);
    LineTo(hdc, x2, y2);
    LineTo(hdc, x2, y1);
}

} // namespace

// Black along the top and left, white along the bottom and up the right; the white pen stays selected.
void InsetPanel(int x1, int y1, int x2, int y2, HDC hdc) {
    frame_panel(x1, y1, x2, y2, hdc, BLACK_PEN, WHITE_PEN);
}

// The same four lines, white for top and left and black for bottom and right; the black pen stays selected.
void UpsetPanel(int x1, int y1, int x2, int y2, HDC hdc) {
    frame_panel(x1, y1, x2, y2, hdc, WHITE_PEN, BLACK_PEN);
}

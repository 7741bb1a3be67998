// repdlg_canvas.cpp: the report writer's drawing interface on a device context. The report speaks in
// twips from the page's top-left corner; the canvas scales them to the device's dots (the printer's, or
// the preview's pixels at its zoom) and draws with the ordinary text and line calls. Fonts are made once
// per face, size and weight and kept until the canvas goes.
#include "repdlg.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kPointsPerInch = 72.0;
constexpr double kMeasureDotsPerInch = 600.0; // a printer's

} // namespace

DcCanvas::DcCanvas(HDC hdc, double dots_per_inch_x, double dots_per_inch_y, POINT origin)
    : hdc_(hdc), scale_x_(dots_per_inch_x / kTwipsPerInch), scale_y_(dots_per_inch_y / kTwipsPerInch),
      origin_(origin) {}

DcCanvas::~DcCanvas() {
    if (old_font_) SelectObject(hdc_, old_font_);
    for (auto& [key, font] : fonts_) DeleteObject(font);
}

int DcCanvas::x(long twips) const {
    return origin_.x + static_cast<int>(std::lround(twips * scale_x_));
}

int DcCanvas::y(long twips) const {
    return origin_.y + static_cast<int>(std::lround(twips * scale_y_));
}

void DcCanvas::select(const REPORT4FONT& font, bool measuring) {
    // Text is measured at a printer's resolution whatever the device: what fits a column is then the same
    // on the screen as on paper, where a screen font's rounding to whole pixels would fit more or less.
    const double scale_y = measuring ? kMeasureDotsPerInch / kTwipsPerInch : scale_y_;
    const std::string key = std::string(measuring ? "m/" : "d/") + (font.face ? font.face : "") + "/" +
                            std::to_string(font.size) + "/" + std::to_string(font.bold) +
                            std::to_string(font.italic);
    HFONT& made = fonts_[key];
    if (!made) {
        // The height in dots of the font's size in points (negative: the character height, as the old
        // calls measured it).
        const int height =
            -static_cast<int>(std::lround(font.size * scale_y * kTwipsPerInch / kPointsPerInch));
        made = CreateFont(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic ? 1 : 0, 0, 0, 0, 0,
                          0, 0, 0, font.face);
    }
    HGDIOBJ old = SelectObject(hdc_, made);
    if (!old_font_) old_font_ = old;
}

void DcCanvas::text(long x_twips, long y_twips, const char* text, int len, const REPORT4FONT& font,
                    int align) {
    select(font);
    SIZE size{0, 0};
    GetTextExtentPoint(hdc_, text, len, &size);
    int left = x(x_twips);
    if (align == report4center) left -= size.cx / 2;
    if (align == report4right) left -= size.cx;
    SetBkMode(hdc_, TRANSPARENT);
    TextOut(hdc_, left, y(y_twips), text, len);
}

void DcCanvas::line(long x1, long y1, long x2, long y2, long thickness) {
    const int width = std::max(1, static_cast<int>(std::lround(thickness * scale_y_)));
    HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(hdc_, pen);
    MoveTo(hdc_, x(x1), y(y1));
    LineTo(hdc_, x(x2), y(y2));
    SelectObject(hdc_, old);
    DeleteObject(pen);
}

long DcCanvas::text_width(const char* text, int len, const REPORT4FONT& font) {
    select(font, true);
    SIZE size{0, 0};
    GetTextExtentPoint(hdc_, text, len, &size);
    return std::lround(size.cx * kTwipsPerInch / kMeasureDotsPerInch);
}

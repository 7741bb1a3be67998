// repdlg.h: what the report modules share: the report writer's drawing interface on a device context,
// and the preview that shows a report on the screen.
#pragma once

#include "pvwin.h"

#include <map>
#include <string>

// Draws a report's texts and lines on a device context whose dots per inch are given; `origin` is where
// the page's top-left corner lies on it. The document and page calls are the kind of output's own.
class DcCanvas : public ReportCanvas {
  public:
    DcCanvas(HDC hdc, double dots_per_inch_x, double dots_per_inch_y, POINT origin);
    ~DcCanvas() override;
    void text(long x, long y, const char* text, int len, const REPORT4FONT& font, int align) override;
    void line(long x1, long y1, long x2, long y2, long thickness) override;
    long text_width(const char* text, int len, const REPORT4FONT& font) override;

  protected:
    int x(long twips) const;
    int y(long twips) const;
    void set_origin(POINT origin) { origin_ = origin; }
    HDC hdc_;

  private:
    // Selects the font for drawing at the canvas's scale, or for measuring at a printer's.
    void select(const REPORT4FONT& font, bool measuring = false);
    double scale_x_, scale_y_; // dots per twip
    POINT origin_;
    std::map<std::string, HFONT> fonts_;
    HGDIOBJ old_font_ = nullptr;
};

// Shows the report in a preview window owned by `owner` and returns when the person closes it: the
// pages drawn as they will print, Page Up / Page Down, Home / End, zoom in and out (+ and -), Close (Esc).
// One page is drawn at a time.
int PreviewReport(HWND owner, REPORT4* r);

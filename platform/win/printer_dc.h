// printer_dc.h: the printer kind of device context. GDI (gdi.cpp) keeps the context's selections and
// settings as for any context and hands each drawing call here with what is selected; this draws it with
// cairo on a PDF surface, in dots of kPrinterDotsPerInch from the printable part's top left corner, and
// makes the document: a page for each StartPage/EndPage, streamed to its temporary file as it ends (a
// long document does not stay in memory), and at EndDoc the file kept or sent to CUPS.
#pragma once

#include "win/font.h"
#include "win/print_page.h"

#include <memory>
#include <string>
#include <string_view>

struct _cairo;         // cairo_t
struct _cairo_surface; // cairo_surface_t

namespace dos {
class AtomicFile;
}

namespace win {

class PrintFont;

// Where a printer's documents go.
struct PrintTarget {
    enum class Kind { PdfFile, Cups } kind = Kind::PdfFile;
    std::string destination; // Cups: the destination's name
    std::string file;        // PdfFile: the PDF file's path
};

// What a device context has selected, as a drawing call needs it.
struct DrawState {
    bool pen = true; // false: the null pen
    int pen_style = 0;
    int pen_width = 1;
    COLORREF pen_color = 0;
    bool brush = true; // false: the null brush
    COLORREF brush_color = 0xFFFFFF;
    const FontRequest* font = nullptr; // null: no font
    bool stock_font = false;           // the system font a new context starts with
    COLORREF text_color = 0, bk_color = 0xFFFFFF;
    bool opaque = true; // OPAQUE background mode
    UINT text_align = 0;
};

class PrinterDC {
  public:
    // `media` is the destination's page (or Letter); `page` the one asked for.
    PrinterDC(PrintTarget target, const PageSetup& media, const PageSetup& page);
    ~PrinterDC(); // a document still open is dropped
    PrinterDC(const PrinterDC&) = delete;
    PrinterDC& operator=(const PrinterDC&) = delete;

    const PrintTarget& target() const { return target_; }
    const PageSetup& media() const { return media_; }
    const PageSetup& page() const { return next_page_; }
    int caps(int index) const;
    void reset(const PageSetup& page); // from the next page on

    // The document calls, with their old results.
    int start_doc(const std::string& title_ansi, const char* output_ansi);
    int start_page();
    int end_page();
    int end_doc();
    int abort_doc();
    bool in_document() const { return surface_ != nullptr; }

    // Drawing, in dots; false outside a document.
    bool line(const DrawState& s, int x0, int y0, int x1, int y1);
    bool polyline(const DrawState& s, const POINT* points, int count);
    bool rectangle(const DrawState& s, int left, int top, int right, int bottom);
    bool ellipse(const DrawState& s, int left, int top, int right, int bottom);
    bool fill(const RECT& r, COLORREF color);
    bool pixel(int x, int y, COLORREF color);
    // Text at (x, y) placed by the alignment; ETO_OPAQUE and ETO_CLIPPED with `rect`, `dx` the advances.
    // `width` is set to the text's width (for TA_UPDATECP).
    bool text(const DrawState& s, int x, int y, std::string_view ansi, UINT options, const RECT* rect,
              const int* dx, int& width);

    // Measuring, outside a document too.
    bool metrics(const DrawState& s, TEXTMETRIC& tm);
    bool extent(const DrawState& s, std::string_view ansi, SIZE& size);

  private:
    std::shared_ptr<PrintFont> font_for(const DrawState& s);
    bool ensure_page();
    void stroke_with(const DrawState& s);
    void fail_document(); // drops the surface and the file after an error

    PrintTarget target_;
    PageSetup media_;
    PageSetup next_page_;    // for the next page that starts
    PageSetup current_page_; // the page being drawn
    std::string title_utf8_;
    std::unique_ptr<dos::AtomicFile> output_;
    _cairo_surface* surface_ = nullptr; // writes to output_
    _cairo* cr_ = nullptr;
    bool page_open_ = false;
    int pages_ = 0;
    int job_ = 0;
};

// The device contexts of the printer kind (gdi.cpp): a new context that draws through `printer`, and the
// printer of a context (null for every other kind).
HDC open_printer_dc(std::shared_ptr<PrinterDC> printer);
PrinterDC* printer_of(HDC hdc);

} // namespace win

// printer_dc.cpp: a printer device context: the document and its pages on a cairo PDF surface, and the
// GDI drawing calls made with cairo by the old pixel rules (a dot at (x, y) covers the square from
// (x, y) to (x + 1, y + 1); rectangles leave their right and bottom edges out).
#include "win/printer_dc.h"

#include "dos/atomic_file.h"
#include "win/codepage.h"
#include "win/cups_jobs.h"
#include "win/print_fonts.h"

#include <cairo-pdf.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

namespace win {

namespace {

constexpr double kPointsPerDot = kPointsPerInch / kPrinterDotsPerInch;
constexpr double kMillimetresPerPoint = 25.4 / kPointsPerInch;
// A screen pixel on paper, in dots: dashes and dots of styled pens keep their look.
constexpr double kDotsPerScreenPixel = kPrinterDotsPerInch / 96.0;
constexpr double kDash[] = {5 * kDotsPerScreenPixel, 3 * kDotsPerScreenPixel};
constexpr double kDot[] = {kDotsPerScreenPixel, kDotsPerScreenPixel};
constexpr int kStockFontCell = 16; // the system font's cell on the screen, in pixels

// The PDF surface's bytes go to the document's file.
cairo_status_t write_to(void* output, const unsigned char* data, unsigned int length) {
    return static_cast<dos::AtomicFile*>(output)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                      : CAIRO_STATUS_WRITE_ERROR;
}

int next_job_number() {
    static int job = 0;
    return ++job;
}

void set_color(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The old results for a failure: a full disk has its own.
int failure_of(int error) {
    return error == ENOSPC || error == EDQUOT ? SP_OUTOFDISK : SP_ERROR;
}

} // namespace

PrinterDC::PrinterDC(PrintTarget target, const PageSetup& media, const PageSetup& page)
    : target_(std::move(target)), media_(media), next_page_(page), current_page_(page) {}

PrinterDC::~PrinterDC() {
    if (surface_) abort_doc();
}

int PrinterDC::caps(int index) const {
    const PageSetup& p = next_page_;
    const double printable_width = p.width - p.left - p.right, printable_height = p.height - p.top - p.bottom;
    switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return static_cast<int>(std::lround(printable_width * kMillimetresPerPoint));
    case VERTSIZE: return static_cast<int>(std::lround(printable_height * kMillimetresPerPoint));
    case HORZRES: return dots_of(printable_width);
    case VERTRES: return dots_of(printable_height);
    case LOGPIXELSX:
    case LOGPIXELSY: return kPrinterDotsPerInch;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case PHYSICALWIDTH: return dots_of(p.width);
    case PHYSICALHEIGHT: return dots_of(p.height);
    case PHYSICALOFFSETX: return dots_of(p.left);
    case PHYSICALOFFSETY: return dots_of(p.top);
    default: return 0; // RASTERCAPS 0: bitmaps are not drawn on paper
    }
}

void PrinterDC::reset(const PageSetup& page) {
    next_page_ = page;
}

// ---- the document

int PrinterDC::start_doc(const std::string& title_ansi, const char* output_ansi) {
    if (surface_) return SP_ERROR; // one document at a time
    // A document may name a file of its own; for CUPS the file is only on the way.
    std::string file = target_.kind == PrintTarget::Kind::PdfFile ? target_.file : "";
    if (output_ansi && *output_ansi) file = utf8_of_ansi(output_ansi);
    int error = 0;
    output_ = dos::AtomicFile::create(file, error);
    if (!output_) return failure_of(error);
    title_utf8_ = utf8_of_ansi(title_ansi);
    current_page_ = next_page_;
    surface_ = cairo_pdf_surface_create_for_stream(write_to, output_.get(), current_page_.width,
                                                   current_page_.height);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_utf8_.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Parvela");
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        fail_document();
        return SP_ERROR;
    }
    page_open_ = false;
    pages_ = 0;
    job_ = next_job_number();
    return job_;
}

int PrinterDC::start_page() {
    if (!surface_) return SP_ERROR;
    if (page_open_) return 1;
    current_page_ = next_page_;
    cairo_pdf_surface_set_size(surface_, current_page_.width, current_page_.height);
    // Dots from the printable part's corner; nothing lands outside that part.
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    cairo_scale(cr_, kPointsPerDot, kPointsPerDot);
    cairo_translate(cr_, current_page_.left / kPointsPerDot, current_page_.top / kPointsPerDot);
    cairo_rectangle(cr_, 0, 0,
                    (current_page_.width - current_page_.left - current_page_.right) / kPointsPerDot,
                    (current_page_.height - current_page_.top - current_page_.bottom) / kPointsPerDot);
    cairo_clip(cr_);
    page_open_ = true;
    return 1;
}

int PrinterDC::end_page() {
    if (!surface_) return SP_ERROR;
    start_page(); // a page nobody opened is a blank one
    cairo_show_page(cr_);
    page_open_ = false;
    ++pages_;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        const int error = output_ ? output_->error() : 0;
        fail_document();
        return failure_of(error);
    }
    return 1;
}

int PrinterDC::end_doc() {
    if (!surface_) return SP_ERROR;
    if (page_open_) {
        const int ended = end_page();
        if (ended <= 0) return ended;
    }
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    std::unique_ptr<dos::AtomicFile> output = std::move(output_); // removes the file on the way out
    const bool written = output->finish() && status == CAIRO_STATUS_SUCCESS;
    if (!written) return failure_of(output->error());
    if (output->becomes_file()) return output->commit() ? job_ : failure_of(output->error());
    std::string why;
    if (cups::submit_pdf(target_.destination, output->path(), title_utf8_, current_page_, why) <= 0) {
        std::fprintf(stderr, "parvela: printing to %s failed: %s\n", target_.destination.c_str(),
                     why.c_str());
        return SP_ERROR;
    }
    return job_;
}

int PrinterDC::abort_doc() {
    if (!surface_) return SP_ERROR;
    fail_document();
    return 1;
}

void PrinterDC::fail_document() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
    page_open_ = false;
    output_.reset(); // the file goes
}

bool PrinterDC::ensure_page() {
    return surface_ && start_page() > 0;
}

// ---- drawing

void PrinterDC::stroke_with(const DrawState& s) {
    set_color(cr_, s.pen_color);
    cairo_set_line_width(cr_, std::max(1, s.pen_width));
    if (s.pen_style == PS_DASH)
        cairo_set_dash(cr_, kDash, 2, 0);
    else if (s.pen_style == PS_DOT)
        cairo_set_dash(cr_, kDot, 2, 0);
    else
        cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_stroke(cr_);
}

bool PrinterDC::line(const DrawState& s, int x0, int y0, int x1, int y1) {
    if (!ensure_page()) return false;
    if (!s.pen) return true;
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    stroke_with(s);
    return true;
}

bool PrinterDC::polyline(const DrawState& s, const POINT* points, int count) {
    if (!ensure_page()) return false;
    if (!s.pen) return true;
    cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
    stroke_with(s);
    return true;
}

bool PrinterDC::rectangle(const DrawState& s, int left, int top, int right, int bottom) {
    if (!ensure_page()) return false;
    // The interior; with a pen, the border is drawn over its edge. Right and bottom stay out.
    if (s.brush && right - 1 > left && bottom - 1 > top) {
        set_color(cr_, s.brush_color);
        cairo_rectangle(cr_, left, top, right - 1 - left, bottom - 1 - top);
        cairo_fill(cr_);
    }
    if (s.pen) {
        cairo_rectangle(cr_, left + 0.5, top + 0.5, right - 1 - left, bottom - 1 - top);
        stroke_with(s);
    }
    return true;
}

bool PrinterDC::ellipse(const DrawState& s, int left, int top, int right, int bottom) {
    if (right - left < 2 || bottom - top < 2 || !ensure_page()) return false;
    const double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
    cairo_save(cr_);
    cairo_translate(cr_, left + 0.5 + rx, top + 0.5 + ry);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_); // the path stays; the pen is not scaled with it
    if (s.brush) {
        set_color(cr_, s.brush_color);
        cairo_fill_preserve(cr_);
    }
    if (s.pen)
        stroke_with(s);
    else
        cairo_new_path(cr_);
    return true;
}

bool PrinterDC::fill(const RECT& r, COLORREF color) {
    if (!ensure_page()) return false;
    if (r.right <= r.left || r.bottom <= r.top) return true;
    set_color(cr_, color);
    cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr_);
    return true;
}

bool PrinterDC::pixel(int x, int y, COLORREF color) {
    return fill(RECT{x, y, x + 1, y + 1}, color);
}

// ---- text

std::shared_ptr<PrintFont> PrinterDC::font_for(const DrawState& s) {
    if (!s.font) return nullptr;
    if (!s.stock_font) return PrintFont::load(*s.font);
    // The system font keeps its size on paper.
    FontRequest request = *s.font;
    request.height = kStockFontCell * kPrinterDotsPerInch / 96;
    return PrintFont::load(request);
}

bool PrinterDC::text(const DrawState& s, int x, int y, std::string_view ansi, UINT options, const RECT* rect,
                     const int* dx, int& width) {
    std::shared_ptr<PrintFont> font = font_for(s);
    if (!font || !ensure_page()) return false;
    std::vector<double> advances(ansi.size());
    double total = 0;
    for (size_t i = 0; i < ansi.size(); ++i)
        total += advances[i] = dx ? dx[i] : font->advance(static_cast<uint8_t>(ansi[i]));
    width = static_cast<int>(std::lround(total));

    // Where (x, y) is on the text.
    double left = x;
    if ((s.text_align & TA_CENTER) == TA_CENTER)
        left -= width / 2.0;
    else if (s.text_align & TA_RIGHT)
        left -= width;
    int top = y;
    if ((s.text_align & TA_BASELINE) == TA_BASELINE)
        top -= font->ascent();
    else if (s.text_align & TA_BOTTOM)
        top -= font->height();

    cairo_save(cr_);
    if (rect && (options & ETO_CLIPPED)) {
        cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_clip(cr_);
    }
    set_color(cr_, s.bk_color);
    if (rect && (options & ETO_OPAQUE)) {
        cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_fill(cr_);
    }
    if (s.opaque) {
        cairo_rectangle(cr_, left, top, width, font->height());
        cairo_fill(cr_);
    }
    // One glyph for each character, placed by the advances measured (or given), and the text itself
    // beside them, so that the PDF's text reads back as it was written.
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs(ansi.size());
    std::vector<cairo_text_cluster_t> clusters(ansi.size());
    const double baseline = top + font->ascent();
    double pen = left;
    for (size_t i = 0; i < ansi.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(ansi[i]);
        const size_t before = utf8.size();
        append_utf8(utf8, unicode_of_ansi(c));
        clusters[i] = cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1};
        glyphs[i] = cairo_glyph_t{font->glyph_index(c), pen, baseline};
        pen += advances[i];
    }
    set_color(cr_, s.text_color);
    cairo_set_font_face(cr_, font->face());
    cairo_set_font_matrix(cr_, &font->matrix());
    cairo_set_font_options(cr_, font->options());
    if (!glyphs.empty())
        cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
    if (font->request().underline && width > 0) {
        cairo_rectangle(cr_, left, baseline + font->underline_offset(), width, font->underline_thickness());
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
    return true;
}

bool PrinterDC::metrics(const DrawState& s, TEXTMETRIC& tm) {
    std::shared_ptr<PrintFont> font = font_for(s);
    if (!font) return false;
    tm = TEXTMETRIC{};
    tm.tmHeight = font->height();
    tm.tmAscent = font->ascent();
    tm.tmDescent = font->descent();
    tm.tmInternalLeading = font->internal_leading();
    tm.tmAveCharWidth = font->average_width();
    tm.tmMaxCharWidth = font->max_width();
    tm.tmWeight = font->request().weight;
    tm.tmItalic = font->request().italic;
    tm.tmUnderlined = font->request().underline;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = kPrinterDotsPerInch;
    return true;
}

bool PrinterDC::extent(const DrawState& s, std::string_view ansi, SIZE& size) {
    std::shared_ptr<PrintFont> font = font_for(s);
    if (!font) return false;
    size.cx = font->text_width(ansi);
    size.cy = font->height();
    return true;
}

} // namespace win

// ---- the document calls

using win::printer_of;

int StartDoc(HDC hdc, const DOCINFO* info) {
    win::PrinterDC* p = printer_of(hdc);
    if (!p) return SP_ERROR;
    return p->start_doc(info && info->lpszDocName ? info->lpszDocName : "",
                        info ? info->lpszOutput : nullptr);
}

int StartPage(HDC hdc) {
    win::PrinterDC* p = printer_of(hdc);
    return p ? p->start_page() : SP_ERROR;
}

int EndPage(HDC hdc) {
    win::PrinterDC* p = printer_of(hdc);
    return p ? p->end_page() : SP_ERROR;
}

int EndDoc(HDC hdc) {
    win::PrinterDC* p = printer_of(hdc);
    return p ? p->end_doc() : SP_ERROR;
}

int AbortDoc(HDC hdc) {
    win::PrinterDC* p = printer_of(hdc);
    return p ? p->abort_doc() : SP_ERROR;
}

HDC ResetDC(HDC hdc, const DEVMODE* mode) {
    win::PrinterDC* p = printer_of(hdc);
    if (!p) return nullptr;
    p->reset(win::page_from_devmode(mode, p->media()));
    return hdc;
}

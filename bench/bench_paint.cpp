// bench_paint: one paint of a window like the contact card -- three panels filled grey, four sunken
// bevelled frames, twenty runs of text in the card font (bold Arial, 9 pixels), and a 320 x 200
// 256-colour photograph stretched into a 150 x 100 frame -- drawn by our GDI into a window, and the same
// scene drawn by cairo into an image surface. After the runs the ratio ours / cairo is printed. With
// PV_BENCH_SNAPSHOTS=DIR both pictures are also written there as card-ours.png and card-cairo.png.
#include "ratio_reporter.h"
#include "win/display.h"
#include "win/gdi.h"

#include <cairo.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 330;
constexpr int kPhotoWidth = 320, kPhotoHeight = 200;

struct Panel {
    int left, top, right, bottom;
};
constexpr Panel kPanels[] = {{7, 48, 303, 112}, {7, 128, 303, 212}, {7, 228, 303, 292}};
constexpr Panel kPictureFrame = {314, 49, 467, 152};
constexpr int kLineTops[] = {50, 70, 90, 130, 150, 170, 190, 230, 250, 270};
const char* const kLabels[] = {"First:  ", "Last:   ", "Company:", "Street: ", "City:   ",
                               "State:  ", "Zip:    ", "Phone:  ", "Aux:    ", "Fax:    "};
const char* const kValues[] = {
    "Margaret", "Hollingsworth", "Northwind Traders Ltd.", "1024 Harbour View Road", "Port Elizabeth",
    "NJ",       "08348-1127",    "(609) 555-0143",         "(609) 555-0199",         "(609) 555-0150"};

// A photograph: a 256-colour palette of greys and tints, and rows of gradients and stripes.
struct Photo {
    std::vector<uint8_t> bits; // bottom-up rows, each padded to 4 bytes (320 already is)
    std::vector<uint8_t> info_bytes;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(info_bytes.data()); }
    uint32_t colour(int index) const {
        const RGBQUAD& q = info()->bmiColors[index];
        return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
    }
};

Photo make_photo() {
    Photo p;
    p.info_bytes.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(p.info_bytes.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = kPhotoWidth;
    info->bmiHeader.biHeight = kPhotoHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
        RGBQUAD& q = info->bmiColors[i];
        q.rgbRed = static_cast<BYTE>(i);
        q.rgbGreen = static_cast<BYTE>((i * 3) & 0xFF);
        q.rgbBlue = static_cast<BYTE>(255 - i);
    }
    p.bits.resize(static_cast<size_t>(kPhotoWidth) * kPhotoHeight);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x)
            p.bits[static_cast<size_t>(y) * kPhotoWidth + x] = static_cast<uint8_t>((x + y * 3) ^ (y << 2));
    return p;
}

// Where to write the pictures, or empty.
std::string snapshot_path(const char* name) {
    const char* dir = std::getenv("PV_BENCH_SNAPSHOTS");
    return dir ? std::string(dir) + "/" + name : std::string();
}

const Photo& photo() {
    static const Photo p = make_photo();
    return p;
}

// ---- ours

LRESULT CALLBACK CardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void inset_panel(HDC dc, const Panel& p) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, p.left, p.top);
    LineTo(dc, p.right, p.top);
    MoveTo(dc, p.left, p.top);
    LineTo(dc, p.left, p.bottom);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, p.left, p.bottom);
    LineTo(dc, p.right, p.bottom);
    LineTo(dc, p.right, p.top);
}

void paint_ours(HDC dc) {
    HFONT font = CreateFont(-9, -6, 0, 0, 700, 0, 0, 0, 0, 0, 0, 1, 0, "Arial");
    HGDIOBJ old_font = SelectObject(dc, font);
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    for (const Panel& p : kPanels) Rectangle(dc, p.left, p.top, p.right, p.bottom);
    for (const Panel& p : kPanels) inset_panel(dc, p);
    inset_panel(dc, kPictureFrame);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int k = 0; k < 10; ++k) {
        TextOut(dc, 10, kLineTops[k], kLabels[k], 8);
        TextOut(dc, 80, kLineTops[k], kValues[k], static_cast<int>(std::strlen(kValues[k])));
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 315, 50, 150, 100, 0, 0, kPhotoWidth, kPhotoHeight, photo().bits.data(), photo().info(),
                  DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old_font);
    DeleteObject(font);
}

void BM_CardPaint_Ours(benchmark::State& state) {
    WNDCLASS wc{};
    wc.lpfnWndProc = CardProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "BenchCard";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("BenchCard", "Card", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
    HDC dc = GetDC(hwnd);
    paint_ours(dc); // fonts and glyphs found once, as after the program's first paint
    for (auto _ : state) paint_ours(dc);
    std::string why;
    if (std::string path = snapshot_path("card-ours.png"); !path.empty())
        win::write_window_png(hwnd, path, why);
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
}

// ---- cairo

void line(cairo_t* cr, double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x1 + 0.5, y1 + 0.5); // through the pixels' centres, one pixel wide
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
}

void inset_panel(cairo_t* cr, const Panel& p) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    line(cr, p.left, p.top, p.right - 1, p.top);
    line(cr, p.left, p.top, p.left, p.bottom - 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    line(cr, p.left, p.bottom, p.right - 1, p.bottom);
    line(cr, p.right, p.bottom, p.right, p.top + 1);
    cairo_stroke(cr);
}

// cairo has no palette images: the photograph is expanded to 32 bits, then scaled.
void paint_photo(cairo_t* cr, cairo_surface_t* expanded) {
    const Photo& p = photo();
    cairo_surface_flush(expanded);
    uint8_t* data = cairo_image_surface_get_data(expanded);
    const int stride = cairo_image_surface_get_stride(expanded);
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* src = p.bits.data() + static_cast<size_t>(kPhotoHeight - 1 - y) * kPhotoWidth;
        for (int x = 0; x < kPhotoWidth; ++x) row[x] = p.colour(src[x]);
    }
    cairo_surface_mark_dirty(expanded);
    cairo_save(cr);
    cairo_rectangle(cr, 315, 50, 150, 100);
    cairo_clip(cr);
    cairo_translate(cr, 315, 50);
    cairo_scale(cr, 150.0 / kPhotoWidth, 100.0 / kPhotoHeight);
    cairo_set_source_surface(cr, expanded, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

void paint_cairo(cairo_surface_t* target, cairo_surface_t* expanded, cairo_font_options_t* options) {
    cairo_t* cr = cairo_create(target);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 192 / 255.0, 192 / 255.0, 192 / 255.0);
    for (const Panel& p : kPanels) cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
    cairo_fill(cr);
    for (const Panel& p : kPanels) inset_panel(cr, p);
    inset_panel(cr, kPictureFrame);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9);
    cairo_set_font_options(cr, options);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int k = 0; k < 10; ++k) {
        const double baseline = kLineTops[k] + 8; // the text's top at the line's top
        cairo_move_to(cr, 10, baseline);
        cairo_show_text(cr, kLabels[k]);
        cairo_move_to(cr, 80, baseline);
        cairo_show_text(cr, kValues[k]);
    }
    paint_photo(cr, expanded);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void BM_CardPaint_Cairo(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_surface_t* expanded = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPhotoWidth, kPhotoHeight);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    paint_cairo(target, expanded, options);
    for (auto _ : state) paint_cairo(target, expanded, options);
    if (std::string path = snapshot_path("card-cairo.png"); !path.empty())
        cairo_surface_write_to_png(target, path.c_str());
    cairo_font_options_destroy(options);
    cairo_surface_destroy(expanded);
    cairo_surface_destroy(target);
}

} // namespace

BENCHMARK(BM_CardPaint_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardPaint_Cairo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, bench::RatioReporter("_Ours", "_Cairo", "cairo"));
}

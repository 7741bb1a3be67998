// gdi.cpp: GDI objects (pens, brushes), device contexts on window surfaces, painting, and the drawing of
// lines, rectangles, ellipses and pixels by the old rules. A printer device context keeps its selections
// here too and hands its drawing to its printer (printer_dc.h).
#include "win/gdi.h"
#include "win/handles.h"
#include "win/print.h"
#include "win/printer_dc.h"

#include "win/dib.h"
#include "win/display.h"
#include "win/font.h"
#include "win/global_memory.h"
#include "win/window_manager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace win {

namespace {

enum class Kind { Pen, Brush, Font, Bitmap, Palette };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    Kind kind;
    int style = 0; // pen style
    int width = 1;
    COLORREF color = 0;
    bool null = false; // the null pen or brush: draws nothing
    bool stock = false;
    FontRequest font;             // a font: what was asked for
    std::shared_ptr<Font> loaded; // and what it found, once used
    std::shared_ptr<Surface> bitmap;
    std::vector<PALETTEENTRY> palette;
};

struct DeviceContext {
    HWND hwnd = nullptr;
    Surface* surface = nullptr;
    POINT origin{}; // where the window's client (0, 0) lies on the surface
    RECT clip{};    // surface coordinates
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    COLORREF text_color = 0, bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    int stretch_mode = BLACKONWHITE;
    POINT position{};
    bool memory = false; // a memory context: draws on the bitmap selected into it
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ palette = nullptr;
    UINT text_align = TA_LEFT | TA_TOP;
    std::shared_ptr<PrinterDC> printer; // a printer device context: no surface, drawn by the printer
};

class Gdi {
  public:
    static Gdi& instance() {
        static Gdi gdi;
        return gdi;
    }

    HGDIOBJ add(GdiObject o) {
        return reinterpret_cast<HGDIOBJ>(objects_.add(o));
    }
    GdiObject* object(HGDIOBJ h) {
        return objects_.find(h);
    }
    bool remove(HGDIOBJ h) {
        GdiObject* o = object(h);
        if (!o) return false;
        if (!o->stock) objects_.erase(h);
        return true;
    }
    static constexpr int kDefaultBitmap = DEFAULT_PALETTE + 1; // what a new memory context draws on: 1 x 1

    HGDIOBJ stock(int which) {
        if (which < 0 || which > kDefaultBitmap || (which > NULL_PEN && which < SYSTEM_FONT) || which == 14)
            return nullptr;
        if (!stock_[which]) {
            GdiObject o(Kind::Brush);
            o.stock = true;
            static const COLORREF kBrushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                                RGB(64, 64, 64), RGB(0, 0, 0)};
            if (which <= BLACK_BRUSH)
                o.color = kBrushes[which];
            else if (which == NULL_BRUSH)
                o.null = true;
            else if (which <= NULL_PEN) {
                o.kind = Kind::Pen;
                o.color = which == WHITE_PEN ? RGB(255, 255, 255) : 0;
                o.null = which == NULL_PEN;
            } else if (which == SYSTEM_FONT) {
                o.kind = Kind::Font;
                o.font.face = "System";
                o.font.weight = FW_BOLD;
                o.font.height = 16;
            } else if (which == DEFAULT_PALETTE) {
                o.kind = Kind::Palette;
                o.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            } else {
                o.kind = Kind::Bitmap;
                o.bitmap = std::make_shared<Surface>();
                o.bitmap->resize(1, 1, 0);
            }
            stock_[which] = add(o);
        }
        return stock_[which];
    }

    enum class Area { Client, Paint, Window };

    HDC open(HWND hwnd, Area area) {
        WindowManager& wm = WindowManager::instance();
        DeviceContext dc;
        dc.hwnd = hwnd;
        RECT client;
        dc.surface = wm.surface_for(hwnd, dc.origin, client);
        if (!dc.surface) return nullptr;
        dc.clip = client;
        if (area == Area::Window) { // the window's whole area, frame and caption
            const win::Window& w = *wm.get(hwnd);
            if (w.style & WS_CHILD) { // inside its parent's client area
                POINT parent_origin;
                RECT parent_client;
                wm.surface_for(w.parent, parent_origin, parent_client);
                const POINT offset = wm.client_offset(w);
                dc.origin = POINT{dc.origin.x - offset.x, dc.origin.y - offset.y};
                dc.clip = intersect(RECT{dc.origin.x, dc.origin.y, dc.origin.x + (w.rect.right - w.rect.left),
                                         dc.origin.y + (w.rect.bottom - w.rect.top)},
                                    parent_client);
            } else {
                dc.origin = POINT{0, 0};
                dc.clip = RECT{0, 0, dc.surface->width, dc.surface->height};
            }
        }
        if (area == Area::Paint) { // painting is clipped to the part asked for
            const RECT& inv = wm.get(hwnd)->invalid;
            dc.clip = intersect(client, RECT{dc.origin.x + inv.left, dc.origin.y + inv.top,
                                             dc.origin.x + inv.right, dc.origin.y + inv.bottom});
        }
        return add(dc);
    }
    HDC open_memory() {
        DeviceContext dc;
        dc.memory = true;
        dc.bitmap = stock(kDefaultBitmap);
        dc.surface = object(dc.bitmap)->bitmap.get();
        dc.clip = RECT{0, 0, 1, 1};
        return add(dc);
    }
    HDC open_printer(std::shared_ptr<PrinterDC> printer) {
        DeviceContext dc;
        dc.printer = std::move(printer);
        return add(dc);
    }
    // A new context starts with the black pen, the white brush, the system font and the default palette.
    HDC add(DeviceContext dc) {
        dc.pen = stock(BLACK_PEN);
        dc.brush = stock(WHITE_BRUSH);
        dc.font = stock(SYSTEM_FONT);
        dc.palette = stock(DEFAULT_PALETTE);
        return reinterpret_cast<HDC>(dcs_.add(dc));
    }
    bool selected_anywhere(HGDIOBJ object) const {
        for (const auto& [h, dc] : dcs_)
            if (dc.bitmap == object) return true;
        return false;
    }
    DeviceContext* dc(HDC h) {
        return dcs_.find(h);
    }
    void close(HDC h) {
        DeviceContext* found = dcs_.find(h);
        if (!found) return;
        if (found->surface && !found->memory) found->surface->dirty = true;
        dcs_.erase(h);
    }

  private:
    Gdi() = default;
    HandleTable<GdiObject> objects_{HandleKind::GdiObject};
    HandleTable<DeviceContext> dcs_{HandleKind::DeviceContext};
    HGDIOBJ stock_[kDefaultBitmap + 1] = {};
};

Gdi& gdi() {
    return Gdi::instance();
}

// ---- pixels

void plot(DeviceContext& dc, int x, int y, uint32_t pixel) {
    int sx = x + dc.origin.x, sy = y + dc.origin.y;
    if (sx < dc.clip.left || sx >= dc.clip.right || sy < dc.clip.top || sy >= dc.clip.bottom) return;
    dc.surface->row(sy)[sx] = pixel;
}

void fill(DeviceContext& dc, RECT r, uint32_t pixel) {
    r = intersect(
        RECT{r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x, r.bottom + dc.origin.y},
        dc.clip);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(dc.surface->row(y) + r.left, dc.surface->row(y) + r.right, pixel);
}

// A pen's dot: its width wide, centred on the point.
void dot(DeviceContext& dc, const GdiObject& pen, int x, int y) {
    uint32_t p = pixel_of(pen.color);
    if (pen.width <= 1) return plot(dc, x, y, p);
    int half = pen.width / 2;
    fill(dc, RECT{x - half, y - half, x - half + pen.width, y - half + pen.width}, p);
}

// From (x0, y0) to (x1, y1), the last point left out.
void line(DeviceContext& dc, int x0, int y0, int x1, int y1) {
    GdiObject* pen = gdi().object(dc.pen);
    if (!pen || pen->null || pen->style == PS_NULL) return;
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy, step = 0;
    while (x0 != x1 || y0 != y1) {
        bool on = pen->style == PS_SOLID || (pen->style == PS_DASH ? step % 8 < 5 : step % 2 == 0);
        if (on) dot(dc, *pen, x0, y0);
        ++step;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// The font selected into a context, loaded on first use; null when no face can be loaded.
Font* font_of(DeviceContext& dc) {
    GdiObject* o = gdi().object(dc.font);
    if (!o || o->kind != Kind::Font) return nullptr;
    if (!o->loaded) o->loaded = Font::load(o->font);
    return o->loaded.get();
}

const GdiObject* brush_of(DeviceContext& dc) {
    GdiObject* b = gdi().object(dc.brush);
    return b && !b->null ? b : nullptr;
}

// What a printer needs of the context's selections.
DrawState draw_state(DeviceContext& dc) {
    DrawState s;
    GdiObject* pen = gdi().object(dc.pen);
    s.pen = pen && !pen->null && pen->style != PS_NULL;
    if (pen) s.pen_style = pen->style, s.pen_width = pen->width, s.pen_color = pen->color;
    const GdiObject* brush = brush_of(dc);
    s.brush = brush != nullptr;
    if (brush) s.brush_color = brush->color;
    GdiObject* font = gdi().object(dc.font);
    if (font && font->kind == Kind::Font) s.font = &font->font, s.stock_font = font->stock;
    s.text_color = dc.text_color;
    s.bk_color = dc.bk_color;
    s.opaque = dc.bk_mode == OPAQUE;
    s.text_align = dc.text_align;
    return s;
}

} // namespace

HDC open_printer_dc(std::shared_ptr<PrinterDC> printer) {
    return printer ? gdi().open_printer(std::move(printer)) : nullptr;
}

PrinterDC* printer_of(HDC hdc) {
    DeviceContext* dc = gdi().dc(hdc);
    return dc ? dc->printer.get() : nullptr;
}

} // namespace win

using win::DeviceContext;
using win::gdi;
using win::GdiObject;
using win::Kind;
using win::WindowManager;

namespace {

// Sets one setting of a context and gives back what it was (0 for no such context).
template <class T>
T swap_setting(HDC hdc, T DeviceContext::*setting, T value) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return T{};
    T old = dc->*setting;
    dc->*setting = value;
    return old;
}

} // namespace

HGDIOBJ GetStockObject(int which) {
    return gdi().stock(which);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    GdiObject o(Kind::Pen);
    o.style = style;
    o.width = std::max(1, width);
    o.color = color;
    o.null = style == PS_NULL;
    return gdi().add(o);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject o(Kind::Brush);
    o.color = color;
    return gdi().add(o);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DeviceContext* dc = gdi().dc(hdc);
    GdiObject* o = gdi().object(object);
    if (!dc || !o || o->kind == Kind::Palette) return nullptr;
    if (o->kind == Kind::Bitmap) { // only a memory context draws on a bitmap
        if (!dc->memory || gdi().selected_anywhere(object)) return nullptr;
        HGDIOBJ old = dc->bitmap;
        dc->bitmap = object;
        dc->surface = o->bitmap.get();
        dc->origin = POINT{0, 0};
        dc->clip = RECT{0, 0, o->bitmap->width, o->bitmap->height};
        return old;
    }
    HGDIOBJ* slot = o->kind == Kind::Pen ? &dc->pen : o->kind == Kind::Brush ? &dc->brush : &dc->font;
    HGDIOBJ old = *slot;
    *slot = object;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (gdi().selected_anywhere(object)) return FALSE; // a bitmap in use stays
    return gdi().remove(object);
}

HDC CreateCompatibleDC(HDC) {
    return gdi().open_memory();
}

BOOL DeleteDC(HDC hdc) {
    if (!gdi().dc(hdc)) return FALSE;
    gdi().close(hdc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!gdi().dc(hdc) || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    GdiObject o(Kind::Bitmap);
    o.bitmap = std::make_shared<win::Surface>();
    o.bitmap->resize(width, height, 0);
    return gdi().add(o);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int x_src, int y_src, DWORD rop) {
    DeviceContext* d = gdi().dc(dest);
    if (!d || width <= 0 || height <= 0) return FALSE;
    if (rop == BLACKNESS || rop == WHITENESS) {
        const RECT r{x, y, x + width, y + height};
        if (d->printer) return d->printer->fill(r, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
        win::fill(*d, r, rop == BLACKNESS ? 0 : 0xFFFFFF);
        return TRUE;
    }
    DeviceContext* s = gdi().dc(src);
    if (!s || rop != SRCCOPY || d->printer || s->printer) return FALSE; // no pixels on paper
    // Read first, so that a copy within one surface does not read what it has just written.
    std::vector<uint32_t> block(static_cast<size_t>(width) * height);
    std::vector<bool> present(block.size());
    for (int row = 0; row < height; ++row) {
        int sy = y_src + row + s->origin.y;
        for (int col = 0; col < width; ++col) {
            int sx = x_src + col + s->origin.x;
            if (sx < 0 || sy < 0 || sx >= s->surface->width || sy >= s->surface->height) continue;
            block[static_cast<size_t>(row) * width + col] = s->surface->row(sy)[sx];
            present[static_cast<size_t>(row) * width + col] = true;
        }
    }
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            if (present[static_cast<size_t>(row) * width + col])
                win::plot(*d, x + col, y + row, block[static_cast<size_t>(row) * width + col]);
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    GdiObject* o = gdi().object(object);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Bitmap: {
        BITMAP b{0, o->bitmap->width, o->bitmap->height, o->bitmap->width * 4, 1, 32, nullptr};
        if (out && size >= static_cast<int>(sizeof b)) std::memcpy(out, &b, sizeof b);
        return static_cast<int>(sizeof b);
    }
    case Kind::Pen: {
        LOGPEN p{static_cast<UINT>(o->null ? PS_NULL : o->style), POINT{o->width, 0}, o->color};
        if (out && size >= static_cast<int>(sizeof p)) std::memcpy(out, &p, sizeof p);
        return static_cast<int>(sizeof p);
    }
    case Kind::Brush: {
        LOGBRUSH b{o->null ? 1u : 0u, o->color, 0}; // BS_SOLID or BS_NULL
        if (out && size >= static_cast<int>(sizeof b)) std::memcpy(out, &b, sizeof b);
        return static_cast<int>(sizeof b);
    }
    case Kind::Palette: {
        WORD n = static_cast<WORD>(o->palette.size());
        if (out && size >= 2) std::memcpy(out, &n, 2);
        return 2;
    }
    default: return 0;
    }
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    GdiObject o(Kind::Palette);
    o.palette.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return gdi().add(o);
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    DeviceContext* dc = gdi().dc(hdc);
    GdiObject* o = gdi().object(palette);
    if (!dc || !o || o->kind != Kind::Palette) return nullptr;
    HPALETTE old = dc->palette;
    dc->palette = palette;
    return old;
}

// On a palette display the colours of the selected palette are the ones mapped; on true colour, none
// need to be.
UINT RealizePalette(HDC hdc) {
    DeviceContext* dc = gdi().dc(hdc);
    GdiObject* o = dc ? gdi().object(dc->palette) : nullptr;
    if (!o) return 0;
    return win::display_depth() == 8 ? static_cast<UINT>(o->palette.size()) : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return 0;
    if (dc->printer) return dc->printer->caps(index);
    const int depth = dc->memory ? 32 : win::display_depth();
    switch (index) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    case NUMCOLORS: return depth <= 8 ? 1 << depth : -1;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB | (depth == 8 ? RC_PALETTE : 0);
    case SIZEPALETTE: return depth == 8 ? 256 : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

HDC GetDC(HWND hwnd) {
    return gdi().open(hwnd, win::Gdi::Area::Client);
}
HDC GetWindowDC(HWND hwnd) {
    return gdi().open(hwnd, win::Gdi::Area::Window);
}

int ReleaseDC(HWND, HDC hdc) {
    if (!gdi().dc(hdc)) return 0;
    gdi().close(hdc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    WindowManager& wm = WindowManager::instance();
    win::Window* w = wm.get(hwnd);
    if (!w || !ps) return nullptr;
    if ((w->style & WS_CHILD) && wm.client_offset(*w).x > 0) win::paint_non_client(hwnd); // its border
    HDC hdc = gdi().open(hwnd, win::Gdi::Area::Paint);
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = w->invalid;
    bool erase = w->erase_pending;
    wm.validate(hwnd, nullptr);
    wm.invalidate_children_under(hwnd, ps->rcPaint); // they lie on top of what is painted now
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    WindowManager::instance().invalidate(hwnd, rect, erase);
}
void ValidateRect(HWND hwnd, const RECT* rect) {
    WindowManager::instance().validate(hwnd, rect);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    win::Window* w = WindowManager::instance().get(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->invalid;
    return !win::empty(w->invalid);
}

int SetBkMode(HDC hdc, int mode) {
    return swap_setting(hdc, &DeviceContext::bk_mode, mode);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return swap_setting(hdc, &DeviceContext::bk_color, color);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return swap_setting(hdc, &DeviceContext::text_color, color);
}

COLORREF GetTextColor(HDC hdc) {
    DeviceContext* dc = gdi().dc(hdc);
    return dc ? dc->text_color : 0;
}

DWORD MoveTo(HDC hdc, int x, int y) {
    POINT old{0, 0};
    MoveToEx(hdc, x, y, &old);
    return static_cast<DWORD>(LOWORD(static_cast<uintptr_t>(old.x))) |
           static_cast<DWORD>(LOWORD(static_cast<uintptr_t>(old.y))) << 16;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return FALSE;
    if (!dc->printer)
        win::line(*dc, dc->position.x, dc->position.y, x, y);
    else if (!dc->printer->line(win::draw_state(*dc), dc->position.x, dc->position.y, x, y))
        return FALSE; // outside a document
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    if (dc->printer) return dc->printer->polyline(win::draw_state(*dc), points, count);
    for (int i = 1; i < count; ++i)
        win::line(*dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return FALSE;
    if (dc->printer) return dc->printer->rectangle(win::draw_state(*dc), left, top, right, bottom);
    GdiObject* pen = gdi().object(dc->pen);
    bool outline = pen && !pen->null && pen->style != PS_NULL;
    // The interior; with a pen, the border is drawn over its edge. Right and bottom stay out.
    if (const GdiObject* b = win::brush_of(*dc))
        win::fill(*dc, RECT{left, top, right - 1, bottom - 1}, win::pixel_of(b->color));
    if (outline) {
        POINT corners[] = {
            {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
        Polyline(hdc, corners, 5);
    }
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || right - left < 2 || bottom - top < 2) return FALSE;
    if (dc->printer) return dc->printer->ellipse(win::draw_state(*dc), left, top, right, bottom);
    double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
    const GdiObject* brush = win::brush_of(*dc);
    GdiObject* pen = gdi().object(dc->pen);
    bool outline = pen && !pen->null && pen->style != PS_NULL;
    for (int y = top; y < bottom; ++y) {
        double t = (y - cy) / std::max(ry, 0.5);
        if (std::fabs(t) > 1.0) continue;
        int half = static_cast<int>(std::lround(rx * std::sqrt(1.0 - t * t)));
        int x0 = static_cast<int>(std::lround(cx)) - half, x1 = static_cast<int>(std::lround(cx)) + half;
        if (brush) win::fill(*dc, RECT{x0, y, x1 + 1, y + 1}, win::pixel_of(brush->color));
        if (outline) {
            win::dot(*dc, *pen, x0, y);
            win::dot(*dc, *pen, x1, y);
        }
    }
    return TRUE;
}

// A brush value from 1 to 21 is a system colour's index + 1, as a window class's background may give it.
constexpr uintptr_t kSystemColourBrushes = COLOR_BTNHIGHLIGHT + 1;

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = gdi().dc(hdc);
    const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= kSystemColourBrushes) {
        if (!dc || !rect) return 0;
        if (dc->printer) return dc->printer->fill(*rect, GetSysColor(static_cast<int>(value - 1)));
        win::fill(*dc, *rect, win::pixel_of(GetSysColor(static_cast<int>(value - 1))));
        return 1;
    }
    GdiObject* b = gdi().object(brush);
    if (!dc || !rect || !b || b->kind != Kind::Brush) return 0;
    if (dc->printer) return b->null || dc->printer->fill(*rect, b->color);
    if (!b->null) win::fill(*dc, *rect, win::pixel_of(b->color));
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc) return static_cast<COLORREF>(-1);
    if (!dc->printer)
        win::plot(*dc, x, y, win::pixel_of(color));
    else if (!dc->printer->pixel(x, y, color))
        return static_cast<COLORREF>(-1); // outside a document
    return color;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || dc->printer) return static_cast<COLORREF>(-1); // paper is not read back
    int sx = x + dc->origin.x, sy = y + dc->origin.y;
    if (sx < dc->clip.left || sx >= dc->clip.right || sy < dc->clip.top || sy >= dc->clip.bottom)
        return static_cast<COLORREF>(-1); // CLR_INVALID
    return win::colorref_of(dc->surface->row(sy)[sx]);
}

HFONT CreateFont(int height, int width, int, int, int weight, BYTE italic, BYTE underline, BYTE, BYTE, BYTE,
                 BYTE, BYTE, BYTE, LPCSTR face) {
    GdiObject o(Kind::Font);
    o.font.height = height;
    o.font.width = width;
    o.font.weight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    o.font.italic = italic != 0;
    o.font.underline = underline != 0;
    o.font.face = face ? face : "";
    return gdi().add(o);
}

namespace {

// Text on a window's surface at (x, y) placed by the context's alignment; `width` is set to its width.
bool draw_text_on_surface(DeviceContext& dc, int x, int y, std::string_view s, UINT options, const RECT* rect,
                          const int* dx, int& width) {
    win::Font* font = win::font_of(dc);
    if (!font) return false;
    width = 0;
    for (size_t i = 0; i < s.size(); ++i)
        width += dx ? dx[i] : font->glyph(static_cast<uint8_t>(s[i])).advance;
    if ((dc.text_align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (dc.text_align & TA_RIGHT)
        x -= width;
    if ((dc.text_align & TA_BASELINE) == TA_BASELINE)
        y -= font->ascent();
    else if (dc.text_align & TA_BOTTOM)
        y -= font->height();
    const RECT clip = dc.clip;
    if (rect && (options & ETO_CLIPPED))
        dc.clip = win::intersect(clip, RECT{rect->left + dc.origin.x, rect->top + dc.origin.y,
                                            rect->right + dc.origin.x, rect->bottom + dc.origin.y});
    if (rect && (options & ETO_OPAQUE)) win::fill(dc, *rect, win::pixel_of(dc.bk_color));
    if (dc.bk_mode == OPAQUE)
        win::fill(dc, RECT{x, y, x + width, y + font->height()}, win::pixel_of(dc.bk_color));
    const uint32_t color = win::pixel_of(dc.text_color);
    if (!dx) {
        font->draw(*dc.surface, dc.clip, x + dc.origin.x, y + dc.origin.y, s, color);
    } else {
        for (size_t i = 0; i < s.size(); x += dx[i++])
            font->draw(*dc.surface, dc.clip, x + dc.origin.x, y + dc.origin.y, s.substr(i, 1), color);
    }
    dc.clip = clip;
    return true;
}

// TextOut and ExtTextOut on either kind of context; with TA_UPDATECP from and to the current position.
BOOL draw_text(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count, const int* dx) {
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !text || count < 0) return FALSE;
    const bool update = dc->text_align & TA_UPDATECP;
    if (update) x = dc->position.x, y = dc->position.y;
    const std::string_view s(text, static_cast<size_t>(count));
    int width = 0;
    const bool drawn = dc->printer
                           ? dc->printer->text(win::draw_state(*dc), x, y, s, options, rect, dx, width)
                           : draw_text_on_surface(*dc, x, y, s, options, rect, dx, width);
    if (!drawn) return FALSE;
    if (update && (dc->text_align & TA_CENTER) != TA_CENTER)
        dc->position.x = dc->text_align & TA_RIGHT ? x - width : x + width;
    return TRUE;
}

} // namespace

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
    return draw_text(hdc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int* dx) {
    return draw_text(hdc, x, y, options, rect, text, static_cast<int>(count), dx);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    return swap_setting(hdc, &DeviceContext::text_align, align);
}

UINT GetTextAlign(HDC hdc) {
    DeviceContext* dc = gdi().dc(hdc);
    return dc ? dc->text_align : 0;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    DeviceContext* dc = gdi().dc(hdc);
    if (dc && dc->printer) return tm && dc->printer->metrics(win::draw_state(*dc), *tm);
    win::Font* font = dc ? win::font_of(*dc) : nullptr;
    if (!font || !tm) return FALSE;
    *tm = TEXTMETRIC{};
    tm->tmHeight = font->height();
    tm->tmAscent = font->ascent();
    tm->tmDescent = font->descent();
    tm->tmInternalLeading = font->internal_leading();
    tm->tmAveCharWidth = font->average_width();
    tm->tmMaxCharWidth = font->max_width();
    tm->tmWeight = font->weight();
    tm->tmItalic = font->request().italic;
    tm->tmUnderlined = font->request().underline;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, SIZE* size) {
    DeviceContext* dc = gdi().dc(hdc);
    if (dc && dc->printer)
        return text && size && count >= 0 &&
               dc->printer->extent(win::draw_state(*dc), std::string_view(text, static_cast<size_t>(count)),
                                   *size);
    win::Font* font = dc ? win::font_of(*dc) : nullptr;
    if (!font || !text || !size || count < 0) return FALSE;
    size->cx = font->text_width(std::string_view(text, static_cast<size_t>(count)));
    size->cy = font->height();
    return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
    SIZE s{0, 0};
    GetTextExtentPoint(hdc, text, count, &s);
    return static_cast<DWORD>(s.cx & 0xFFFF) | static_cast<DWORD>(s.cy & 0xFFFF) << 16;
}

int SetStretchBltMode(HDC hdc, int mode) {
    return swap_setting(hdc, &DeviceContext::stretch_mode, mode);
}

namespace {

// The destination span (64-bit, so that no coordinate from outside wraps) cut to the clip; empty when
// nothing of it is inside.
RECT clipped_span(const DeviceContext& dc, int64_t left, int64_t top, int64_t width, int64_t height) {
    const int64_t l = std::max<int64_t>(left, dc.clip.left), t = std::max<int64_t>(top, dc.clip.top);
    const int64_t r = std::min<int64_t>(left + width, dc.clip.right);
    const int64_t b = std::min<int64_t>(top + height, dc.clip.bottom);
    if (r <= l || b <= t) return RECT{0, 0, 0, 0};
    return RECT{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

} // namespace

// A DIB handed over as pointers into a global memory block (a packed DIB, say) is read only as far as the
// block reaches; one in the caller's own memory is taken on trust, as the old calls took every DIB. Either
// way the header is read by the DIB check, and a DIB it refuses draws nothing.
int SetDIBitsToDevice(HDC hdc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT scans, const void* bits, const BITMAPINFO* info, UINT) {
    DeviceContext* dc = gdi().dc(hdc);
    win::DibReader dib(info, win::global_room(info), bits, win::global_room(bits), start_scan, scans);
    if (!dc || dc->printer || !dib.ok()) return 0; // no pixels on paper
    // For a bottom-up bitmap the source's y names its lowest row, counted from the bottom.
    const int64_t top = dib.bottom_up() ? int64_t{dib.height()} - y_src - int64_t{height} : int64_t{y_src};
    const int64_t left = int64_t{x_dest} + dc->origin.x, upper = int64_t{y_dest} + dc->origin.y;
    // The bitmap's column 0 lands at `origin`; columns outside the bitmap are left alone.
    const int64_t origin = left - x_src;
    const int64_t from_x = std::max(left, origin), to_x = std::min(left + int64_t{width}, origin + dib.width());
    const RECT on = clipped_span(*dc, from_x, upper, to_x - from_x, int64_t{height});
    for (int py = on.top; py < on.bottom; ++py) {
        const int64_t y = top + (py - upper);
        const uint32_t* source = y >= 0 && y < dib.height() ? dib.row(static_cast<int>(y)) : nullptr;
        if (!source) continue;
        const uint32_t* from = source + (on.left - origin);
        std::copy(from, from + (on.right - on.left), dc->surface->row(py) + on.left);
    }
    return static_cast<int>(scans);
}

// Stretching picks, for every destination pixel, the source pixel it falls on (COLORONCOLOR); the other
// modes, which merged pixels on monochrome devices, draw the same on true colour. A negative width or
// height mirrors the picture.
int StretchDIBits(HDC hdc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src,
                  int src_width, int src_height, const void* bits, const BITMAPINFO* info, UINT, DWORD) {
    DeviceContext* dc = gdi().dc(hdc);
    win::DibReader dib(info, win::global_room(info), bits, win::global_room(bits), 0, 0x7FFFFFFF);
    if (!dc || dc->printer || !dib.ok() || dest_width == 0 || dest_height == 0 || src_width == 0 ||
        src_height == 0)
        return 0; // no pixels on paper
    const int64_t w = std::abs(int64_t{dest_width}), h = std::abs(int64_t{dest_height});
    const int64_t sw = std::abs(int64_t{src_width}), sh = std::abs(int64_t{src_height});
    const bool flip_x = (dest_width < 0) != (src_width < 0), flip_y = (dest_height < 0) != (src_height < 0);
    const int64_t dx0 = dest_width < 0 ? int64_t{x_dest} + dest_width : x_dest,
                  dy0 = dest_height < 0 ? int64_t{y_dest} + dest_height : y_dest;
    const int64_t sx0 = src_width < 0 ? int64_t{x_src} + src_width : x_src;
    const int64_t sy0 = src_height < 0 ? int64_t{y_src} + src_height : y_src;
    const int64_t top = dib.bottom_up() ? dib.height() - sy0 - sh : sy0;
    // Only the part of the destination inside the clip is visited; each source row is decoded once.
    const int64_t left = dx0 + dc->origin.x, upper = dy0 + dc->origin.y;
    const RECT on = clipped_span(*dc, left, upper, w, h);
    if (win::empty(on)) return static_cast<int>(sh);
    std::vector<int> column(static_cast<size_t>(on.right - on.left));
    for (int px = on.left; px < on.right; ++px) {
        const int64_t across = (px - left) * sw / w;
        const int64_t x = sx0 + (flip_x ? sw - 1 - across : across);
        column[static_cast<size_t>(px - on.left)] = x >= 0 && x < dib.width() ? static_cast<int>(x) : -1;
    }
    int64_t decoded_row = -1;
    const uint32_t* source = nullptr;
    for (int py = on.top; py < on.bottom; ++py) {
        const int64_t step = (py - upper) * sh / h;
        const int64_t sy = top + (flip_y ? sh - 1 - step : step);
        if (sy != decoded_row)
            source = sy >= 0 && sy < dib.height() ? dib.row(static_cast<int>(decoded_row = sy)) : nullptr;
        if (!source) continue;
        uint32_t* out = dc->surface->row(py) + on.left;
        for (size_t i = 0; i < column.size(); ++i)
            if (column[i] >= 0) out[i] = source[column[i]];
    }
    return static_cast<int>(sh);
}

// display_headless.cpp: the display without a screen: window pixels read back and written as PNG, with
// the video card's overlay in them as the screen would show it.
#include "win/display.h"

#include "machine/card/card.h"
#include "win/scale.h"
#include "win/window_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

namespace win {

DisplayKind chosen_display() {
    const char* choice = std::getenv("PARVELA_DISPLAY");
    if (choice && std::strcmp(choice, "headless") == 0) return DisplayKind::Headless;
    if (choice && std::strcmp(choice, "x11") == 0) return DisplayKind::X11;
    const char* display = std::getenv("DISPLAY");
    return display && *display ? DisplayKind::X11 : DisplayKind::Headless;
}

namespace {
int g_depth = 32;
}

void set_display_depth(int bits_per_pixel) {
    g_depth = bits_per_pixel;
}
int display_depth() {
    return g_depth;
}

WindowImage window_image(HWND hwnd) {
    WindowManager& wm = WindowManager::instance();
    Window* w = wm.get(wm.top_level_of(hwnd));
    WindowImage image;
    if (!w) return image;
    wm.fit_surface(*w);
    image.width = w->surface->width;
    image.height = w->surface->height;
    image.pixels = w->surface->pixels;
    // The card keys on the window's own pixels where the window stands, whatever lies over it.
    if (machine::card::overlay_active() && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE))
        machine::card::compose_overlay(image.pixels.data(), image.width, image.height, image.width,
                                       w->rect.left, w->rect.top);
    return image;
}

namespace {

// Writes the image through libpng into `out`; false when libpng reports an error, which it does by
// jumping back to the setjmp here: nothing that needs destroying lives in this frame.
bool encode_png(png_structp png, png_infop info, FILE* out, const WindowImage& image, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            row[x * 3] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_window_png(HWND hwnd, const std::string& path, std::string& why, int scale) {
    WindowImage image = window_image(hwnd);
    if (image.width == 0 || image.height == 0) {
        why = "no such window, or it has no area";
        return false;
    }
    if (scale < kMinScale || scale > kMaxScale) {
        why = "a scale of " + std::to_string(scale) + " (1 to 3 can be written)";
        return false;
    }
    if (scale > 1) {
        WindowImage scaled{image.width * scale, image.height * scale, {}};
        scaled.pixels.resize(static_cast<size_t>(scaled.width) * static_cast<size_t>(scaled.height));
        scale_pixels(image.pixels.data(), image.width, image.width, image.height, scale, scaled.pixels.data(),
                     scaled.width);
        image = std::move(scaled);
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        why = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    bool ok = png && info && encode_png(png, info, out, image, row.data());
    png_destroy_write_struct(&png, &info);
    bool closed = std::fclose(out) == 0;
    if (!ok || !closed) why = "cannot write " + path;
    return ok && closed;
}

} // namespace win

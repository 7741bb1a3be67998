// display.h: what shows the windows. The headless display keeps every top-level window's pixels in
// memory and writes any window to a PNG file; the X11 display (display_x11.cpp) shows them on the
// desktop and reads its keyboard and mouse. PARVELA_DISPLAY chooses ("headless" or "x11"; without it,
// x11 when DISPLAY is set).
#pragma once

#include "win/win16.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

enum class DisplayKind { Headless, X11 };
DisplayKind chosen_display();

// A top-level window's whole area (frame and all), 0x00RRGGBB pixels in rows, as the screen shows it:
// while the video card's overlay is on, its key-coloured pixels inside the display window show video
// (the window's own pixels keyed where it stands, whatever covers it). Empty for no such window.
struct WindowImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
WindowImage window_image(HWND hwnd);

// The display's colour depth as GetDeviceCaps reports it (32 bits, 1 plane unless set): tests set 4 or 8
// to stand for a 16-colour or a 256-colour (palette) display. Drawing stays true colour either way.
void set_display_depth(int bits_per_pixel);
int display_depth();

// How many times MessageBeep has sounded the bell since the program started.
unsigned bells_rung();

// Which built-in cursor (IDC_ARROW, IDC_WAIT ...) is showing.
int current_cursor();
// An icon's 32 x 32 pixels (0xAARRGGBB), empty for no such icon.
std::vector<uint32_t> icon_pixels(HICON icon);

// Writes the window's area (as window_image gives it) as a PNG file, each pixel a square of `scale` x
// `scale` (1 to 3, as a dense screen would show it); false with a reason when it cannot.
bool write_window_png(HWND hwnd, const std::string& path, std::string& why, int scale = 1);

} // namespace win

// display_backend.h: what a screen does for the window manager. The headless display has none: windows
// live only in their surfaces. The X11 display shows each top-level window as a window of the desktop and
// feeds the keyboard and mouse back in (through deliver_typed_key, deliver_key and deliver_mouse).
#pragma once

#include "win/win16.h"

#include <chrono>

namespace win {

class DisplayBackend {
  public:
    virtual ~DisplayBackend() = default;
    virtual void shown(HWND hwnd) = 0;    // a top-level window became visible or was restored
    virtual void hidden(HWND hwnd) = 0;   // hidden, or minimised (then iconified)
    virtual void moved(HWND hwnd) = 0;    // its rectangle changed
    virtual void retitled(HWND hwnd) = 0; // its caption text changed
    virtual void destroyed(HWND hwnd) = 0;
    virtual void cursor_changed() = 0; // current_cursor() is another shape
    virtual void present() = 0;        // show the surfaces drawn on since they were last shown
    virtual void bell() = 0;           // sound the desktop's bell
    // Waits for the desktop's input until `until` (or sooner when some arrives), delivering it.
    virtual void wait(std::chrono::steady_clock::time_point until) = 0;
};

// The display chosen by PARVELA_DISPLAY (or DISPLAY), opened on first use; null when headless, or when
// the X server cannot be reached (then the program runs headless and says so once).
DisplayBackend* display_backend();

} // namespace win

// test_support.h: what tests (and the program's own checks) use to drive the windowing layer without a
// person: answering message boxes, pressing keys and clicking, reading a window's pixels, and a serial
// port that will not close.
#pragma once

#include "win/win16.h"

#include <functional>
#include <string>

namespace win::test {

// Called when a message box has appeared and been drawn; returns the button to press (IDOK, IDYES ...),
// or 0 to leave the box waiting for keys and clicks. Null removes the hook.
using MessageBoxHook =
    std::function<int(HWND box, const std::string& text, const std::string& caption, UINT style)>;
void on_message_box(MessageBoxHook hook);

// Called with each top-level window (a dialog, a message box, an open menu) once it has been shown and
// drawn and the loop is idle: a test can read its pixels (window_image) and press keys or click. Null
// removes the hook.
void on_window_shown(std::function<void(HWND)> hook);

// Posts a key press (key down, key up; WM_SYSKEY* with Alt) to the window with the focus, or to `hwnd`
// when given. TranslateMessage makes the characters, as for keys typed.
void press_key(UINT virtual_key, HWND hwnd = nullptr);
// Holds a key down or lets it go (Shift, Ctrl, Alt), posting the key's message as a keyboard would.
void hold_key(UINT virtual_key, bool down);
// A left click (button down and up) at a point of the window's client area, or at a screen point,
// routed as the display routes the mouse: to whatever window is on top there.
void click(HWND hwnd, int x, int y);
void click_screen(POINT screen);
void move_mouse(POINT screen);

// While set, CloseComm refuses (-1) and the port stays open, as a port the old driver could not close:
// the program's hang-up error can be seen with a pseudo-terminal, which always closes.
void refuse_comm_close(bool refuse);

// While not 0, every write of VerInstallFile's copy fails with this errno (ENOSPC: a full drive), as a
// drive that fills up would make it fail; 0 lets the writes through again.
void fail_install_writes(int errno_value);

} // namespace win::test

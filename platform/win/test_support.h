// test_support.h: what tests (and the program's own checks) use to drive the windowing layer without a
// person: answering message boxes, pressing keys and clicking, and reading a window's pixels.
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

// Posts a key press (WM_KEYDOWN, WM_CHAR for printable keys, WM_KEYUP) to the window with the focus, or
// to `hwnd` when given.
void press_key(UINT virtual_key, HWND hwnd = nullptr);
// Holds a key down or lets it go, as GetKeyState sees it (Shift, Ctrl, Alt for accelerators).
void hold_key(UINT virtual_key, bool down);
// Posts a left click (button down and up) at a point of the window's client area.
void click(HWND hwnd, int x, int y);

} // namespace win::test

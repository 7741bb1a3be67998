// input.h: the keyboard and the mouse as the displays (and the test hooks) feed them in: which keys are
// down, key messages to the focus, the characters keys give, and mouse buttons routed to the window at a
// screen point.
#pragma once

#include "win/win16.h"

namespace win {

bool key_is_down(UINT virtual_key);

// Key messages typed go to whichever window has the focus when the loop takes them (as a keyboard's
// queue does), and the keyboard state GetKeyState reads is the state as of the last key message taken.
HWND focus_at_retrieval();           // the address such messages are posted to
void note_key_taken(const MSG& msg); // called by the queue as it hands a key message out

// A key going down or up, sent to the window with the focus (or the active window, or `target`): the
// WM_SYSKEY* forms while Alt is down and for Alt and F10 themselves. `character` is what the display's
// keyboard layout makes of the key (0: let TranslateMessage work it out as on a US keyboard).
void deliver_key(UINT virtual_key, bool down, unsigned char character = 0, HWND target = nullptr);

// The character a key message stands for: the display's own when it gave one, else the US layout's
// with the Shift, Caps Lock and Ctrl state; 0 for a key without one.
unsigned char key_character(UINT virtual_key, LPARAM lParam);

// A mouse button or move at a screen point: hit-tested on the topmost window there and posted as a
// client message (client coordinates) or a non-client one (WM_NC*, the hit code, screen coordinates). A
// press activates the window it lands on.
void deliver_mouse(UINT message, POINT screen);

} // namespace win

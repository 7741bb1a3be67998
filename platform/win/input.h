// input.h: the keyboard and the mouse as the displays (and the test hooks) feed them in: which keys are
// down, key messages to the focus, the characters keys give, and mouse buttons routed to the window at a
// screen point.
#pragma once

#include "win/win16.h"

#include <string_view>

namespace win {

bool key_is_down(UINT virtual_key);

// Key messages typed go to whichever window has the focus when the loop takes them (as a keyboard's
// queue does), and the keyboard state GetKeyState reads is the state as of the last key message taken.
HWND focus_at_retrieval();           // the address such messages are posted to
void note_key_taken(const MSG& msg); // called by the queue as it hands a key message out

// What a key going down types, as deliver_key is told: kUsLayout lets TranslateMessage work it out as on
// a US keyboard with Shift, Caps Lock and Ctrl (the test hooks' keys, and keys typed with Ctrl);
// kTypesNothing says the key types no character; 1..255 is the character the display's layout gave.
inline constexpr int kUsLayout = -1;
inline constexpr int kTypesNothing = 0;

// A key going down or up, sent to the window with the focus (or the active window, or `target`): the
// WM_SYSKEY* forms while Alt is down and for Alt and F10 themselves.
void deliver_key(UINT virtual_key, bool down, int character = kUsLayout, HWND target = nullptr);

// A key pressed on a display whose input method turns keys into text (dead keys, compose sequences, any
// layout): the key's old virtual key (0 when the old keyboard had no such key, and for text the input
// method composed) and the text it gave, in UTF-8 (empty when it gave none).
//   - A key with a virtual key goes down as WM_KEYDOWN (accelerators and dialog keys need it) carrying
//     its character, which TranslateMessage then makes WM_CHAR; text without a key comes as WM_CHAR alone
//     (WM_SYSCHAR while Alt is down).
//   - With Ctrl (and not Alt) the key's characters are the old keyboard's (Ctrl+A is 1), whatever the
//     layout; text without a key is then dropped.
//   - A control character in the text (Return, Tab, Backspace, Esc) is left to the key's own translation.
//   - A character code page 1252 cannot hold is refused with a beep.
void deliver_typed_key(UINT virtual_key, std::string_view utf8_text);

// The character a key message stands for: the display's own when it gave one, else the US layout's
// with the Shift, Caps Lock and Ctrl state; 0 for a key without one.
unsigned char key_character(UINT virtual_key, LPARAM lParam);

// A mouse button or move at a screen point: hit-tested on the topmost window there and posted as a
// client message (client coordinates) or a non-client one (WM_NC*, the hit code, screen coordinates). A
// press activates the window it lands on.
void deliver_mouse(UINT message, POINT screen);

} // namespace win

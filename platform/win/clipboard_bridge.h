// clipboard_bridge.h: how a display shares the clipboard with other programs. The clipboard tells the
// bridge when the program has put something on it (so the display can offer it), and asks it to bring in
// what another program offers before the program looks.
#pragma once

#include "win/win16.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace win {

class ClipboardBridge {
  public:
    virtual ~ClipboardBridge() = default;
    virtual void taken() = 0;   // the program has set the clipboard's contents
    virtual void refresh() = 0; // bring in another program's contents, when it owns the clipboard
};

void set_clipboard_bridge(ClipboardBridge* bridge); // null: the clipboard is the process's own

// The contents as bytes by format, and replacing them (for bridges).
std::vector<std::pair<UINT, std::vector<uint8_t>>> clipboard_contents();
void replace_clipboard(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& contents);

// How many times another program has been handed our contents in full (a format, not the list of them):
// a program that serves the clipboard for others can tell that it was read. Bridges count each.
unsigned long clipboard_times_read();
void note_clipboard_read();

} // namespace win

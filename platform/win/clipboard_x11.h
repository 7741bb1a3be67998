// clipboard_x11.h: the clipboard shared with the desktop's other programs through the CLIPBOARD
// selection. Our text (CF_TEXT, lines ending CR LF, Windows ANSI) is offered as UTF8_STRING, STRING and
// text/plain with LF line ends; our pictures (CF_DIB) as image/png and image/bmp. What another program
// offers comes in the same ways back.
#pragma once

#include "win/clipboard_bridge.h"

#include <X11/Xlib.h>

#include <map>
#include <vector>

namespace win {

class X11Clipboard final : public ClipboardBridge {
  public:
    explicit X11Clipboard(Display* dpy);
    void taken() override;
    void refresh() override;
    // Selection requests and clears for our window, and the steps of large transfers; false for events
    // that are not the clipboard's.
    bool handle(const XEvent& e);

  private:
    struct Outgoing { // a large answer sent in pieces (INCR)
        Atom property, type;
        std::vector<uint8_t> data;
        size_t sent = 0;
    };
    std::vector<uint8_t> answer_for(Atom target, Atom& type, bool& known);
    void answer(const XSelectionRequestEvent& request);
    bool serve(const XSelectionRequestEvent& request, Atom property); // false: not a target we offer
    void bring_in();
    bool fetch(Atom target, std::vector<uint8_t>& data, Atom& type);
    bool wait_for(int event_type, ::Window window, XEvent& e);
    std::vector<Atom> targets_offered();

    Display* dpy_;
    ::Window window_;
    Atom clipboard_, targets_, utf8_, string_, text_, text_plain_, png_, bmp_, incr_, property_;
    bool owned_ = false;
    std::map<::Window, Outgoing> outgoing_;
};

} // namespace win

// clipboard_x11.cpp: the CLIPBOARD selection, both ways. When the program sets the clipboard we own the
// selection and answer other programs' requests (large answers in pieces); when it opens the clipboard
// while another program owns it, what that program offers is fetched and put on our clipboard.
#include "win/clipboard_x11.h"

#include "win/codepage.h"
#include "win/dib_png.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace win {

namespace {

constexpr size_t kPiece = 64 * 1024; // answers longer than this go in pieces
// The most we take from another program: a picture at the conversion cap as a 32-bit BMP, with room.
constexpr size_t kMaxIncoming = 256u << 20;
constexpr auto kPatience = std::chrono::seconds(2);

// Our text: Windows ANSI up to its NUL, lines ending CR LF. Theirs: UTF-8 with LF.
std::string utf8_of_clipboard_text(const std::vector<uint8_t>& bytes) {
    std::string ansi;
    for (size_t i = 0; i < bytes.size() && bytes[i]; ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            ansi += static_cast<char>(bytes[i]);
    return utf8_of_ansi(ansi);
}

std::vector<uint8_t> clipboard_text_of(const std::vector<uint8_t>& data, bool utf8) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint32_t u = utf8 ? next_utf8_character(text, i) : data[i++];
        if (u == 0) break;
        if (u == '\n' && (out.empty() || out.back() != '\r')) out.push_back('\r');
        out.push_back(ansi_of_unicode(u).value_or('?')); // '?': no such character in the old code page
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> format_bytes(UINT format) {
    for (auto& [f, bytes] : clipboard_contents())
        if (f == format) return bytes;
    return {};
}

bool has_format(UINT format) {
    for (auto& [f, bytes] : clipboard_contents())
        if (f == format) return true;
    return false;
}

} // namespace

X11Clipboard::X11Clipboard(Display* dpy) : dpy_(dpy) {
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    string_ = XA_STRING;
    text_ = XInternAtom(dpy_, "TEXT", False);
    text_plain_ = XInternAtom(dpy_, "text/plain;charset=utf-8", False);
    png_ = XInternAtom(dpy_, "image/png", False);
    bmp_ = XInternAtom(dpy_, "image/bmp", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    property_ = XInternAtom(dpy_, "PARVELA_CLIPBOARD", False);
}

void X11Clipboard::taken() {
    XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
    owned_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    XFlush(dpy_);
}

std::vector<Atom> X11Clipboard::targets_offered() {
    std::vector<Atom> t{targets_};
    if (has_format(CF_TEXT)) t.insert(t.end(), {utf8_, text_plain_, string_, text_});
    if (has_format(CF_DIB)) t.insert(t.end(), {png_, bmp_});
    return t;
}

std::vector<uint8_t> X11Clipboard::answer_for(Atom target, Atom& type, bool& known) {
    known = true;
    type = target;
    if (target == utf8_ || target == text_plain_) {
        const std::string s = utf8_of_clipboard_text(format_bytes(CF_TEXT));
        if (has_format(CF_TEXT)) return std::vector<uint8_t>(s.begin(), s.end());
    } else if (target == string_ || target == text_) {
        type = string_;
        std::vector<uint8_t> out;
        const std::vector<uint8_t> text = format_bytes(CF_TEXT);
        for (size_t i = 0; i < text.size() && text[i]; ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out.push_back(text[i] >= 0x80 && text[i] < 0xA0 ? '?' : text[i]);
        if (has_format(CF_TEXT)) return out;
    } else if (target == png_ || target == bmp_) {
        const std::vector<uint8_t> dib = format_bytes(CF_DIB);
        std::vector<uint8_t> out; // a DIB that is not whole is offered in neither form
        if (target == bmp_ && bmp_of_dib(dib.data(), dib.size(), out)) return out;
        if (target == png_ && png_of_dib(dib.data(), dib.size(), out)) return out;
    }
    known = false;
    return {};
}

void X11Clipboard::answer(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    const Atom property = r.property ? r.property : r.target; // old clients name no property
    bool served = false;
    try {
        served = owned_ && r.selection == clipboard_ && serve(r, property);
    } catch (const std::exception&) { // no memory for the answer: the requestor hears a refusal
    }
    reply.property = served ? property : 0;
    XSendEvent(dpy_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
}

bool X11Clipboard::serve(const XSelectionRequestEvent& r, Atom property) {
    if (r.target == targets_) {
        std::vector<Atom> t = targets_offered();
        XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(t.data()), static_cast<int>(t.size()));
        return true;
    }
    Atom type;
    bool known = false;
    std::vector<uint8_t> data = answer_for(r.target, type, known);
    if (!known) return false;
    if (data.size() > kPiece) { // in pieces: announce the size, then send as they are taken
        long total = static_cast<long>(data.size());
        XSelectInput(dpy_, r.requestor, PropertyChangeMask);
        XChangeProperty(dpy_, r.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&total), 1);
        outgoing_[r.requestor] = Outgoing{property, type, std::move(data), 0};
    } else {
        XChangeProperty(dpy_, r.requestor, property, type, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
        note_clipboard_read();
    }
    return true;
}

bool X11Clipboard::handle(const XEvent& e) {
    if (e.type == SelectionRequest && e.xselectionrequest.owner == window_) {
        answer(e.xselectionrequest);
        return true;
    }
    if (e.type == SelectionClear && e.xselectionclear.window == window_) {
        owned_ = false; // another program has it now; ours stays until it is fetched over it
        return true;
    }
    if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
        auto it = outgoing_.find(e.xproperty.window);
        if (it == outgoing_.end() || e.xproperty.atom != it->second.property) return false;
        Outgoing& o = it->second;
        const size_t n = std::min(kPiece, o.data.size() - o.sent); // the last piece is empty
        XChangeProperty(dpy_, e.xproperty.window, o.property, o.type, 8, PropModeReplace,
                        o.data.data() + o.sent, static_cast<int>(n));
        o.sent += n;
        if (n == 0) {
            outgoing_.erase(it);
            note_clipboard_read();
        }
        XFlush(dpy_);
        return true;
    }
    return false;
}

// Waits (a while) for an event of a type on a window, leaving other events where they are.
bool X11Clipboard::wait_for(int event_type, ::Window window, XEvent& e) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (XCheckTypedWindowEvent(dpy_, window, event_type, &e)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        XEventsQueued(dpy_, QueuedAfterReading);
    }
}

// Asks the owner for `target` and reads the answer, in pieces when it sends them so.
bool X11Clipboard::fetch(Atom target, std::vector<uint8_t>& data, Atom& type) {
    XDeleteProperty(dpy_, window_, property_);
    XConvertSelection(dpy_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(dpy_);
    XEvent e;
    if (!wait_for(SelectionNotify, window_, e) || e.xselection.property == 0) return false;
    auto read = [&](bool remove, std::vector<uint8_t>& out, Atom& got_type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(dpy_, window_, property_, 0, kMaxIncoming / 4, remove ? True : False,
                               AnyPropertyType, &got_type, &format, &count, &after, &bytes) != Success)
            return false;
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        const bool taken = after == 0; // more than the cap is not taken at all
        if (bytes && taken) out.assign(bytes, bytes + count * unit);
        if (bytes) XFree(bytes);
        return taken;
    };
    if (!read(true, data, type)) return false;
    if (type != incr_) return true;
    // In pieces: the announced size first, then each new value is the next piece, until an empty one.
    long announced = 0;
    if (data.size() >= sizeof announced) std::memcpy(&announced, data.data(), sizeof announced);
    if (announced < 0 || static_cast<unsigned long>(announced) > kMaxIncoming) return false;
    data.clear();
    for (;;) {
        XEvent p;
        do {
            if (!wait_for(PropertyNotify, window_, p)) return false;
        } while (p.xproperty.atom != property_ || p.xproperty.state != PropertyNewValue);
        std::vector<uint8_t> piece;
        if (!read(true, piece, type)) return false;
        if (piece.empty()) return true;
        if (piece.size() > kMaxIncoming - data.size()) return false;
        data.insert(data.end(), piece.begin(), piece.end());
    }
}

// No exception leaves here: the clipboard is opened from anywhere in the program, and a transfer that
// cannot be held (no memory) leaves the clipboard as it was.
void X11Clipboard::refresh() {
    try {
        bring_in();
    } catch (const std::exception&) {
    }
}

void X11Clipboard::bring_in() {
    const ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
    if (owner == 0 || owner == window_) return; // nobody else's contents to bring in
    std::vector<uint8_t> data;
    Atom type = 0;
    if (!fetch(targets_, data, type)) return;
    std::vector<Atom> offered(data.size() / sizeof(Atom));
    std::memcpy(offered.data(), data.data(), offered.size() * sizeof(Atom));
    auto offers = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
    std::vector<std::pair<UINT, std::vector<uint8_t>>> contents;
    if (offers(utf8_) && fetch(utf8_, data, type))
        contents.emplace_back(CF_TEXT, clipboard_text_of(data, true));
    else if (offers(string_) && fetch(string_, data, type))
        contents.emplace_back(CF_TEXT, clipboard_text_of(data, false));
    std::vector<uint8_t> dib;
    if (offers(png_) && fetch(png_, data, type) && dib_of_png(data.data(), data.size(), dib))
        contents.emplace_back(CF_DIB, dib);
    else if (offers(bmp_) && fetch(bmp_, data, type) && dib_of_bmp(data.data(), data.size(), dib))
        contents.emplace_back(CF_DIB, dib);
    if (!contents.empty()) replace_clipboard(contents);
}

} // namespace win

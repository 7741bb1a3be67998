// orlctl: looks at the video library and its card from the command line, and drives the overlay. It
// loads the library as the program does (so initialization runs at load and WEP at the end, which
// switches the overlay off again), then:
//
//   orlctl status              how initialization went, the card, the display mode, the configuration,
//                              the overlay window
//   orlctl reg get REG         a card register (REG above 0xFF: refused; I2C devices cannot be read)
//   orlctl reg set REG VALUE   a card register, or an I2C write when REG is above 0xFF (device, subaddress)
//   orlctl config show         every field of the configuration block, as hex bytes
//   orlctl config save         writes orlanda.cfg now
//   orlctl window X Y W H [--scale]
//                              the overlay window at screen pixel (X, Y), W x H pixels (1..1023); with
//                              --scale the acquired picture is scaled down to it
//   orlctl video on|off        the overlay shown or not
//   orlctl freeze|unfreeze     acquisition stopped (the last picture held) or running again
//   orlctl key N               the colour key (0..15: a VGA palette entry, else a colour index), keying on
//   orlctl capture X Y         where in video memory acquisition writes (0..1023, 0..511)
//   orlctl source N            video input 0..3, with the input's stored options and crop window
//   orlctl crop X Y W H        the acquisition (crop) window of the current input, in input pixels
//   orlctl wait N              lets N frames (0..10000) of the input pass on the machine's clock, each
//                              acquired as it comes (no wall time passes)
//   orlctl save FILE CODE [X Y W H] [--options N]
//                              writes the rectangle (X, Y, W, H) of video memory to FILE as image type
//                              CODE (0..15: 0-2 BMP, 4-6 TGA, 7 YUV12C, 8-10 TIFF, 11-12 PCX, 14-15 GIF)
//                              with the options word N (default 0); without a rectangle, the picture
//                              acquisition writes (at the capture address, the acquired size, or the
//                              window's when scaled). Prints the library's result: 1, or the number of
//                              colours for the computed-palette types
//   orlctl clip copy X Y W H [TYPE] [--options N]
//                              puts the rectangle of video memory on the clipboard as a DIB of TYPE
//                              (0x1000 24 bits, the default; 0x1001 computed palette; 0x1002 grey) through
//                              a hidden window of its own; prints the library's result. With an X display
//                              it then serves the clipboard to the desktop's programs until one has read it,
//                              or for 30 seconds at most (the clipboard's contents end with this program)
//   orlctl clip paste [X Y]    writes the clipboard's picture into video memory at (X, Y) (default 0 0);
//                              prints the library's result
//   orlctl smooth MODE         rebuilds the rows of the frozen frame the vertical scaling repeated (MODE 0
//                              visits them, 1 averages their neighbours, 2 copies the row above); prints
//                              the library's result
//   orlctl jpeg save FILE X Y W H [--options N]
//                              writes the rectangle of video memory to FILE as JPEG through the codec
//                              library (N: bit 15 grey, bits 0-6 quality 1..100, 0 meaning 75)
//   orlctl jpeg load FILE [X Y]
//                              writes the JPEG file into video memory at (X, Y) (default 0 0)
//   orlctl jpeg test FILE      whether the codec takes FILE for a JPEG file (1 or 0)
//                              The three print the library's result; a failure also shows the codec's text
//   orlctl load FILE [X Y]     freezes acquisition and reads the image file FILE (BMP, TGA, TIFF, PCX,
//                              GIF87a, YUV12C) into video memory at (X, Y) (default 0 0; X is rounded up to
//                              a multiple of 4), where the overlay shows it 1:1. Prints the library's
//                              result (1)
//   orlctl call NAME [ARG...]  calls the library's export NAME (any export with a name; case as the loader
//                              takes it) and prints its result in decimal (nothing for void). Each ARG
//                              fills the next of its number, text and routine parameters, checked against
//                              the parameter's C type as the library declares it (int16_t -32768..32767,
//                              uint16_t 0..65535, uint8_t 0..255; text as a path or word). orlctl gives the
//                              rest itself: a window parameter gets a hidden window of its own (as clip's),
//                              a text buffer one of 80 bytes, printed on the next line when not empty. A
//                              routine can only be 0 (none: SKXSETVSYNCINTR then removes the installed
//                              one). A result as wide as a pointer (SKXDOUNDOCFUNCTION: the configuration
//                              block for code -4, else 0) is printed in hex, then after "->" the 16-bit
//                              word it points at (the block's first: the port address). Unlike the verbs
//                              that program the card, call runs after a failed initialization too
//   orlctl watch [W H]         opens a window of its own, W x H (default 384 x 288) in its client area,
//                              painted with the key colour, puts the overlay on it (scaled to it, video
//                              on, colour key on; it follows the window when moved or sized) and shows the
//                              live picture until the window is closed or Esc is pressed. It needs an X
//                              display (DISPLAY); in a script it is the last command
//   orlctl run FILE            the commands of FILE, one a line, all with the library loaded once
//   orlctl -                   the same from standard input
//   orlctl --help              these command lines (also -h), without loading the library
//
// In a script blank lines and lines starting with # are skipped; every line is checked before the first
// runs, and a fault names its line. Numbers are decimal or hex with 0x (X and Y of a window may be
// negative). Exit 0, or 1 with a one-line message.
#include "colors.h"
#include "compatible.h"
#include "config.h"
#include "images/clipboard.h"
#include "images/image_types.h"
#include "images/jpeg.h"
#include "images/load.h"
#include "images/save.h"
#include "images/smooth.h"
#include "init.h"
#include "init_error.h"
#include "interrupts.h"
#include "machine/card/card.h"
#include "machine/machine.h"
#include "mixer.h"
#include "ordinals.h"
#include "overlay.h"
#include "qzjpeg.h"
#include "registers.h"
#include "skew.h"
#include "source.h"
#include "state.h"
#include "win/clipboard_bridge.h"
#include "win/display_backend.h"
#include "win/gdi.h"
#include "win/kernel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace ordinal = orlanda::ordinal;

const char* init_error_meaning(int code) {
    using namespace orlanda;
    switch (code) {
    case kInitOk: return "no error";
    case kInitHeapFailed: return "the library's heap could not be set up";
    case kInitMappingFailed: return "the video memory could not be mapped";
    case kInitConfigNotOpened: return "orlanda.cfg could not be opened";
    case kInitConfigTooShort: return "orlanda.cfg is too short";
    case kInitConfigHeaderUnknown: return "orlanda.cfg has an unknown header";
    case kInitModeNotInTable: return "the display mode is not in the mode table";
    case kInitAcquisitionNoWidth: return "the acquisition window has no width";
    case kInitAcquisitionNoHeight: return "the acquisition window has no height";
    case kInitNoCard: return "no card answers at the port";
    case kInitNoInterrupt: return "no interrupt arrives on the card's line";
    case kInitStrobixcfUnset: return "STROBIXCF is not set";
    case kInitStrobixcfNoDrive: return "STROBIXCF does not start with a drive letter and colon";
    case kInitStrobixcfNoPort: return "STROBIXCF has no A (port) item";
    case kInitStrobixcfBadPort: return "STROBIXCF names a port outside 0x2A00..0x2AFF";
    case kInitStrobixcfNoIrq: return "STROBIXCF has no I (interrupt) item";
    case kInitStrobixcfBadIrq: return "STROBIXCF names an interrupt line other than 5, 10, 11 or 12";
    case kInitConfigReadError: return "orlanda.cfg could not be read";
    default: return "unknown";
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "orlctl: %s\n", message.c_str());
    return 1;
}

bool parse_number(const char* text, unsigned long limit, unsigned long& value) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    value = std::strtoul(hex ? text + 2 : text, &end, hex ? 16 : 10);
    return errno == 0 && end && *end == 0 && end != (hex ? text + 2 : text) && value <= limit;
}

// The library, loaded for the length of one command.
class Library {
  public:
    Library() : handle_(LoadLibrary("ORLANDA.DLL")) {}
    ~Library() {
        if (loaded()) FreeLibrary(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return reinterpret_cast<uintptr_t>(handle_) >= 32; }
    template <typename F>
    F* get(int ordinal) const {
        return reinterpret_cast<F*>(GetProcAddress(handle_, MAKEINTRESOURCE(ordinal)));
    }
    FARPROC by_name(const std::string& name) const { return GetProcAddress(handle_, name.c_str()); }
    const orlanda::State* state() const {
        using StateCall = const orlanda::State*();
        auto* call = reinterpret_cast<StateCall*>(GetProcAddress(handle_, "pv_orlanda_state"));
        return call ? call() : nullptr;
    }

  private:
    HINSTANCE handle_;
};

// Initialization got as far as talking to the card: it found the card (and may have failed after that).
bool card_reached(int init_error) {
    using namespace orlanda;
    switch (init_error) {
    case kInitOk:
    case kInitMappingFailed:
    case kInitModeNotInTable:
    case kInitAcquisitionNoWidth:
    case kInitAcquisitionNoHeight:
    case kInitNoInterrupt: return true;
    default: return false;
    }
}

// The window `watch` opens, its client area when no size is given, and the key colour it is painted in.
constexpr long kWatchWidth = 384, kWatchHeight = 288;
constexpr COLORREF kKeyColour = RGB(255, 0, 255);
constexpr uint16_t kKeyIndex = 0xFD; // magenta's index in a 256-colour palette, as the program keys

int status(const orlanda::State& s) {
    std::printf("init_error: %d (%s)\n", s.InitError, init_error_meaning(s.InitError));
    std::printf("variant: %u\n", s.CardVariant);
    std::printf("revision: %u\n", s.CardRevision);
    std::printf("port: 0x%04X\n", s.config.PortAddress);
    std::printf("irq: %u\n", s.VideoIrq);
    std::printf("mode: %ux%u flags 0x%02X\n", s.CurrentMode.DisplayWidth, s.CurrentMode.DisplayHeight,
                s.CurrentMode.flags);
    std::printf("mode_index: %u\n", s.ModeIndex);
    std::printf("acquisition: %ux%u\n", s.AcquisitionWidth, s.AcquisitionHeight);
    std::printf("config_path: %s\n", s.ConfigPath);
    const orlanda::WindowState& w = s.window;
    std::printf("window: %d %d %u %u %s\n", w.x, w.y, w.width, w.height, w.ScalingOn ? "scaled" : "unscaled");
    std::printf("frozen: %u\n", w.Frozen);
    return 0;
}

void print_bytes(const char* name, const void* data, size_t size) {
    std::printf("%s:", name);
    for (size_t i = 0; i < size; ++i) std::printf(" %02X", static_cast<const uint8_t*>(data)[i]);
    std::printf("\n");
}

int config_show(const orlanda::ConfigBlock& c) {
#define FIELD(f) print_bytes(#f, &c.f, sizeof c.f)
    FIELD(PortAddress);
    FIELD(VideoAddress);
    FIELD(InputFlags);
    FIELD(VideoSource);
    FIELD(ColorSettings);
    print_bytes("RegisterDefaults", &c.register_count, sizeof c.register_count + sizeof c.RegisterDefaults);
    print_bytes("DecoderDefaults", &c.decoder_count, sizeof c.decoder_count + sizeof c.DecoderDefaults);
    FIELD(ModeTable);
    FIELD(reserved);
    FIELD(MixerLeft);
    FIELD(MixerRight);
    FIELD(DefaultReg40High);
    FIELD(SourceOptions);
    FIELD(CropSettings);
#undef FIELD
    return 0;
}

using Words = std::vector<std::string>;

// A signed number: an optional minus, then decimal or hex with 0x.
bool parse_signed(const std::string& text, long low, long high, long& value) {
    const bool negative = !text.empty() && text[0] == '-';
    unsigned long magnitude = 0;
    if (!parse_number(text.c_str() + (negative ? 1 : 0), 0x7FFFFFFF, magnitude)) return false;
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return value >= low && value <= high;
}

// One command, checked: its words and the numbers in them.
struct CallRow;

struct Command {
    Words words;
    const CallRow* call = nullptr; // call: the export's row
    long n[4] = {};
    bool scale = false;
    bool whole_picture = false; // save: no rectangle given
    long code = 0, options = 0; // save, clip copy
};

// The range each number of a command may take, with what it is called in a message.
struct Arg {
    long low, high;
    const char* name;
};

// save FILE CODE [X Y W H] [--options N]
std::string check_save(const Words& words, Command& c) {
    Words rest(words.begin() + 3, words.end());
    if (rest.size() >= 2 && rest[rest.size() - 2] == "--options") {
        if (!parse_signed(rest.back(), 0, 0xFFFF, c.options))
            return "not an options word (0..65535): " + rest.back();
        // The file name would be taken for the memory to fill.
        if (c.options & (orlanda::kOptionRowsToMemory | orlanda::kOptionDibToMemory))
            return "options bits 10 and 11 ask for memory output, which a saved file cannot be";
        rest.resize(rest.size() - 2);
    }
    if (rest.size() != 0 && rest.size() != 4) return "save FILE CODE [X Y W H] [--options N]";
    if (!parse_signed(words[2], 0, 15, c.code)) return "not an image type (0..15): " + words[2];
    c.whole_picture = rest.empty();
    const Arg args[4] = {{0, 1023, "x"}, {0, 511, "y"}, {1, 1024, "width"}, {1, 512, "height"}};
    for (size_t i = 0; i < rest.size(); ++i)
        if (!parse_signed(rest[i], args[i].low, args[i].high, c.n[i]))
            return "not a " + std::string(args[i].name) + " (" + std::to_string(args[i].low) + ".." +
                   std::to_string(args[i].high) + "): " + rest[i];
    return "";
}

// clip copy X Y W H [TYPE] [--options N]
std::string check_clip_copy(const Words& words, Command& c) {
    Words rest(words.begin() + 2, words.end());
    if (rest.size() >= 2 && rest[rest.size() - 2] == "--options") {
        if (!parse_signed(rest.back(), 0, 0xFFFF, c.options))
            return "not an options word (0..65535): " + rest.back();
        rest.resize(rest.size() - 2);
    }
    if (rest.size() != 4 && rest.size() != 5) return "clip copy X Y W H [TYPE] [--options N]";
    c.code = orlanda::kClipboard24;
    if (rest.size() == 5 && !parse_signed(rest[4], orlanda::kClipboard24, orlanda::kClipboardGrey, c.code))
        return "not a clipboard type (0x1000..0x1002): " + rest[4];
    const Arg args[4] = {{0, 1023, "x"}, {0, 511, "y"}, {1, 1024, "width"}, {1, 512, "height"}};
    for (size_t i = 0; i < 4; ++i)
        if (!parse_signed(rest[i], args[i].low, args[i].high, c.n[i]))
            return "not a " + std::string(args[i].name) + " (" + std::to_string(args[i].low) + ".." +
                   std::to_string(args[i].high) + "): " + rest[i];
    return "";
}

// jpeg save FILE X Y W H [--options N] | jpeg load FILE [X Y] | jpeg test FILE
std::string check_jpeg(const Words& words, Command& c) {
    Words rest(words.begin() + 3, words.end());
    const std::string& what = words[1];
    if (what == "save" && rest.size() >= 2 && rest[rest.size() - 2] == "--options") {
        if (!parse_signed(rest.back(), 0, 0xFFFF, c.options))
            return "not an options word (0..65535): " + rest.back();
        rest.resize(rest.size() - 2);
    }
    std::vector<Arg> args;
    if (what == "save" && rest.size() == 4)
        args = {{0, 1023, "x"}, {0, 511, "y"}, {1, 1024, "width"}, {1, 512, "height"}};
    else if (what == "load" && (rest.empty() || rest.size() == 2))
        args.assign(rest.size(), {-32768, 32767, "position"});
    else if (what != "test" || !rest.empty())
        return "jpeg save FILE X Y W H [--options N] | jpeg load FILE [X Y] | jpeg test FILE";
    for (size_t i = 0; i < rest.size(); ++i)
        if (!parse_signed(rest[i], args[i].low, args[i].high, c.n[i]))
            return "not a " + std::string(args[i].name) + " (" + std::to_string(args[i].low) + ".." +
                   std::to_string(args[i].high) + "): " + rest[i];
    return "";
}

// What a save's result means when it is not success.
std::string save_failure(int result, const std::string& file) {
    switch (result) {
    case orlanda::kSaveCannotCreate: return "could not make " + file + " or a working file in this folder";
    case orlanda::kSaveNoMemory: return "no memory for the save";
    case orlanda::kSaveShortWrite: return "could not write all of " + file;
    case orlanda::kSaveNotAType: return "that image type cannot be saved to a file";
    case orlanda::kSaveOutside: return "the rectangle is not inside video memory";
    default: return "the save failed with " + std::to_string(result);
    }
}

// What a load's result means when it is not success.
std::string load_failure(int result, const std::string& file) {
    switch (result) {
    case orlanda::kLoadTooLarge: return file + " is wider than 1024 or higher than 512 pixels";
    case orlanda::kLoadCannotOpen: return "could not open " + file;
    case orlanda::kLoadNoMemory: return "no memory for the GIF decoder";
    case orlanda::kLoadShort: return file + " ends early, could not be read or holds a broken coded row";
    case orlanda::kLoadUnsupported: return file + " is a kind of image file whose variant cannot be read";
    default: return "the load failed with " + std::to_string(result);
    }
}

std::string check_call(const Words& words, Command& c);

// Checks `words` as a command; the message when it is not one (empty when it is).
std::string check(const Words& words, Command& c) {
    c.words = words;
    const std::string verb = words.empty() ? "" : words[0];
    const size_t argc = words.size() - (words.empty() ? 0 : 1);
    auto numbers = [&](std::initializer_list<Arg> args) -> std::string {
        size_t i = 0;
        for (const Arg& a : args) {
            const std::string& text = words[1 + i];
            if (!parse_signed(text, a.low, a.high, c.n[i]))
                return "not a " + std::string(a.name) + " (" + std::to_string(a.low) + ".." +
                       std::to_string(a.high) + "): " + text;
            ++i;
        }
        return "";
    };
    if (verb == "status" && argc == 0) return "";
    if (verb == "reg" && argc == 2 && words[1] == "get") {
        unsigned long reg = 0;
        if (!parse_number(words[2].c_str(), 0xFF, reg)) return "not a register (0..0xFF): " + words[2];
        c.n[0] = static_cast<long>(reg);
        return "";
    }
    if (verb == "reg" && argc == 3 && words[1] == "set") {
        unsigned long reg = 0, value = 0;
        if (!parse_number(words[2].c_str(), 0xFFFF, reg)) return "not a register (0..0xFFFF): " + words[2];
        if (!parse_number(words[3].c_str(), 0xFF, value)) return "not a byte value: " + words[3];
        c.n[0] = static_cast<long>(reg);
        c.n[1] = static_cast<long>(value);
        return "";
    }
    if (verb == "config" && argc == 1 && (words[1] == "show" || words[1] == "save")) return "";
    if (verb == "window" && (argc == 4 || (argc == 5 && words[5] == "--scale"))) {
        c.scale = argc == 5;
        return numbers({{-32768, 32767, "window x"},
                        {-32768, 32767, "window y"},
                        {1, 1023, "window width"},
                        {1, 1023, "window height"}});
    }
    if (verb == "video" && argc == 1 && (words[1] == "on" || words[1] == "off")) return "";
    if ((verb == "freeze" || verb == "unfreeze") && argc == 0) return "";
    if (verb == "key" && argc == 1) return numbers({{0, 255, "colour key"}});
    if (verb == "capture" && argc == 2) return numbers({{0, 1023, "capture x"}, {0, 511, "capture y"}});
    if (verb == "source" && argc == 1) return numbers({{0, 3, "video source"}});
    if (verb == "crop" && argc == 4) {
        const std::string wrong = numbers(
            {{0, 1023, "crop x"}, {0, 1023, "crop y"}, {1, 1024, "crop width"}, {1, 1024, "crop height"}});
        if (!wrong.empty()) return wrong;
        // The card holds the window's right and bottom edges in 10 bits.
        if (c.n[0] + c.n[2] > 1024 || c.n[1] + c.n[3] > 1024) return "the crop window ends past 1023";
        return "";
    }
    if (verb == "wait" && argc == 1) return numbers({{0, 10000, "number of frames"}});
    if (verb == "save" && (argc == 2 || argc == 4 || argc == 6 || argc == 8)) return check_save(words, c);
    if (verb == "clip" && argc >= 5 && argc <= 8 && words[1] == "copy") return check_clip_copy(words, c);
    if (verb == "clip" && argc == 1 && words[1] == "paste") return "";
    if (verb == "clip" && argc == 3 && words[1] == "paste") {
        for (size_t i = 0; i < 2; ++i)
            if (!parse_signed(words[2 + i], -32768, 32767, c.n[i])) return "not a position: " + words[2 + i];
        return "";
    }
    if (verb == "smooth" && argc == 1) return numbers({{0, 0xFFFF, "smoothing mode"}});
    if (verb == "jpeg" && argc >= 2) return check_jpeg(words, c);
    if (verb == "load" && argc == 1) return "";
    if (verb == "load" && argc == 3) {
        const Arg args[2] = {{0, 1023, "x"}, {0, 511, "y"}};
        for (size_t i = 0; i < 2; ++i)
            if (!parse_signed(words[2 + i], args[i].low, args[i].high, c.n[i]))
                return "not a " + std::string(args[i].name) + " (" + std::to_string(args[i].low) + ".." +
                       std::to_string(args[i].high) + "): " + words[2 + i];
        return "";
    }
    if (verb == "watch" && argc == 0) {
        c.n[0] = kWatchWidth;
        c.n[1] = kWatchHeight;
        return "";
    }
    if (verb == "watch" && argc == 2) return numbers({{1, 1023, "window width"}, {1, 1023, "window height"}});
    if (verb == "call" && argc >= 1) return check_call(words, c);
    return "usage: orlctl status | reg get REG | reg set REG VALUE | config show | config save | window X Y "
           "W H "
           "[--scale] | video on|off | freeze | unfreeze | key N | capture X Y | source N | crop X Y W H | "
           "wait N | save FILE CODE [X Y W H] [--options N] | clip copy X Y W H [TYPE] [--options N] | clip "
           "paste [X Y] | smooth MODE | jpeg save FILE X Y W H [--options N] | jpeg load FILE [X Y] | jpeg "
           "test FILE | load FILE [X Y] | call NAME [ARG...] | watch [W H] | run FILE | -";
}

// Lets `frames` of the source's frames pass on the machine's clock: the clock moves on a frame at a time
// and the card acquires each one, as it would have while the frames took their time.
void wait_frames(long frames) {
    const uint64_t start = machine::clock_us(), period = machine::card::frame_period_us();
    for (long i = 1; i <= frames; ++i) {
        machine::skip_clock_to(start + static_cast<uint64_t>(i) * period);
        machine::card::update();
    }
}

// ---- watch: live video in a window of our own

const Library* g_watched = nullptr; // the library the watch window programs

// The overlay on the window's client area, scaled to it, as the program shows live video.
void place_overlay(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT corner{0, 0};
    ClientToScreen(hwnd, &corner);
    const auto side = [](LONG v) { return static_cast<uint16_t>(std::clamp<LONG>(v, 1, 1023)); };
    using Create = void(int16_t, int16_t, uint16_t, uint16_t, uint16_t);
    g_watched->get<Create>(ordinal::ORL_CREATEWINDOW)(static_cast<int16_t>(corner.x),
                                                      static_cast<int16_t>(corner.y), side(client.right),
                                                      side(client.bottom), 1);
}

LRESULT CALLBACK WatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH key = CreateSolidBrush(kKeyColour);
        FillRect(dc, &ps.rcPaint, key);
        DeleteObject(key);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOVE:
    case WM_SIZE: // the card's registers do not follow the window: the library is told
        if (g_watched && IsWindowVisible(hwnd)) place_overlay(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Opens the watch window with a client area of width x height and runs its loop until it closes.
std::string watch(const Library& library, long width, long height) {
    if (!win::display_backend()) return "watch needs an X display (DISPLAY)";
    WNDCLASS wc{};
    wc.lpfnWndProc = WatchProc;
    wc.lpszClassName = "OrlctlWatch";
    if (!RegisterClass(&wc)) return "the watch window's class could not be registered";
    RECT outer{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd =
        CreateWindow("OrlctlWatch", "orlctl watch", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                     outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return "the watch window could not be made";
    using Call0 = void();
    using Call1 = void(uint16_t);
    using Call2 = void(uint16_t, uint16_t);
    g_watched = &library;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd); // the key colour is there before the overlay shows video on it
    SetFocus(hwnd);
    library.get<Call2>(ordinal::ORL_SETCAPTUREADDRESS)(0, 0);
    place_overlay(hwnd);
    library.get<Call1>(ordinal::ORL_SETCOLORKEY)(kKeyIndex);
    library.get<Call0>(ordinal::ORL_ENABLECOLORKEY)();
    library.get<Call0>(ordinal::ORL_ENABLEVIDEO)();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    g_watched = nullptr;
    return "";
}

// ---- clip: the clipboard through a hidden window of our own

// How long a copy serves the clipboard at most when no program reads it.
constexpr auto kServeAtMost = std::chrono::seconds(30);

HWND clip_window() {
    static HWND hwnd = nullptr;
    if (hwnd) return hwnd;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "OrlctlClip";
    RegisterClass(&wc);
    hwnd = CreateWindow("OrlctlClip", "orlctl clip", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                        nullptr); // never shown
    return hwnd;
}

// Our clipboard lives as long as this program: with a display that shares it, the desktop's programs are
// answered until one has read it (or the time is up).
void serve_clipboard(unsigned long read_before) {
    if (!win::display_backend()) return;
    const auto until = std::chrono::steady_clock::now() + kServeAtMost;
    MSG msg;
    while (win::clipboard_times_read() == read_before && std::chrono::steady_clock::now() < until) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A large answer goes in pieces as the reader takes them: let the last ones go.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < settle) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string clip(const Library& library, const Command& c) {
    HWND owner = clip_window();
    if (!owner) return "the clipboard's window could not be made";
    if (c.words[1] == "copy") {
        using Copy = int16_t(HWND, int16_t, int16_t, int16_t, int16_t, uint16_t, uint16_t);
        const unsigned long read_before = win::clipboard_times_read();
        const int16_t result = library.get<Copy>(ordinal::ORL_SAVECLIPBOARDFORMAT)(
            owner, static_cast<int16_t>(c.n[0]), static_cast<int16_t>(c.n[1]), static_cast<int16_t>(c.n[2]),
            static_cast<int16_t>(c.n[3]), static_cast<uint16_t>(c.code), static_cast<uint16_t>(c.options));
        if (result < 1) return save_failure(result, "CLIP.RAW");
        std::printf("%d\n", result);
        std::fflush(stdout);
        serve_clipboard(read_before);
        return "";
    }
    using Paste = int16_t(HWND, int16_t, int16_t);
    const int16_t result = library.get<Paste>(ordinal::ORL_LOADCLIPBOARDFORMAT)(
        owner, static_cast<int16_t>(c.n[0]), static_cast<int16_t>(c.n[1]));
    switch (result) {
    case 1: std::printf("1\n"); return "";
    case 0: return "the clipboard's picture is larger than video memory";
    case orlanda::kClipNotOpened: return "the clipboard is open elsewhere";
    case orlanda::kClipNoDib: return "the clipboard holds no picture";
    case orlanda::kClipNoHandle: return "the clipboard's picture could not be had";
    case orlanda::kClipUnsupported:
        return "the clipboard's picture is not one of 4, 8 or 24 bits, or not whole";
    default: return "the paste failed with " + std::to_string(result);
    }
}

// ---- jpeg: JPEG files through the codec library

std::string jpeg(const Library& library, const Command& c) {
    const std::string& what = c.words[1];
    const char* file = c.words[2].c_str();
    char text[QZ_TEXT_SIZE] = "";
    int16_t result = 0;
    const auto i16 = [](long v) { return static_cast<int16_t>(v); };
    if (what == "save") {
        using Save =
            int16_t(const char*, int16_t, int16_t, int16_t, int16_t, uint16_t, char*, uint16_t, uint16_t);
        result = library.get<Save>(ordinal::SKXJPEGSAVEIMAGERECT)(
            file, i16(c.n[0]), i16(c.n[1]), i16(c.n[2]), i16(c.n[3]), static_cast<uint16_t>(c.options), text,
            0, 0);
    } else if (what == "load") {
        using Load = int16_t(const char*, int16_t, int16_t, char*);
        result = library.get<Load>(ordinal::SKXJPEGLOADIMAGERECT)(file, i16(c.n[0]), i16(c.n[1]), text);
    } else {
        using Test = int16_t(const char*);
        result = library.get<Test>(ordinal::SKXJPEGISIMAGECOMPRESSED)(file);
    }
    std::printf("%d\n", result);
    std::fflush(stdout);
    switch (result) {
    case orlanda::kJpegNoCodec: return "the JPEG codec (libqzjpeg.so) is not found";
    case orlanda::kJpegCodecRefused: return "the JPEG codec (libqzjpeg.so) does not load";
    case orlanda::kJpegNoEntry: return "the JPEG codec lacks the entry point";
    default: break;
    }
    if (what == "test" || result == 0) return "";
    return "the JPEG codec failed with " + std::to_string(result) + ": " + text;
}

// ---- call: any export by name, its arguments read by the parameter types the library declares

// A signed or unsigned number between low and high: an optional minus, then decimal or hex with 0x.
bool parse_integer(const std::string& text, long long low, long long high, long long& value) {
    const bool negative = !text.empty() && text[0] == '-';
    unsigned long magnitude = 0;
    if (!parse_number(text.c_str() + (negative ? 1 : 0), 0xFFFFFFFFul, magnitude)) return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return value >= low && value <= high;
}

// The size of the text buffer the JPEG exports fill with the codec's message, the end included.
constexpr size_t kCallTextSize = QZ_TEXT_SIZE;

// How call fills a parameter of type T: from the next word of the command (kTakesWord), or by itself.
// problem() says what is wrong with a word (empty when nothing); a Slot holds the value for one call, and
// after() prints what the export left in it. A parameter type with no Param here does not compile: a new
// kind of parameter needs a decision of its own.
template <typename T>
struct Param;

template <std::integral T>
struct Param<T> {
    static constexpr bool kTakesWord = true;
    static constexpr long long kLow = std::numeric_limits<T>::min(), kHigh = std::numeric_limits<T>::max();
    static std::string problem(const std::string& word) {
        long long value = 0;
        if (parse_integer(word, kLow, kHigh, value)) return "";
        return "is not a number in " + std::to_string(kLow) + ".." + std::to_string(kHigh);
    }
    struct Slot {
        T value = 0;
        Slot(const Words& args, size_t word) {
            long long v = 0;
            parse_integer(args[word], kLow, kHigh, v);
            value = static_cast<T>(v);
        }
        T get() const { return value; }
        void after() const {}
    };
};

// Text in: a path or a word, as given.
template <>
struct Param<const char*> {
    static constexpr bool kTakesWord = true;
    static std::string problem(const std::string&) { return ""; }
    struct Slot {
        std::string text;
        Slot(const Words& args, size_t word) : text(args[word]) {}
        const char* get() const { return text.c_str(); }
        void after() const {}
    };
};

// Text out: the only exports that take one (the JPEG save and load) fill at most kCallTextSize bytes.
template <>
struct Param<char*> {
    static constexpr bool kTakesWord = false;
    struct Slot {
        char text[kCallTextSize] = "";
        Slot(const Words&, size_t) {}
        char* get() { return text; }
        void after() const {
            if (text[0]) std::printf("%.*s\n", static_cast<int>(kCallTextSize), text);
        }
    };
};

HWND clip_window();

// A window: our own hidden one, which can own the clipboard.
template <>
struct Param<HWND> {
    static constexpr bool kTakesWord = false;
    struct Slot {
        Slot(const Words&, size_t) {}
        HWND get() const { return clip_window(); }
        void after() const {}
    };
};

// A routine of the caller's, to run on the card's interrupt: a command line has none to give, but the
// library takes none (0) for "take the installed one away".
template <>
struct Param<orlanda::InterruptRoutine> {
    static constexpr bool kTakesWord = true;
    static std::string problem(const std::string& word) {
        unsigned long value = 0;
        if (parse_number(word.c_str(), 0, value)) return "";
        return "is a routine to install, which orlctl cannot give (only 0, none, is taken)";
    }
    struct Slot {
        Slot(const Words&, size_t) {}
        orlanda::InterruptRoutine get() const { return nullptr; }
        void after() const {}
    };
};

template <std::integral T>
void print_result(T result) {
    if constexpr (std::is_same_v<T, intptr_t>) {
        // A pointer into the library: the configuration block, whose first word is the port address.
        if (result == 0)
            std::printf("0\n");
        else
            std::printf("%#llx -> %u\n", static_cast<unsigned long long>(result),
                        static_cast<unsigned>(*reinterpret_cast<const uint16_t*>(result)));
    } else if constexpr (std::is_signed_v<T>) {
        std::printf("%lld\n", static_cast<long long>(result));
    } else {
        std::printf("%llu\n", static_cast<unsigned long long>(result));
    }
}

// Checks the words for, and calls, an export of type F through the pointer the loader gave.
template <typename F>
struct Caller;

template <typename R, typename... A>
struct Caller<R(A...)> {
    static constexpr std::array<bool, sizeof...(A)> kTakes{Param<A>::kTakesWord...};
    static constexpr size_t kWords = (size_t{0} + ... + (Param<A>::kTakesWord ? 1 : 0));

    // The word that parameter i takes (when it takes one).
    static constexpr size_t word_of(size_t i) {
        size_t word = 0;
        for (size_t k = 0; k < i; ++k) word += kTakes[k] ? 1 : 0;
        return word;
    }

    template <typename T>
    static std::string check_one(const Words& args, size_t word) {
        if constexpr (!Param<T>::kTakesWord) {
            return "";
        } else {
            const std::string problem = Param<T>::problem(args[word]);
            if (problem.empty()) return "";
            return "argument " + std::to_string(word + 1) + " " + problem + ": " + args[word];
        }
    }

    template <size_t... I>
    static std::string check_each(const Words& args, std::index_sequence<I...>) {
        std::string error;
        ((error = error.empty() ? check_one<A>(args, word_of(I)) : error), ...);
        return error;
    }

    static std::string check(const Words& args) {
        if (args.size() != kWords)
            return "takes " + std::to_string(kWords) + " argument" + (kWords == 1 ? "" : "s") + ", not " +
                   std::to_string(args.size());
        return check_each(args, std::index_sequence_for<A...>{});
    }

    template <size_t... I>
    static void call_each(R (*f)(A...), [[maybe_unused]] const Words& args, std::index_sequence<I...>) {
        std::tuple<typename Param<A>::Slot...> slots{typename Param<A>::Slot(args, word_of(I))...};
        if constexpr (std::is_void_v<R>)
            f(std::get<I>(slots).get()...);
        else
            print_result(f(std::get<I>(slots).get()...));
        std::fflush(stdout);
        (std::get<I>(slots).after(), ...);
    }

    static void run(FARPROC proc, const Words& args) {
        call_each(reinterpret_cast<R (*)(A...)>(proc), args, std::index_sequence_for<A...>{});
    }
};

// One export call can reach: its name, how its words are checked and how it is called. `also` checks
// what the types alone do not tell.
struct CallRow {
    const char* name;
    std::string (*check)(const Words& args);
    void (*run)(FARPROC proc, const Words& args);
    std::string (*also)(const Words& args) = nullptr;
};

// The image save takes its path for the caller's memory when options bit 10 or 11 is set: a word of text
// cannot be that memory.
std::string file_save_only(const Words& args) {
    long long options = 0;
    parse_integer(args[6], 0, 0xFFFF, options);
    if (options & (orlanda::kOptionRowsToMemory | orlanda::kOptionDibToMemory))
        return "options bits 10 and 11 ask for memory output, which a path cannot be";
    return "";
}

// A row for an export of type F. The type is the declaration's (decltype needs no definition, so nothing
// of the library is linked in); the call goes through GetProcAddress's pointer, cast to that type.
template <typename F>
constexpr CallRow row(const char* name, std::string (*also)(const Words&) = nullptr) {
    return {name, &Caller<F>::check, &Caller<F>::run, also};
}
#define ROW(name) row<decltype(orlanda::name)>(#name)
#define ROW_ALSO(name, also) row<decltype(orlanda::name)>(#name, also)

// Every export the library names (its by-number-only row routines are for the codec, not for a person).
const CallRow kCallRows[] = {
    row<std::remove_pointer_t<WEPPROC>>("WEP"), // the unload entry, as the loader calls it
    ROW(ORL_INITIALIZE),
    ROW(ORL_EXIT),
    ROW(ORL_SETWRITEPROTECTMASK),
    ROW_ALSO(ORL_SAVEIMAGERECT, file_save_only),
    ROW(ORL_LOADIMAGERECT),
    ROW(ORL_SAVECLIPBOARDFORMAT),
    ROW(ORL_LOADCLIPBOARDFORMAT),
    ROW(ORL_GETINPUTFORMAT),
    ROW(ORL_SETINPUTFORMAT),
    ROW(ORL_GETCOLOR),
    ROW(ORL_SETCOLOR),
    ROW(ORL_RESETCOLORS),
    ROW(ORL_CLEARVIDEORECT),
    ROW(ORL_LOADCONFIGURATION),
    ROW(ORL_SAVECONFIGURATION),
    ROW(ORL_GETPORTADDRESS),
    ROW(ORL_SETPORTADDRESS),
    ROW(ORL_GETVIDEOADDRESS),
    ROW(ORL_SETVIDEOADDRESS),
    ROW(ORL_GETVIDEOSOURCE),
    ROW(ORL_SETVIDEOSOURCE),
    ROW(ORL_GETSYSTEMMETRICS),
    ROW(ORL_GETREGISTER),
    ROW(ORL_SETREGISTER),
    ROW(ORL_TURNBORDER),
    ROW(ORL_CREATEWINDOW),
    ROW(ORL_SETWINDOWPOSITION),
    ROW(ORL_SETWINDOWSIZE),
    ROW(ORL_PANWINDOW),
    ROW(ORL_SETCOLORKEY),
    ROW(ORL_FREEZEVIDEO),
    ROW(ORL_UNFREEZEVIDEO),
    ROW(ORL_ENABLEVIDEO),
    ROW(ORL_DISABLEVIDEO),
    ROW(ORL_GETSKEWFACTOR),
    ROW(ORL_SETSKEWFACTOR),
    ROW(ORL_RESETSKEWFACTORS),
    ROW(ORL_ENABLEINTERLACE),
    ROW(ORL_DISABLEINTERLACE),
    ROW(ORL_ENABLEFIELDREPLICATION),
    ROW(ORL_DISABLEFIELDREPLICATION),
    ROW(ORL_HORIZONTALZOOM),
    ROW(ORL_VERTICALZOOM),
    ROW(ORL_SETVIDEOSCALING),
    ROW(ORL_WAITVGARETRACE),
    ROW(ORL_ENABLECOLORKEY),
    ROW(ORL_DISABLECOLORKEY),
    ROW(ORL_SETCAPTUREADDRESS),
    ROW(ORL_SETDISPLAYWINDOW),
    ROW(ORL_SETACQUISITIONWINDOW),
    ROW(SKXCLEARVIDEORECT),
    ROW(SKXEXIT),
    ROW(SKXGETCOLOR),
    ROW(SKXGETDLLINITERROR),
    ROW(SKXGETINPUTFORMAT),
    ROW(SKXGETPORTADDRESS),
    ROW(SKXGETREGISTER),
    ROW(SKXGETSYSTEMMETRICS),
    ROW(SKXGETVIDEOADDRESS),
    ROW(SKXGETVIDEOSOURCE),
    ROW(SKXINITIALIZE),
    ROW(SKXLOADCONFIGURATION),
    ROW(SKXRESETCOLORS),
    ROW(SKXSAVECONFIGURATION),
    ROW_ALSO(SKXSAVEIMAGERECT, file_save_only),
    ROW(SKXLOADIMAGERECT),
    ROW(SKXSETCOLOR),
    ROW(SKXSETREGISTER),
    ROW(SKXSETVIDEOADDRESS),
    ROW(SKXSETVIDEOSOURCE),
    ROW(SKXSETWRITEPROTECTMASK),
    ROW(SKXSETINPUTFORMAT),
    ROW(SKXGETFMVOL),
    ROW(SKXGETLINE2VOL),
    ROW(SKXGETLINEINVOL),
    ROW(SKXGETMASTERVOL),
    ROW(SKXGETMICVOL),
    ROW(SKXSETFMVOL),
    ROW(SKXSETLINE2VOL),
    ROW(SKXSETLINEINVOL),
    ROW(SKXSETMASTERVOL),
    ROW(SKXSETMICVOL),
    ROW(SKXSETVIDEOINPUTSTART),
    ROW(SKXSETCROPWINPOSITION),
    ROW(SKXSETCROPWINSIZE),
    ROW(SKXGETCROPFACTOR),
    ROW(SKXRESETCROPFACTORS),
    ROW(SKXCREATEWINDOW),
    ROW(SKXDISABLEFIELDREPLICATION),
    ROW(SKXDISABLEINTERLACE),
    ROW(SKXDISABLEVIDEO),
    ROW(SKXENABLEFIELDREPLICATION),
    ROW(SKXENABLEINTERLACE),
    ROW(SKXENABLEVIDEO),
    ROW(SKXFREEZEVIDEO),
    ROW(SKXGETSKEWFACTOR),
    ROW(SKXHORIZONTALZOOM),
    ROW(SKXPANWINDOW),
    ROW(SKXRESETSKEWFACTORS),
    ROW(SKXSETCOLORKEY),
    ROW(SKXSETSKEWFACTOR),
    ROW(SKXSETWINDOWPOSITION),
    ROW(SKXSETWINDOWSIZE),
    ROW(SKXUNFREEZEVIDEO),
    ROW(SKXVERTICALZOOM),
    ROW(SKXSETVIDEOSCALING),
    ROW(SKXWAITVGARETRACE),
    ROW(SKXENABLECOLORKEY),
    ROW(SKXDISABLECOLORKEY),
    ROW(SKXSETCAPTUREADDRESS),
    ROW(SKXSETDISPLAYWINDOW),
    ROW(SKXSETACQUISITIONWINDOW),
    ROW(SKXGETINTRNO),
    ROW(SKXENABLEINTERRUPT),
    ROW(SKXDISABLEINTERRUPT),
    ROW(SKXCLEARINTERRUPT),
    ROW(SKXSETVSYNCINTR),
    ROW(SKXREMOVEVSYNCINTR),
    ROW(SKXWAITVSYNC),
    ROW(SKXSETC800MODE),
    ROW(SKXGETC800MODE),
    ROW(SKXDOUNDOCFUNCTION),
    ROW(SKXJPEGLOADIMAGERECT),
    ROW(SKXJPEGSAVEIMAGERECT),
    ROW(SKXJPEGISIMAGECOMPRESSED),
    ROW(SKXSMOOTHVIDEOIMAGE),
};
#undef ROW_ALSO
#undef ROW

// call NAME [ARG...]: the export's row (names without regard to case, as the loader finds them) and its
// words checked.
std::string check_call(const Words& words, Command& c) {
    const std::string& name = words[1];
    for (const CallRow& row : kCallRows) {
        if (::strcasecmp(row.name, name.c_str()) != 0) continue;
        const Words args(words.begin() + 2, words.end());
        std::string error = row.check(args);
        if (error.empty() && row.also) error = row.also(args);
        if (!error.empty()) return "call " + std::string(row.name) + ": " + error;
        c.call = &row;
        return "";
    }
    return "call: the library has no export named " + name;
}

std::string call(const Library& library, const Command& c) {
    const FARPROC proc = library.by_name(c.words[1]);
    if (!proc) return "call: the loaded library does not export " + c.words[1];
    c.call->run(proc, Words(c.words.begin() + 2, c.words.end()));
    return "";
}

// Runs a checked command; the message when it fails (empty when it did not).
std::string perform(const Library& library, const orlanda::State& s, const Command& c) {
    const std::string& verb = c.words[0];
    const std::string what = c.words.size() > 1 ? c.words[1] : "";
    if (verb == "status") {
        status(s);
        return "";
    }
    if (verb == "config" && what == "show") {
        config_show(s.config);
        return "";
    }
    if (verb == "config") {
        using Save = int16_t();
        if (library.get<Save>(ordinal::ORL_SAVECONFIGURATION)() == 1) return "";
        if (!s.ConfigPath[0]) return "no configuration file: STROBIXCF names no directory";
        return std::string("could not write ") + s.ConfigPath;
    }
    if (verb == "wait") {
        wait_frames(c.n[0]);
        return "";
    }
    if (verb == "jpeg" && what == "test") return jpeg(library, c);
    if (verb == "call") return call(library, c); // also for looking at a failed initialization
    // Everything else programs the card.
    if (!card_reached(s.InitError))
        return "the card is not reached: init error " + std::to_string(s.InitError) + " (" +
               init_error_meaning(s.InitError) + ")";
    if (verb == "watch") return watch(library, c.n[0], c.n[1]);
    // A picture put into video memory stays there: acquisition is frozen first (the loads do not stop
    // it, and live video would overwrite the picture at once), as the program freezes before it loads.
    if (verb == "load" || (verb == "jpeg" && what == "load") || (verb == "clip" && what == "paste"))
        library.get<void()>(ordinal::ORL_FREEZEVIDEO)();
    if (verb == "clip") return clip(library, c);
    if (verb == "jpeg") return jpeg(library, c);
    const auto u16 = [](long v) { return static_cast<uint16_t>(v); };
    using Call0 = void();
    using Call1 = void(uint16_t);
    using Call2 = void(uint16_t, uint16_t);
    if (verb == "reg" && what == "get") {
        using Get = uint16_t(uint16_t);
        std::printf("0x%02X\n", library.get<Get>(ordinal::ORL_GETREGISTER)(u16(c.n[0])));
    } else if (verb == "reg") {
        library.get<Call2>(ordinal::ORL_SETREGISTER)(u16(c.n[0]), u16(c.n[1]));
    } else if (verb == "window") {
        using Create = void(int16_t, int16_t, uint16_t, uint16_t, uint16_t);
        library.get<Create>(ordinal::ORL_CREATEWINDOW)(static_cast<int16_t>(c.n[0]),
                                                       static_cast<int16_t>(c.n[1]), u16(c.n[2]), u16(c.n[3]),
                                                       c.scale ? 1 : 0);
    } else if (verb == "video") {
        library.get<Call0>(what == "on" ? ordinal::ORL_ENABLEVIDEO : ordinal::ORL_DISABLEVIDEO)();
    } else if (verb == "freeze" || verb == "unfreeze") {
        library.get<Call0>(verb == "freeze" ? ordinal::ORL_FREEZEVIDEO : ordinal::ORL_UNFREEZEVIDEO)();
    } else if (verb == "key") {
        library.get<Call1>(ordinal::ORL_SETCOLORKEY)(u16(c.n[0]));
        library.get<Call0>(ordinal::ORL_ENABLECOLORKEY)();
    } else if (verb == "capture") {
        library.get<Call2>(ordinal::ORL_SETCAPTUREADDRESS)(u16(c.n[0]), u16(c.n[1]));
    } else if (verb == "source") {
        using Source = int16_t(uint16_t);
        library.get<Source>(ordinal::ORL_SETVIDEOSOURCE)(u16(c.n[0]));
    } else if (verb == "save") {
        long x = c.n[0], y = c.n[1], width = c.n[2], height = c.n[3];
        if (c.whole_picture) { // the picture acquisition writes
            const orlanda::WindowState& w = s.window;
            x = w.capture_x;
            y = w.capture_y;
            width = w.ScalingOn ? w.width : s.AcquisitionWidth;
            height = w.ScalingOn ? w.height : s.AcquisitionHeight;
            width = std::min(width, 1024 - x);
            height = std::min(height, 512 - y);
        }
        using Save = int16_t(const char*, int16_t, int16_t, int16_t, int16_t, uint16_t, uint16_t);
        const int16_t result = library.get<Save>(ordinal::ORL_SAVEIMAGERECT)(
            c.words[1].c_str(), static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
            static_cast<int16_t>(height), u16(c.code), u16(c.options));
        if (result < 1) return save_failure(result, c.words[1]);
        std::printf("%d\n", result);
    } else if (verb == "smooth") {
        using Smooth = int16_t(uint16_t, uint16_t, uint16_t);
        std::printf("%d\n", library.get<Smooth>(ordinal::SKXSMOOTHVIDEOIMAGE)(u16(c.n[0]), 0, 0));
    } else if (verb == "load") {
        using Load = int16_t(const char*, int16_t, int16_t);
        const int16_t result = library.get<Load>(ordinal::ORL_LOADIMAGERECT)(
            c.words[1].c_str(), static_cast<int16_t>(c.n[0]), static_cast<int16_t>(c.n[1]));
        if (result < 1) return load_failure(result, c.words[1]);
        std::printf("%d\n", result);
    } else if (verb == "crop") {
        using Crop = void(int16_t, int16_t, int16_t, int16_t);
        const auto right = static_cast<int16_t>(c.n[0] + c.n[2] - 1),
                   bottom = static_cast<int16_t>(c.n[1] + c.n[3] - 1);
        library.get<Crop>(ordinal::ORL_SETACQUISITIONWINDOW)(static_cast<int16_t>(c.n[0]),
                                                             static_cast<int16_t>(c.n[1]), right, bottom);
    }
    return "";
}

// The library, loaded once for all the commands; each message names its line when there are lines.
int run_commands(const std::vector<Command>& commands, const std::vector<int>& lines) {
    Library library;
    if (!library.loaded()) return fail("the video library liborlanda.so could not be loaded");
    const orlanda::State* s = library.state();
    if (!s) return fail("the video library does not show its state");
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::string error = perform(library, *s, commands[i]);
        if (!error.empty())
            return fail(lines.empty() ? error : "line " + std::to_string(lines[i]) + ": " + error);
        std::fflush(stdout);
    }
    return 0;
}

// A script: one command a line; blank lines and # comments skipped; all checked before any runs.
int run_script(std::istream& in) {
    std::vector<Command> commands;
    std::vector<int> lines;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream split(text);
        Words words;
        for (std::string w; split >> w;) words.push_back(w);
        if (words.empty() || words[0][0] == '#') continue;
        if (words[0] == "run" || words[0] == "-")
            return fail("line " + std::to_string(line) + ": scripts do not run other scripts");
        Command c;
        if (const std::string error = check(words, c); !error.empty())
            return fail("line " + std::to_string(line) + ": " + error);
        if (!commands.empty() && commands.back().words[0] == "watch")
            return fail("line " + std::to_string(line) +
                        ": nothing may follow watch (it runs until its window "
                        "closes)");
        commands.push_back(std::move(c));
        lines.push_back(line);
    }
    if (in.bad()) return fail("the script could not be read");
    return run_commands(commands, lines);
}

// The command lines `orlctl --help` prints; the manual page's SYNOPSIS shows the same lines.
constexpr const char* kSynopsis = "orlctl status\n"
                                  "orlctl reg get REG\n"
                                  "orlctl reg set REG VALUE\n"
                                  "orlctl config show\n"
                                  "orlctl config save\n"
                                  "orlctl window X Y W H [--scale]\n"
                                  "orlctl video on|off\n"
                                  "orlctl freeze\n"
                                  "orlctl unfreeze\n"
                                  "orlctl key N\n"
                                  "orlctl capture X Y\n"
                                  "orlctl source N\n"
                                  "orlctl crop X Y W H\n"
                                  "orlctl wait N\n"
                                  "orlctl save FILE CODE [X Y W H] [--options N]\n"
                                  "orlctl clip copy X Y W H [TYPE] [--options N]\n"
                                  "orlctl clip paste [X Y]\n"
                                  "orlctl smooth MODE\n"
                                  "orlctl jpeg save FILE X Y W H [--options N]\n"
                                  "orlctl jpeg load FILE [X Y]\n"
                                  "orlctl jpeg test FILE\n"
                                  "orlctl load FILE [X Y]\n"
                                  "orlctl call NAME [ARG...]\n"
                                  "orlctl watch [W H]\n"
                                  "orlctl run FILE\n"
                                  "orlctl -\n"
                                  "orlctl --help\n";

int run(int argc, char** argv) {
    const Words words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) { // before the library loads
        std::fputs(kSynopsis, stdout);
        return 0;
    }
    if (words.size() == 1 && words[0] == "-") return run_script(std::cin);
    if (words.size() == 2 && words[0] == "run") {
        std::ifstream file(words[1]);
        if (!file) return fail("cannot open the script " + words[1]);
        return run_script(file);
    }
    Command c;
    if (const std::string error = check(words, c); !error.empty()) return fail(error);
    return run_commands({c}, {});
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}

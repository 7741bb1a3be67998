// main: PVWIN's entry on Linux. It finds whether another copy of the program runs for this user on this
// display (the old desktop's previous instance), joins the command line as the old program received it,
// and hands over to WINMAIN.
#include "pvwin.h"

#include "win/codepage.h"
#include "win/display.h"
#include "win/scale.h"
#include "win/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A lock held for the life of the program: a second copy finds it taken.
bool another_copy_runs() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("DISPLAY");
    std::string folder = runtime && *runtime ? runtime : "/tmp";
    std::string name =
        "parvela-" + std::to_string(getuid()) + "-" + (display && *display ? display : "headless");
    for (char& c : name)
        if (c == '/') c = '_';
    const int fd = ::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;                   // no place for the lock: run
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0; // the descriptor stays open while we run
}

// Without a screen nobody can answer the first start's dialogs or look at the card: the dialogs take
// their defaults (Enter), and once the contact window shows its table the card is written to a PNG file
// and the program ends.
void CALLBACK take_picture_and_end(HWND, UINT, UINT id, DWORD) {
    char caption[64] = "";
    if (hPVWindow) GetWindowText(hPVWindow, caption, sizeof caption);
    if (std::strncmp(caption, "Parvela - ", 10) != 0) return; // not ready yet
    KillTimer(nullptr, id);
    std::string why;
    const char* file = "pvwin-card.png";
    // Drawn at the program's own size unless PARVELA_SCALE asks for it enlarged.
    const int scale = win::scale_from_environment(why).value_or(1);
    if (!why.empty()) std::printf("pvwin: %s; the card is written at its own size\n", why.c_str());
    why.clear();
    if (win::write_window_png(hPVWindow, file, why, scale))
        std::printf("pvwin: no display; the contact window is in %s\n",
                    (std::filesystem::current_path() / file).string().c_str());
    else
        std::printf("pvwin: no display, and the contact window could not be written: %s\n", why.c_str());
    DestroyWindow(hPVWindow);
    DestroyWindow(hMainWindow);
}

void run_without_a_screen() {
    win::test::on_window_shown([](HWND shown) {
        if (shown != hPVWindow && shown != hMainWindow) win::test::press_key(VK_RETURN, GetFocus());
    });
    SetTimer(nullptr, 0, 200, take_picture_and_end);
}

// An argument in the program's code page. A terminal of today hands over UTF-8 ("pvwin müller"), which
// becomes 1252 (a character the code page lacks as "?"); anything that is not UTF-8 is taken to be in the
// code page already, byte for byte.
std::string ansi_of_argument(std::string_view argument) {
    std::string out;
    for (size_t at = 0; at < argument.size();) {
        const size_t start = at;
        const uint32_t u = win::next_utf8_character(argument, at);
        if (u == win::kReplacementCharacter && argument.substr(start, 3) != "\xEF\xBF\xBD")
            return std::string(argument); // not UTF-8
        out += static_cast<char>(win::ansi_of_unicode(u).value_or('?'));
    }
    return out;
}

// What `pvwin --help` prints: the synopsis of its manual page.
constexpr const char* kSynopsis = "pvwin [LAST-NAME [FIRST-NAMES]]\n";

} // namespace

int main(int argc, char** argv) {
    // Asked for help, the program says how it is started instead of taking "--help" for a last name.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kSynopsis, stdout);
        return 0;
    }
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += ansi_of_argument(argv[i]);
    }
    HINSTANCE previous = another_copy_runs() ? reinterpret_cast<HINSTANCE>(1) : nullptr;
    if (!previous && win::chosen_display() == win::DisplayKind::Headless) run_without_a_screen();
    return WINMAIN(reinterpret_cast<HINSTANCE>(0x400000), previous, cmdline.c_str(), SW_SHOWNORMAL);
}

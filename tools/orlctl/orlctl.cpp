// orlctl: looks at the video library and its card from the command line. It loads the library as the
// program does (so initialization runs at load and WEP at the end), then:
//
//   orlctl status              how initialization went, the card, the display mode, the configuration
//   orlctl reg get REG         a card register (REG above 0xFF: refused; I2C devices cannot be read)
//   orlctl reg set REG VALUE   a card register, or an I2C write when REG is above 0xFF (device, subaddress)
//   orlctl config show         every field of the configuration block, as hex bytes
//   orlctl config save         writes orlanda.cfg now
//
// Numbers are decimal or hex with 0x. Exit 0, or 1 with a one-line message.
#include "init_error.h"
#include "ordinals.h"
#include "state.h"
#include "win/kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int usage() {
    return fail("usage: orlctl status | reg get REG | reg set REG VALUE | config show | config save");
}

int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const std::string what = argc > 2 ? argv[2] : "";
    const bool known = (command == "status" && argc == 2) ||
                       (command == "reg" && ((what == "get" && argc == 4) || (what == "set" && argc == 5))) ||
                       (command == "config" && (what == "show" || what == "save") && argc == 3);
    if (!known) return usage();

    Library library;
    if (!library.loaded()) return fail("the video library liborlanda.so could not be loaded");
    const orlanda::State* s = library.state();
    if (!s) return fail("the video library does not show its state");
    if (command == "status") return status(*s);
    if (command == "config" && what == "show") return config_show(s->config);
    if (command == "config") {
        using Save = int16_t();
        const int16_t result = library.get<Save>(ordinal::ORL_SAVECONFIGURATION)();
        if (result == 1) return 0;
        if (!s->ConfigPath[0]) return fail("no configuration file: STROBIXCF names no directory");
        return fail(std::string("could not write ") + s->ConfigPath);
    }
    if (!card_reached(s->InitError))
        return fail("the card is not reached: init error " + std::to_string(s->InitError) + " (" +
                    init_error_meaning(s->InitError) + ")");
    unsigned long reg = 0, value = 0;
    if (what == "get") {
        if (!parse_number(argv[3], 0xFF, reg))
            return fail(std::string("not a register (0..0xFF): ") + argv[3]);
        using Get = uint16_t(uint16_t);
        std::printf("0x%02X\n", library.get<Get>(ordinal::ORL_GETREGISTER)(static_cast<uint16_t>(reg)));
        return 0;
    }
    if (!parse_number(argv[3], 0xFFFF, reg))
        return fail(std::string("not a register (0..0xFFFF): ") + argv[3]);
    if (!parse_number(argv[4], 0xFF, value)) return fail(std::string("not a byte value: ") + argv[4]);
    using Set = void(uint16_t, uint16_t);
    library.get<Set>(ordinal::ORL_SETREGISTER)(static_cast<uint16_t>(reg), static_cast<uint16_t>(value));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}

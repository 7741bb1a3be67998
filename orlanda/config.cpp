// config.cpp: the environment variable STROBIXCF (where the configuration lives, the card's port, its
// interrupt line) and the configuration file orlanda.cfg: a 32-byte header, then the ConfigBlock.
#include "config.h"

#include "dos/dos_file.h"
#include "machine/card/card_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

extern char** environ;

namespace orlanda {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kBody = 1248;                        // PortAddress .. reserved
constexpr size_t kTail = 44;                          // MixerLeft .. CropSettings
const char kCompatible[] = "Strobix Configuration v"; // then six zero bytes, then the version
const char kNative[] = "Orlanda Configuration File v1.7";

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// Letters compared without regard to case; equal zero bytes at the same place end it with success.
bool same(const uint8_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char x = static_cast<char>(a[i]), y = b[i];
        if (x == 0 && y == 0) return true;
        if (upper(x) != upper(y)) return false;
    }
    return true;
}

// A digit as the old reader counts it: no character is refused.
unsigned digit_value(unsigned char c) {
    return c >= 0x61 ? c - 0x57u : c >= 0x41 ? c - 0x37u : c - 0x30u;
}

unsigned number_after(const std::string& text, size_t at, unsigned base) {
    unsigned n = 0;
    for (size_t i = at; i < text.size() && text[i] != ' '; ++i)
        n = n * base + digit_value(static_cast<unsigned char>(text[i]));
    return n;
}

void set_default_extras(ConfigBlock& c, bool mixer_and_options) {
    const uint16_t crop[5] = {6, 16, 32, 685, 461};
    for (auto& record : c.CropSettings) std::memcpy(record, crop, sizeof crop);
    if (!mixer_and_options) return;
    const uint8_t levels[5] = {0xC0, 0x00, 0x70, 0x00, 0x00};
    std::memcpy(c.MixerLeft, levels, 5);
    std::memcpy(c.MixerRight, levels, 5);
    for (uint8_t& o : c.SourceOptions) o = 0x0B;
    c.DefaultReg40High = 2;
}

} // namespace

void set_mixer_and_source_defaults(ConfigBlock& c) {
    set_default_extras(c, true);
}

InitErrorCode read_strobixcf(std::string& directory) {
    State& s = state();
    const char* value = nullptr;
    for (char** e = environ; e && *e; ++e) {
        if (std::strlen(*e) < 9) continue;
        bool match = true;
        for (int i = 0; i < 9 && match; ++i) match = upper((*e)[i]) == "STROBIXCF"[i];
        if (match) {
            value = *e + 10; // the character after the name is skipped unread
            if (std::strlen(*e) < 10) value = *e + 9;
            break;
        }
    }
    if (!value) return s.InitError = kInitStrobixcfUnset;
    std::string text(value, std::min<size_t>(std::strlen(value), 271));
    size_t start = text.find_first_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start);
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x61 && static_cast<unsigned char>(c) <= 0x7F)
            c = static_cast<char>(c - 0x20);
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] != ':')
        return s.InitError = kInitStrobixcfNoDrive;
    const size_t blank = text.find(' ');
    directory = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank);
    const size_t port_at = rest.find('A');
    if (port_at == std::string::npos) return s.InitError = kInitStrobixcfNoPort;
    s.config.PortAddress = static_cast<uint16_t>(number_after(rest, port_at + 1, 16));
    if ((s.config.PortAddress >> 8) != 0x2A) {
        s.config.PortAddress = 0;
        return s.InitError = kInitStrobixcfBadPort;
    }
    const size_t irq_at = rest.find('I');
    if (irq_at == std::string::npos) return s.InitError = kInitStrobixcfNoIrq;
    s.VideoIrq = static_cast<uint16_t>(number_after(rest, irq_at + 1, 10));
    if (std::ranges::find(machine::card::kIrqLines, s.VideoIrq) == std::end(machine::card::kIrqLines)) {
        s.VideoIrq = 0;
        return s.InitError = kInitStrobixcfBadIrq;
    }
    return kInitOk;
}

extern "C" int16_t ORL_LOADCONFIGURATION() {
    State& s = state();
    std::string directory;
    if (read_strobixcf(directory) != kInitOk) return -3;
    std::snprintf(s.ConfigPath, sizeof s.ConfigPath, "%s\\orlanda.cfg", directory.c_str());
    FILE* f = dos::fopen(s.ConfigPath, "rb");
    if (!f) {
        s.InitError = kInitConfigNotOpened;
        return 0;
    }
    uint8_t header[kHeader];
    const size_t got = std::fread(header, 1, kHeader, f);
    if (got < kHeader) {
        s.InitError = std::ferror(f) ? kInitConfigReadError : kInitConfigTooShort;
        std::fclose(f);
        return -1;
    }
    enum { Native, Old, Current } kind;
    if (same(header, kCompatible, sizeof kCompatible - 1) &&
        std::all_of(header + 23, header + 29, [](uint8_t b) { return b == 0; }))
        kind = same(header + 29, "1.0", 3) ? Old : Current;
    else if (same(header, kNative, sizeof kNative))
        kind = Native;
    else {
        s.InitError = kInitConfigHeaderUnknown;
        std::fclose(f);
        return -2;
    }
    auto* block = reinterpret_cast<uint8_t*>(&s.config);
    if (std::fread(block, 1, kBody, f) < kBody) {
        s.InitError = kInitConfigTooShort;
        std::fclose(f);
        return -1;
    }
    std::fread(block + kBody, 1, kTail, f); // a shorter tail keeps the values before
    std::fclose(f);
    if (kind == Native) {
        s.config.ColorSettings[3] = static_cast<uint8_t>(s.config.ColorSettings[3] + 0x20);
        for (int i = 0; i < 7; ++i)
            s.config.ColorSettings[i] = static_cast<uint8_t>(s.config.ColorSettings[i] << 2);
        set_default_extras(s.config, true);
    } else if (kind == Old) {
        set_default_extras(s.config, false);
    }
    return 1;
}

extern "C" int16_t ORL_SAVECONFIGURATION() {
    State& s = state();
    if (s.ModeIndex < 16) s.config.ModeTable[s.ModeIndex] = s.CurrentMode;
    if (!s.ConfigPath[0]) return 0;
    FILE* f = dos::fopen(s.ConfigPath, "r+b"); // overwritten from the start, not shortened
    if (!f) f = dos::fopen(s.ConfigPath, "wb");
    if (!f) return 0;
    uint8_t header[kHeader] = {};
    std::memcpy(header, kCompatible, sizeof kCompatible - 1);
    std::memcpy(header + 29, "1.1", 3);
    const bool ok = std::fwrite(header, 1, kHeader, f) == kHeader &&
                    std::fwrite(&s.config, 1, sizeof s.config, f) == sizeof s.config;
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 1 : -1;
}

} // namespace orlanda

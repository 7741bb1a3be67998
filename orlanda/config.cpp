// config.cpp: the environment variable STROBIXCF (where the configuration lives, the card's port, its
// interrupt line) and the configuration file orlanda.cfg: a 32-byte header, then the ConfigBlock.
#include "config.h"

#include "dos/dos_file.h"
#include "machine/card/strobixcf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace orlanda {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kBody = 1248;                        // PortAddress .. reserved
constexpr size_t kTail = 44;                          // MixerLeft .. CropSettings
constexpr size_t kSignature = 29;                     // the compatible form's signature field; then the version
const char kCompatible[kSignature] = "Strobix Configuration v"; // the rest of the field is zero bytes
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
    using machine::card::StrobixcfFault;
    State& s = state();
    const machine::card::Strobixcf v = machine::card::read_strobixcf();
    directory = v.directory;
    if (v.has_port) s.config.PortAddress = v.fault == StrobixcfFault::BadPort ? 0 : v.port;
    if (v.fault == StrobixcfFault::None || v.fault == StrobixcfFault::BadIrq) s.VideoIrq = v.irq;
    switch (v.fault) {
    case StrobixcfFault::None: return kInitOk;
    case StrobixcfFault::Unset: return s.InitError = kInitStrobixcfUnset;
    case StrobixcfFault::NoDrive: return s.InitError = kInitStrobixcfNoDrive;
    case StrobixcfFault::NoPort: return s.InitError = kInitStrobixcfNoPort;
    case StrobixcfFault::BadPort: return s.InitError = kInitStrobixcfBadPort;
    case StrobixcfFault::NoIrq: return s.InitError = kInitStrobixcfNoIrq;
    case StrobixcfFault::BadIrq: return s.InitError = kInitStrobixcfBadIrq;
    }
    return s.InitError = kInitStrobixcfUnset; // not reached: every fault is named above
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
    // Both sides reach a zero byte after the "v", which ends the comparison: what the file holds in the
    // rest of the signature field is not looked at.
    if (same(header, kCompatible, kSignature))
        kind = same(header + kSignature, "1.0", 3) ? Old : Current;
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
    std::memcpy(header, kCompatible, kSignature);
    std::memcpy(header + kSignature, "1.1", 3);
    const bool ok = std::fwrite(header, 1, kHeader, f) == kHeader &&
                    std::fwrite(&s.config, 1, sizeof s.config, f) == sizeof s.config;
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 1 : -1;
}

} // namespace orlanda

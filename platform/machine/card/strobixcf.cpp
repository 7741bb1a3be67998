// strobixcf.cpp: the one reader of STROBIXCF, shared by the simulated card and the video library.
#include "machine/card/strobixcf.h"

#include "machine/card/card_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>

extern char** environ;

namespace machine::card {

namespace {

constexpr char kName[] = "STROBIXCF";
constexpr size_t kNameLength = sizeof kName - 1;
constexpr size_t kValueLimit = 271; // characters of the value the old reader copied

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// The value of the first entry named STROBIXCF in any case, or null.
const char* find_value() {
    for (char** e = environ; e && *e; ++e) {
        const char* entry = *e;
        if (std::strlen(entry) < kNameLength) continue;
        bool match = true;
        for (size_t i = 0; i < kNameLength && match; ++i) match = upper(entry[i]) == kName[i];
        if (!match) continue;
        // The character after the name is skipped unread (an entry of the bare name has none).
        return entry[kNameLength] ? entry + kNameLength + 1 : entry + kNameLength;
    }
    return nullptr;
}

// A character's value as a digit in the old reader: 0x61 and above count from 'a' = 10, 0x41 and above
// from 'A' = 10, anything else from '0' = 0; nothing is refused.
unsigned digit_value(unsigned char c) {
    return c >= 0x61 ? c - 0x57u : c >= 0x41 ? c - 0x37u : c - 0x30u;
}

unsigned number_after(const std::string& text, size_t at, unsigned base) {
    unsigned n = 0;
    for (size_t i = at; i < text.size() && text[i] != ' '; ++i)
        n = n * base + digit_value(static_cast<unsigned char>(text[i]));
    return n;
}

} // namespace

Strobixcf read_strobixcf() {
    Strobixcf r;
    const char* value = find_value();
    if (!value) return r; // Unset
    std::string text(value, std::min(std::strlen(value), kValueLimit));
    const size_t start = text.find_first_not_of(" \t");
    text.erase(0, start == std::string::npos ? text.size() : start);
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x61 && static_cast<unsigned char>(c) <= 0x7F)
            c = static_cast<char>(c - 0x20);
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] != ':') {
        r.fault = StrobixcfFault::NoDrive;
        return r;
    }
    const size_t blank = text.find(' ');
    r.directory = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank);
    const size_t port_at = rest.find('A');
    if (port_at == std::string::npos) {
        r.fault = StrobixcfFault::NoPort;
        return r;
    }
    r.has_port = true;
    r.port = static_cast<uint16_t>(number_after(rest, port_at + 1, 16));
    if ((r.port >> 8) != 0x2A) {
        r.fault = StrobixcfFault::BadPort;
        return r;
    }
    const size_t irq_at = rest.find('I');
    if (irq_at == std::string::npos) {
        r.fault = StrobixcfFault::NoIrq;
        return r;
    }
    r.irq = static_cast<uint16_t>(number_after(rest, irq_at + 1, 10));
    if (std::ranges::find(kIrqLines, r.irq) == std::end(kIrqLines)) {
        r.irq = 0;
        r.fault = StrobixcfFault::BadIrq;
        return r;
    }
    r.fault = StrobixcfFault::None;
    return r;
}

} // namespace machine::card

// codepage.cpp: code page 1252 to and from Unicode and UTF-8, and its upper and lower case, with the
// old desktop's calls for them (AnsiUpper, AnsiLower and their counted forms).
#include "win/codepage.h"

#include "win/win16.h"

namespace win {

namespace {

// Characters of bytes 0x80..0x9F; the unassigned bytes stand for themselves.
constexpr uint16_t kHigh80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Latin-1's letters a grave..thorn are their capitals + 0x20 (the multiplication and division signs
// sit at the same places and are no letters); the code page's other letters pair up one by one.
constexpr uint8_t kCapitalAGrave = 0xC0, kCapitalThorn = 0xDE, kMultiplicationSign = 0xD7;
constexpr uint8_t kLatin1CaseShift = 0x20;
struct CasePair {
    uint8_t capital, small;
};
constexpr CasePair kOtherPairs[] = {
    {0x8A, 0x9A}, // S with caron
    {0x8C, 0x9C}, // OE
    {0x8E, 0x9E}, // Z with caron
    {0x9F, 0xFF}, // Y with diaeresis
};

bool is_latin1_capital(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= kCapitalAGrave && c <= kCapitalThorn && c != kMultiplicationSign);
}

} // namespace

uint32_t unicode_of_ansi(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kHigh80[c - 0x80] : c;
}

std::optional<uint8_t> ansi_of_unicode(uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh80[i] == u) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

void append_utf8(std::string& out, uint32_t u) {
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = kReplacementCharacter;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string utf8_of_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) append_utf8(out, unicode_of_ansi(c));
    return out;
}

uint32_t next_utf8_character(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // The sequence's length and the smallest value it may carry (a smaller one is overlong).
    size_t length = 0;
    uint32_t u = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, u = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, u = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, u = lead & 0x07u, least = 0x10000;
    }
    if (length == 0 || text.size() - at < length) {
        ++at;
        return kReplacementCharacter;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacementCharacter;
        }
        u = u << 6 | (byte(at + i) & 0x3Fu);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++at;
        return kReplacementCharacter;
    }
    at += length;
    return u;
}

uint8_t ansi_upper(uint8_t c) {
    if (is_latin1_capital(static_cast<uint8_t>(c - kLatin1CaseShift)))
        return static_cast<uint8_t>(c - kLatin1CaseShift);
    for (const CasePair& p : kOtherPairs)
        if (p.small == c) return p.capital;
    return c;
}

uint8_t ansi_lower(uint8_t c) {
    if (is_latin1_capital(c)) return static_cast<uint8_t>(c + kLatin1CaseShift);
    for (const CasePair& p : kOtherPairs)
        if (p.capital == c) return p.small;
    return c;
}

} // namespace win

namespace {

template <uint8_t (*Convert)(uint8_t)>
UINT convert_buffer(LPSTR text, UINT length) {
    if (!text) return 0;
    for (UINT i = 0; i < length; ++i) text[i] = static_cast<char>(Convert(static_cast<uint8_t>(text[i])));
    return length;
}

template <uint8_t (*Convert)(uint8_t)>
LPSTR convert_string(LPSTR text) {
    if (!text) return text;
    for (char* p = text; *p; ++p) *p = static_cast<char>(Convert(static_cast<uint8_t>(*p)));
    return text;
}

} // namespace

LPSTR AnsiUpper(LPSTR text) {
    return convert_string<win::ansi_upper>(text);
}
LPSTR AnsiLower(LPSTR text) {
    return convert_string<win::ansi_lower>(text);
}
UINT AnsiUpperBuff(LPSTR text, UINT length) {
    return convert_buffer<win::ansi_upper>(text, length);
}
UINT AnsiLowerBuff(LPSTR text, UINT length) {
    return convert_buffer<win::ansi_lower>(text, length);
}

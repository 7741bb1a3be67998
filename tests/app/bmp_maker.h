// bmp_maker.h: small BMP files for tests: either header form, any depth, a chosen colours-used count and
// a gap before the bits. Colour 0 is red, colour 1 blue, the rest grey; every pixel has one index.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace pvtest {

inline void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v), s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

struct BmpSpec {
    bool core = false;
    int bits = 8;
    int width = 4, height = 2;
    uint32_t colors_used = 0; // information form only
    size_t gap = 0;           // bytes between the colour table and the bits
    int fill_index = 1;       // every pixel's palette index (24 bits: blue of that many)
};

inline const uint8_t kRed[3] = {0, 0, 255}, kBlue[3] = {255, 0, 0}; // as stored: blue, green, red

// A BMP file: colour 0 red, colour 1 blue, the rest grey; every pixel `fill_index`; a gap of 0x00 bytes
// (palette index 0: red) before the bits when asked.
inline std::string make_bmp(const BmpSpec& b) {
    const size_t header = b.core ? 12 : 40, entry = b.core ? 3 : 4;
    const size_t colors = b.colors_used ? b.colors_used : (b.bits <= 8 ? size_t{1} << b.bits : 0);
    const size_t stride = (static_cast<size_t>(b.width) * b.bits + 31) / 32 * 4;
    std::string s(14 + header + colors * entry + b.gap + stride * b.height, '\0');
    s[0] = 'B', s[1] = 'M';
    put32(s, 2, static_cast<uint32_t>(s.size()));
    put32(s, 10, static_cast<uint32_t>(14 + header + colors * entry + b.gap));
    put32(s, 14, static_cast<uint32_t>(header));
    if (b.core) {
        put16(s, 18, static_cast<uint16_t>(b.width)), put16(s, 20, static_cast<uint16_t>(b.height));
        put16(s, 22, 1), put16(s, 24, static_cast<uint16_t>(b.bits));
    } else {
        put32(s, 18, static_cast<uint32_t>(b.width)), put32(s, 22, static_cast<uint32_t>(b.height));
        put16(s, 26, 1), put16(s, 28, static_cast<uint16_t>(b.bits)), put32(s, 46, b.colors_used);
    }
    for (size_t i = 0; i < colors; ++i) {
        const uint8_t grey[3] = {128, 128, 128};
        const uint8_t* c = i == 0 ? kRed : i == 1 ? kBlue : grey;
        std::memcpy(&s[14 + header + i * entry], c, 3);
    }
    const size_t bits_at = 14 + header + colors * entry + b.gap;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint8_t* row = reinterpret_cast<uint8_t*>(&s[bits_at + y * stride]);
            if (b.bits == 24) {
                std::memcpy(row + 3 * x, b.fill_index ? kBlue : kRed, 3);
            } else {
                const int per_byte = 8 / b.bits, shift = 8 - b.bits * (x % per_byte + 1);
                row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] | b.fill_index << shift);
            }
        }
    return s;
}

// The two headers that once made the card's drawing read past the picture's block: an 8-bit file whose
// header size (0x00010028) or colours used (0x10001) carries a high word the file's routines never read.
inline std::string crafted_header_size() {
    std::string s = make_bmp({.colors_used = 2});
    put32(s, 14, 0x00010028);
    return s;
}
inline std::string crafted_colours_used() {
    std::string s = make_bmp({.colors_used = 1});
    put32(s, 46, 0x10001);
    return s;
}

} // namespace pvtest

// pixels.cpp: conversion between RGB and the card's memory words (see pixels.h).
#include "machine/card/pixels.h"

#include <algorithm>

namespace machine::card {

namespace {

uint8_t clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

int luminance(Rgb p) {
    return std::min((77 * p.r + 150 * p.g + 29 * p.b + 128) >> 8, 255);
}

// The conversions themselves, here where the line converters below can have them inlined (the exported
// functions of a shared library are not).
inline void yuv_group(const Rgb in[4], uint16_t out[4]) {
    int y[4], sum_b = 0, sum_r = 0;
    for (int i = 0; i < 4; ++i) {
        y[i] = luminance(in[i]) & ~1;
        sum_b += in[i].b - y[i];
        sum_r += in[i].r - y[i];
    }
    const auto u = static_cast<uint8_t>(static_cast<int8_t>((141 * (sum_b >> 2)) >> 8));
    const auto v = static_cast<uint8_t>(static_cast<int8_t>((181 * (sum_r >> 2)) >> 8));
    for (int i = 0; i < 4; ++i) {
        const int shift = 6 - 2 * i; // the first pixel carries the top two bits
        out[i] = static_cast<uint16_t>(y[i] | ((v >> shift) & 3) << 12 | ((u >> shift) & 3) << 14);
    }
}

inline uint16_t rgb16(Rgb in) {
    const int r = std::min(in.r + 4, 255), g = std::min(in.g + 2, 255), b = std::min(in.b + 4, 255);
    return static_cast<uint16_t>((g >> 2 & 1) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

inline void rgb_group(const uint16_t in[4], Rgb out[4]) {
    int u = 0, v = 0;
    for (int i = 0; i < 4; ++i) {
        u = u << 2 | (in[i] >> 14 & 3);
        v = v << 2 | (in[i] >> 12 & 3);
    }
    u = static_cast<int8_t>(u & 0xFE); // the lowest bits are not significant
    v = static_cast<int8_t>(v & 0xFE);
    const int bt = (u * 456) >> 8, rt = (v * 361) >> 8;
    for (int i = 0; i < 4; ++i) {
        const int y = in[i] & 0xFE;
        const uint8_t b = clamp(y + bt), r = clamp(y + rt);
        out[i] = Rgb{r, clamp((y * 436 >> 8) - (r * 130 >> 8) - (b * 50 >> 8)), b};
    }
}

inline Rgb from_rgb16(uint16_t w) {
    return Rgb{static_cast<uint8_t>((w >> 10 & 31) * 8),
               static_cast<uint8_t>((w >> 5 & 31) * 8 + 4 * (w >> 15)), static_cast<uint8_t>((w & 31) * 8)};
}

inline uint16_t word_at(const uint8_t* from, int x) {
    return static_cast<uint16_t>(from[2 * x] | from[2 * x + 1] << 8);
}

inline uint32_t packed(Rgb c) {
    return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

inline Rgb pixel_at(const uint8_t* rgb, int x) {
    return Rgb{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
}

inline void put_word(uint8_t* to, int x, uint16_t w) {
    to[2 * x] = static_cast<uint8_t>(w);
    to[2 * x + 1] = static_cast<uint8_t>(w >> 8);
}

} // namespace

void rgb_to_yuv_group(const Rgb in[4], uint16_t out[4]) {
    yuv_group(in, out);
}

void yuv_group_to_rgb(const uint16_t in[4], Rgb out[4]) {
    rgb_group(in, out);
}

uint16_t rgb_to_rgb16(Rgb in) {
    return rgb16(in);
}

Rgb rgb16_to_rgb(uint16_t w) {
    return from_rgb16(w);
}

void rgb_line_to_yuv(const uint8_t* rgb, int count, uint8_t* to) {
    Rgb group[4];
    uint16_t words[4];
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        for (int i = 0; i < 4; ++i) group[i] = pixel_at(rgb, x + i);
        yuv_group(group, words);
        for (int i = 0; i < 4; ++i) put_word(to, x + i, words[i]);
    }
    if (x == count) return;
    for (int i = 0; i < 4; ++i) group[i] = pixel_at(rgb, std::min(x + i, count - 1)); // the short last group
    yuv_group(group, words);
    for (int i = 0; i < 4; ++i) put_word(to, x + i, words[i]);
}

void rgb_line_to_rgb16(const uint8_t* rgb, int count, uint8_t* to) {
    for (int x = 0; x < count; ++x) put_word(to, x, rgb16(pixel_at(rgb, x)));
}

void yuv_line_to_rgb32(const uint8_t* words, int groups, uint32_t* out) {
    uint16_t in[4];
    Rgb rgb[4];
    for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < 4; ++i) in[i] = word_at(words, 4 * g + i);
        rgb_group(in, rgb);
        for (int i = 0; i < 4; ++i) out[4 * g + i] = packed(rgb[i]);
    }
}

void rgb16_line_to_rgb32(const uint8_t* words, int count, uint32_t* out) {
    for (int x = 0; x < count; ++x) out[x] = packed(from_rgb16(word_at(words, x)));
}

} // namespace machine::card

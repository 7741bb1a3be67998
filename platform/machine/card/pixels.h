// pixels.h: the card's two video-memory pixel layouts and their conversion from and to RGB: variant 0
// keeps luminance per pixel and chrominance shared by groups of four (YUV 4:1:1), variant 1 a 16-bit RGB
// word. The arithmetic is the library's, so what the card writes reads back as the library expects.
#pragma once

#include <cstdint>

namespace machine::card {

struct Rgb {
    uint8_t r, g, b;
};

// Variant 0: a group of four horizontally adjacent pixels to four memory words and back.
void rgb_to_yuv_group(const Rgb in[4], uint16_t out[4]);
void yuv_group_to_rgb(const uint16_t in[4], Rgb out[4]);
// Variant 1: one pixel.
uint16_t rgb_to_rgb16(Rgb in);
Rgb rgb16_to_rgb(uint16_t word);

// A line of `count` pixels, 3 bytes each (red, green, blue), to memory words (2 bytes each, low byte
// first) at `to`, as the functions above convert them. Variant 0 writes whole groups: a count that is not
// a multiple of 4 repeats its last pixel to the group's end, so `to` must have room for that group.
void rgb_line_to_yuv(const uint8_t* rgb, int count, uint8_t* to);
void rgb_line_to_rgb16(const uint8_t* rgb, int count, uint8_t* to);
// Memory words back to pixels 0x00RRGGBB: `groups` whole groups of four (variant 0), or `count` words
// (variant 1), from `words` (2 bytes each, low byte first) into `out`.
void yuv_line_to_rgb32(const uint8_t* words, int groups, uint32_t* out);
void rgb16_line_to_rgb32(const uint8_t* words, int count, uint32_t* out);

} // namespace machine::card

// acquisition.h: one input frame written into video memory as the card's registers say (crop window and
// input start, scale factors, one field or both, field replication, capture address, write-protect mask,
// the variant's pixel layout), and video memory shown on the screen through the display window, the video
// offset, the zoom and the colour key. docs/card-display-model.md is the model both follow.
#pragma once

#include "machine/card/source.h"

#include <cstdint>

namespace machine::card {

inline constexpr int kMemoryWidth = 1024;
inline constexpr int kMemoryLines = 512;
inline constexpr size_t kMemoryPitch = 2048;

// Where the card's picture lies against the VGA picture: display coordinates of screen pixel (0, 0), and
// the zoom correction of the video offset per zoom (in units of the offset registers).
struct Alignment {
    int display_x = 0, display_y = 0;
    int zoom_x[2] = {0, 0}, zoom_y[2] = {0, 0};
};

// Register 0x40: the overlay is shown, and colour keying is switched off.
inline constexpr uint8_t kRegOverlayControl = 0x40;
inline constexpr uint8_t kOverlayOn = 0x01, kColourKeyOff = 0x08;

void acquire_frame(const uint8_t regs[256], int variant, const Frame& frame, uint8_t* memory);

bool overlay_enabled(const uint8_t regs[256]);
// The key colour of our true-colour screen: what the palette shows for the key index.
inline constexpr uint32_t kKeyColour = 0xFF00FF;

// A rectangle of the screen: left and top inside, right and bottom just outside.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};
// The screen pixels the display window covers (those at negative coordinates are off the screen);
// empty while the overlay is off.
ScreenRect display_window_on_screen(const uint8_t regs[256], const Alignment& alignment);

// `pixels` is width x height pixels of the screen whose top-left pixel is screen (origin_x, origin_y).
void compose(const uint8_t regs[256], int variant, const Alignment& alignment, const uint8_t* memory,
             uint32_t* pixels, int width, int height, int pitch_pixels, int origin_x, int origin_y);

} // namespace machine::card

// card.h: the simulated video overlay and capture card, register-accurate where the library relies on it:
// an indexed register file behind two ports, the mixer behind registers 0x80/0x81, an I2C bus driven bit
// by bit through register 0x18 (the devices' writes are logged), the interrupt test through 0x82/0x83,
// and 1 MB of video memory placed at the megabyte register 0x06 names. On the machine's clock
// (machine::clock_us) it acquires frames from its frame source into video memory, shows register 0x09's
// sync, field and retrace bits and raises its interrupt at the vertical sync; the windowing layer puts
// its overlay on the screen with compose_overlay. What the registers mean to it is written down in
// docs/card-display-model.md. The addresses the card shares with its driver are in card_map.h.
#pragma once

#include "machine/card/acquisition.h"
#include "machine/card/card_map.h"
#include "machine/card/source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace machine::card {

struct I2cWrite {
    uint8_t device, subaddress, data;
    size_t at = 0; // how many register writes the card had taken when this one ended (for ordering)
    bool operator==(const I2cWrite& o) const {
        return device == o.device && subaddress == o.subaddress && data == o.data;
    }
};

// Puts the card in the machine at `port` (index port; data port + 1), or takes it out.
void install(uint16_t port, int variant, int revision);
void remove();
bool installed();
// As the environment says: none when PARVELA_CARD=none; else at the port STROBIXCF names (its "A" item,
// 0x2AD6 without one), variant PARVELA_CARD_VARIANT (0) and revision PARVELA_CARD_REVISION (1), with the
// frame source PARVELA_CARD_SOURCE names (source.h; the test pattern without one).
void install_from_environment();
// A card starts with the test pattern; this gives it another source (tests, or a source made by name
// with make_source).
void use_source(std::unique_ptr<FrameSource> source);
// Where the card's picture lies against the screen (tests of other display modes); all 0 at first.
void set_alignment(const Alignment& alignment);

// Brings the card up to the machine's clock: acquires the frame now due while acquisition is live and
// raises the interrupts of the syncs that passed. Every port access of the card does this; a display
// that refreshes without touching the card's ports calls it (compose_overlay does).
void update();

// ---- the overlay, for the windowing layer
//
// compose_overlay puts the card's picture into pixels 0x??RRGGBB of the screen: width x height of them
// (row pitch `pitch_pixels`; the top byte is kept) whose top-left pixel is screen pixel (origin_x,
// origin_y), so a window's own pixels can be composed where the window stands. When the overlay is on
// (register 0x40 bit 0), every pixel inside the display window that holds the key colour (kKeyColour,
// magenta 0xFF00FF, the colour our true-colour screen shows for the key index the library chose) is
// replaced by the video memory pixel the display window, video offset and zoom place there, converted to
// RGB by the card's pixel layout. With colour keying switched off (register 0x40 bit 3) the whole display
// window shows video. Nothing changes while the overlay is off. The screen is the card's display
// coordinates less the alignment (set_alignment), as docs/card-display-model.md says.
void compose_overlay(uint32_t* pixels, int width, int height, int pitch_pixels, int origin_x = 0,
                     int origin_y = 0);
// Whether compose_overlay would show anything at all (the overlay is on).
bool overlay_active();
// The screen pixels the display window covers: where compose_overlay may change anything (empty while
// the overlay is off), so that a display puts again only the windows there.
ScreenRect overlay_area();
// Whether acquisition is live (register 0x20 bit 0): video memory changes at the source's frame rate.
bool acquiring();
// How many frames acquisition has written into video memory since the card was installed, the card
// first brought up to the machine's clock (update): a display asks about 25 times a second and repaints
// the overlay when the count changed (it changes while video runs, never while frozen). Writes of the
// library through its memory mapping (loaded pictures, clearing) do not count.
uint64_t frame_count();
// How long one of the source's frames lasts on the machine's clock (40 000 us at 25 frames a second).
uint64_t frame_period_us();

uint8_t register_value(uint8_t reg); // as last written
uint8_t mixer_value(uint8_t reg);
const std::vector<I2cWrite>& i2c_log();
void clear_i2c_log();
// Every register write in order, as (register, value); for tests of the library's sequences. Both logs
// stop growing at a million entries.
const std::vector<std::pair<uint8_t, uint8_t>>& write_log();
void clear_write_log();
uint8_t* video_memory(); // 1 MB, 1024 x 512 pixels of 2 bytes, pitch 2048

} // namespace machine::card

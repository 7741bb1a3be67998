// card.h: the simulated video overlay and capture card, register-accurate where the library relies on it:
// an indexed register file behind two ports, the mixer behind registers 0x80/0x81, an I2C bus driven bit
// by bit through register 0x18 (the devices' writes are logged), the interrupt test through 0x82/0x83,
// status bits in register 0x09 that change as a video signal does, and 1 MB of video memory placed at the
// megabyte register 0x06 names. Acquisition from a frame source into that memory and the overlay onto the
// screen are not simulated yet: their registers keep what is written to them and do nothing more. The
// addresses the card shares with its driver are in card_map.h.
#pragma once

#include "machine/card/card_map.h"

#include <cstddef>
#include <cstdint>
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
// 0x2AD6 without one), variant PARVELA_CARD_VARIANT (0) and revision PARVELA_CARD_REVISION (1).
void install_from_environment();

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

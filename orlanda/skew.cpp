// skew.cpp: the skew factors. Each names one alignment field of the current display mode's record (the
// zoom-dependent ones at the current zoom index) and the bits of it that may be set; the bits above those
// come from the card variant's built-in record, so a factor only moves the overlay within its range. A
// change is kept in the current mode and in its slot of the mode table (and so saved), and the window is
// laid out again with it.
#include "skew.h"

#include "defaults.h"
#include "registers.h"
#include "state.h"
#include "window.h"

namespace orlanda {

namespace {

constexpr int kFactors = 7;
const uint16_t kMask[kFactors] = {0x7FF, 0x7FF, 0x3FF, 0x3FF, 0x7F, 0x3, 0x3FF};
constexpr int kRegister12Pair = 6;

// The card variant's built-in record for the current mode's slot, whatever the loaded file holds.
ModeRecord builtin_mode() {
    const State& s = state();
    ConfigBlock defaults{};
    load_variant_defaults(defaults, s.CardVariant);
    return defaults.ModeTable[s.ModeIndex & 15];
}

uint16_t pair_word(const uint8_t pair[2]) {
    return static_cast<uint16_t>(pair[0] | pair[1] << 8);
}

// Factor k's field of a mode record, read as a 16-bit word.
uint16_t field(const ModeRecord& m, int k) {
    switch (k) {
    case 0: return static_cast<uint16_t>(m.display_x_offset);
    case 1: return static_cast<uint16_t>(m.display_y_offset);
    case 2: return static_cast<uint16_t>(m.zoom_x_offset[horizontal_zoom_index()]);
    case 3: return static_cast<uint16_t>(m.zoom_y_offset[vertical_zoom_index()]);
    case 4: return m.register_4c[horizontal_zoom_index()];
    case 5: return m.register_40_high;
    default: return pair_word(m.register_12_pair);
    }
}

void set_field(ModeRecord& m, int k, uint16_t value) {
    switch (k) {
    case 0: m.display_x_offset = static_cast<int16_t>(value); break;
    case 1: m.display_y_offset = static_cast<int16_t>(value); break;
    case 2: m.zoom_x_offset[horizontal_zoom_index()] = static_cast<int16_t>(value); break;
    case 3: m.zoom_y_offset[vertical_zoom_index()] = static_cast<int16_t>(value); break;
    case 4: m.register_4c[horizontal_zoom_index()] = value; break;
    case 5: m.register_40_high = value; break;
    default:
        m.register_12_pair[0] = static_cast<uint8_t>(value);
        m.register_12_pair[1] = static_cast<uint8_t>(value >> 8);
        break;
    }
}

// In the current mode and in its slot of the mode table.
void store(int k, uint16_t value) {
    State& s = state();
    set_field(s.CurrentMode, k, value);
    set_field(s.config.ModeTable[s.ModeIndex & 15], k, value);
}

// Register 0x12 takes the pair's high byte while register 0x13 is 1 and its low byte while it is 0.
void write_register_12_pair(uint16_t pair) {
    write_register(0x13, 0x01);
    write_register(0x12, static_cast<uint8_t>(pair >> 8));
    write_register(0x13, 0x00);
    write_register(0x12, static_cast<uint8_t>(pair));
}

void write_register_40_high(uint16_t value) {
    change_register_bits(0x40, 0xC0, static_cast<uint8_t>((value & 3) << 6));
}

} // namespace

extern "C" {

uint16_t ORL_GETSKEWFACTOR(uint16_t k) {
    if (k >= kFactors) return 0;
    const State& s = state();
    return field(s.config.ModeTable[s.ModeIndex & 15], k) & kMask[k];
}

void ORL_SETSKEWFACTOR(uint16_t k, uint16_t value) {
    if (k >= kFactors) return;
    const bool variant0 = state().CardVariant == 0;
    const uint16_t v = static_cast<uint16_t>((field(builtin_mode(), k) & ~kMask[k]) | value);
    if (k != kRegister12Pair || variant0) store(k, v); // variant 1 has no such register pair
    if (k == 4) write_register(0x4C, static_cast<uint8_t>(v));
    if (k == 5) write_register_40_high(v);
    if (k == kRegister12Pair && variant0) write_register_12_pair(v);
    apply_window();
}

void ORL_RESETSKEWFACTORS() {
    const ModeRecord builtin = builtin_mode();
    for (int k = 0; k < kFactors; ++k) store(k, field(builtin, k));
    write_register(0x4C, static_cast<uint8_t>(field(builtin, 4)));
    write_register_40_high(builtin.register_40_high);
    if (state().CardVariant == 0) write_register_12_pair(pair_word(builtin.register_12_pair));
    apply_window();
}

} // extern "C"

} // namespace orlanda

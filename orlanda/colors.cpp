// colors.cpp: the colour controls. Card variant 0 has a colour-control device on the I2C bus for all but
// the hue, which the video decoder takes; variant 1 takes the hue in the decoder too, and colour 0 as a
// shift of a 256-entry table on the bus, written while acquisition is stopped.
#include "colors.h"

#include "machine/card/card_map.h"
#include "registers.h"
#include "state.h"

#include <algorithm>

namespace orlanda {

namespace {

namespace card = machine::card;
constexpr uint8_t kHueSubaddress = 0x07; // of the decoder

const uint8_t kVariant0Colors[7] = {0xFF, 0x48, 0x80, 0x80, 0x80, 0x80, 0x80};

// Register 0 of the table device as the decoder defaults set it (its last pair; 0 without one).
uint8_t table_control() {
    const ConfigBlock& c = state().config;
    uint8_t r0 = 0;
    for (int g = 0; g < std::min<int>(c.decoder_count, 4); ++g) {
        const DecoderGroup& group = c.DecoderDefaults[g];
        if (group.device != card::kI2cColorTable) continue;
        for (int p = 0; p < std::min<int>(group.count, 32); ++p)
            if (group.pairs[p][0] == 0x00) r0 = group.pairs[p][1];
    }
    return r0;
}

// Writes the table with each entry's base moved by `offset`, the table's update bit off meanwhile; a reset
// also puts the hue back to variant 1's default before acquisition resumes.
void write_table(int offset, bool reset_hue) {
    VideoStop();
    const uint8_t r0 = table_control();
    i2c_write(card::kI2cColorTable, 0x00, r0 & 0xBF);
    for (int e = 0; e < 256; ++e)
        i2c_write(card::kI2cColorTable, 0x01,
                  static_cast<uint8_t>(std::clamp(state().TableBase[e] + offset, 0, 255)));
    i2c_write(card::kI2cColorTable, 0x00, r0);
    if (reset_hue) {
        i2c_write(card::kI2cDecoder, kHueSubaddress, 0x00); // sent as it is, without the hue's 0x80 offset
        uint8_t* colors = state().config.ColorSettings;
        colors[0] = 0x80;
        colors[2] = 0x80;
        colors[3] = 0x00;
    }
    VideoResume();
}

} // namespace

void apply_color_control(int index) {
    const State& s = state();
    const int v = s.config.ColorSettings[index];
    const uint8_t d = static_cast<uint8_t>(index == 3 ? v + 0x80 : v >> 2);
    if (index == 3)
        i2c_write(card::kI2cDecoder, kHueSubaddress, d);
    else if (s.CardVariant == 0)
        i2c_write(card::kI2cColorControl, static_cast<uint8_t>(index), d);
    else if (index == 0)
        write_table(d - 128, false);
}

extern "C" {

uint16_t ORL_GETCOLOR(uint16_t index) {
    return index < 8 ? state().config.ColorSettings[index] : 0;
}

void ORL_SETCOLOR(uint16_t index, uint8_t value) {
    if (index > 7) return;
    state().config.ColorSettings[index] = value;
    apply_color_control(index);
}

void ORL_RESETCOLORS() {
    State& s = state();
    if (s.CardVariant == 0) {
        for (int i = 0; i < 7; ++i) {
            s.config.ColorSettings[i] = kVariant0Colors[i];
            apply_color_control(i);
        }
        return;
    }
    for (int e = 0; e < 256; ++e) s.TableBase[e] = static_cast<uint8_t>(e);
    write_table(0, true); // colours 1, 4, 5 and 6 keep their values
}

} // extern "C"

} // namespace orlanda

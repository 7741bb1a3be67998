// defaults.cpp: the settings the library starts from when there is no configuration file, one set per
// card variant: register defaults, decoder defaults, colour settings and the display-mode table. The
// values are the card's own; the library passes them on without interpreting them.
#include "defaults.h"

#include "machine/card/card_map.h"

#include <cstring>

namespace orlanda {

namespace {

namespace card = machine::card;

// Register, then the value for variant 0 and for variant 1 (the same but for six registers).
struct RegisterDefault {
    uint8_t reg, variant0, variant1;
};
const RegisterDefault kRegisters[] = {
    {0x01, 0x10, 0x10}, {0x06, 0x19, 0x19}, {0x07, 0xFF, 0xFF}, {0x08, 0xFF, 0xFF}, {0x09, 0x00, 0x00},
    {0x12, 0x26, 0x2A}, {0x13, 0x10, 0x10}, {0x18, 0x33, 0x33}, {0x20, 0x21, 0x21}, {0x21, 0x0D, 0x1D},
    {0x22, 0x10, 0x00}, {0x23, 0x00, 0x00}, {0x24, 0x20, 0x1C}, {0x25, 0x00, 0x00}, {0x26, 0xBC, 0x78},
    {0x27, 0x02, 0x02}, {0x28, 0xEC, 0xF4}, {0x29, 0x01, 0x01}, {0x2A, 0x00, 0x00}, {0x2B, 0x00, 0x00},
    {0x2C, 0x00, 0x00}, {0x2D, 0x20, 0x20}, {0x2E, 0x20, 0x20}, {0x2F, 0x20, 0x20}, {0x30, 0x06, 0x06},
    {0x38, 0x94, 0x94}, {0x40, 0xA3, 0xA3}, {0x41, 0x00, 0x00}, {0x42, 0x00, 0x00}, {0x43, 0x20, 0x20},
    {0x44, 0x00, 0x00}, {0x45, 0x00, 0x00}, {0x46, 0x00, 0x00}, {0x47, 0x00, 0x00}, {0x48, 0x00, 0x00},
    {0x49, 0xF8, 0xF8}, {0x4A, 0xE0, 0xE0}, {0x4B, 0x11, 0x11}, {0x4C, 0x12, 0x12}, {0x4D, 0x00, 0x00},
    {0x4E, 0x2D, 0x2D}, {0x4F, 0x00, 0x00}, {0x50, 0x00, 0x00},
};
static_assert(sizeof kRegisters / sizeof kRegisters[0] == 43);

// The values of each device's subaddresses 0, 1, 2, ...
const uint8_t kVariant0Decoder[] = {0x64, 0x35, 0x0A, 0xF8, 0xCD, 0xFE, 0x22, 0x00, 0x77, 0xE0, 0x42, 0x00};
const uint8_t kVariant0ColorControl[] = {0x3F, 0x12, 0x16, 0x22, 0x20, 0x20, 0x20, 0x20,
                                         0x20, 0x20, 0x3F, 0x00, 0x81, 0x10, 0x00, 0x00};
const uint8_t kVariant1Decoder[] = {0x50, 0x30, 0x00, 0xE8, 0xB6, 0xF2, 0x46, 0x00, 0xF0,
                                    0x00, 0xFE, 0xE0, 0x20, 0x00, 0x78, 0xD9, 0x00, 0x20,
                                    0x00, 0x00, 0x34, 0x0C, 0xFB, 0xD4, 0xF3};
const uint8_t kVariant1ColorTable[] = {0x6A};

const uint8_t kColours[2][8] = {{0xFF, 0x48, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
                                {0x80, 0x80, 0x80, 0x00, 0x80, 0x80, 0x80, 0x00}};

struct Key {
    uint16_t width, height, flags;
};
const Key kKeys[14] = {{640, 480, 0},    {720, 540, 0},    {800, 600, 0},     {960, 720, 0},
                       {1024, 768, 0},   {640, 400, 0x40}, {640, 480, 0x40},  {720, 540, 0x40},
                       {800, 600, 0x40}, {960, 720, 0x40}, {1024, 768, 0x40}, {640, 240, 0x02},
                       {800, 300, 0x02}, {1024, 384, 0x02}};

// The alignment values of the filled entries: display x and y offsets, zoom x offsets, zoom y offsets,
// register 0x4C values, and the register 0x12 pair as one 16-bit value (low byte first in the record).
struct Alignment {
    int entry;
    int16_t display_x, display_y;
    int16_t zoom_x[4], zoom_y[4];
    uint16_t reg4c[4];
    uint16_t reg12;
};
const Alignment kAlignment[2][6] = {
    {{0, 0x2D, 0x20, {-2, -2, 0, 0}, {0x20, 0xF, 0, 0}, {0x12, 0, 0, 0}, 0xA31B},
     {1, 0x8D, 0x1A, {0x30, 0x12, 0, 0}, {0x1A, 0xD, 0, 0}, {0x12, 0x14, 0, 0}, 0xA330},
     {2, 0x33, 0x15, {6, 3, 0, 0}, {0x10, 8, 0, 0}, {0x11, 0, 0, 0}, 0},
     {5, 0x28, 0x20, {4, -4, 0, 0}, {0x20, 0xF, 0, 0}, {5, 0, 0, 0}, 0},
     {6, 0x28, 0x20, {4, -4, 0, 0}, {0x20, 0xF, 0, 0}, {5, 0, 0, 0}, 0xA31B},
     {8, 0x33, 0x15, {6, 0, 0, 0}, {0x10, 8, 0, 0}, {0x12, 0, 0, 0}, 0}},
    {{0, 0x2E, 0x20, {0xC, 0xA, 5, 2}, {0x20, 0x10, 8, 4}, {0x13, 2, 0, 4}, 0},
     {1, 0x8D, 0x1A, {0x45, 0x22, 0, 0}, {0x1A, 0xC, 6, 3}, {1, 2, 0, 0}, 0},
     {2, 0x35, 0x15, {0x10, 0xB, 0, 0}, {0x15, 0xA, 5, 3}, {0x12, 3, 0, 0}, 0},
     {5, 0x28, 0x20, {0x12, 0, 0, 0}, {0x20, 0xF, 0, 0}, {1, 0, 0, 0}, 0},
     {6, 0x28, 0x20, {0x12, 0, 0, 0}, {0x20, 0xF, 8, 4}, {1, 0, 0, 0}, 0},
     {8, 0x33, 0x15, {6, 0, 0, 0}, {0x10, 8, 4, 2}, {0x12, 0, 0, 0}, 0}},
};

void set_pair(uint8_t pair[2], uint16_t value) {
    pair[0] = static_cast<uint8_t>(value);
    pair[1] = static_cast<uint8_t>(value >> 8);
}

void add_group(ConfigBlock& c, uint16_t device, const uint8_t* values, size_t count) {
    DecoderGroup& g = c.DecoderDefaults[c.decoder_count++];
    g.device = device;
    g.count = static_cast<uint16_t>(count);
    for (size_t i = 0; i < count; ++i) {
        g.pairs[i][0] = static_cast<uint8_t>(i);
        g.pairs[i][1] = values[i];
    }
}

} // namespace

void load_variant_defaults(ConfigBlock& c, int variant) {
    const int v = variant == 1 ? 1 : 0;
    c.register_count = 43;
    std::memset(c.RegisterDefaults, 0, sizeof c.RegisterDefaults);
    for (int i = 0; i < 43; ++i) {
        c.RegisterDefaults[i][0] = kRegisters[i].reg;
        c.RegisterDefaults[i][1] = v ? kRegisters[i].variant1 : kRegisters[i].variant0;
    }
    c.decoder_count = 0;
    std::memset(c.DecoderDefaults, 0, sizeof c.DecoderDefaults);
    if (v == 0) {
        add_group(c, card::kI2cDecoder, kVariant0Decoder, sizeof kVariant0Decoder);
        add_group(c, card::kI2cColorControl, kVariant0ColorControl, sizeof kVariant0ColorControl);
    } else {
        add_group(c, card::kI2cDecoder, kVariant1Decoder, sizeof kVariant1Decoder);
        add_group(c, card::kI2cColorTable, kVariant1ColorTable, sizeof kVariant1ColorTable);
    }
    std::memcpy(c.ColorSettings, kColours[v], 8);
    std::memset(c.ModeTable, 0, sizeof c.ModeTable);
    for (int i = 0; i < 14; ++i) {
        ModeRecord& m = c.ModeTable[i];
        m.DisplayWidth = kKeys[i].width;
        m.DisplayHeight = kKeys[i].height;
        m.flags = kKeys[i].flags;
        m.register_40_high = i <= 12 ? 2 : 0;
    }
    for (const Alignment& a : kAlignment[v]) {
        ModeRecord& m = c.ModeTable[a.entry];
        m.display_x_offset = a.display_x;
        m.display_y_offset = a.display_y;
        std::memcpy(m.zoom_x_offset, a.zoom_x, sizeof a.zoom_x);
        std::memcpy(m.zoom_y_offset, a.zoom_y, sizeof a.zoom_y);
        std::memcpy(m.register_4c, a.reg4c, sizeof a.reg4c);
        set_pair(m.register_12_pair, a.reg12);
    }
    if (v == 0) {
        set_pair(c.ModeTable[7].register_12_pair, 0xA330);
        set_pair(c.ModeTable[11].register_12_pair, 0xA31B);
    }
}

} // namespace orlanda

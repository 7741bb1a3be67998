// mixer.cpp: five volume channels, each kept as a left and a right level in the configuration and sent
// to its mixer register as one value (left level in the high nibble, right level's high nibble below).
#include "mixer.h"

#include "machine/card/card_map.h"
#include "machine/machine.h"
#include "registers.h"
#include "state.h"

namespace orlanda {

namespace {

enum Channel { Master, Microphone, LineIn, Fm, SecondLine };
const uint8_t kMixerRegister[5] = {0x22, 0x0A, 0x2E, 0x26, 0x28};

// Selects mixer register `reg`; the data port then reaches it.
void select_mixer(uint8_t reg) {
    write_register(machine::card::kRegMixerSelect, reg);
    machine::outp(state().config.PortAddress, machine::card::kRegMixerData);
}

void send_channel(Channel ch) {
    const ConfigBlock& c = state().config;
    uint8_t r = static_cast<uint8_t>(c.MixerLeft[ch] | c.MixerRight[ch] >> 4);
    if (ch == Microphone) r = (r >> 1) & 7;
    write_mixer(kMixerRegister[ch], r);
}

uint16_t level(Channel ch) {
    const ConfigBlock& c = state().config;
    return static_cast<uint16_t>(c.MixerLeft[ch] << 8 | c.MixerRight[ch]);
}

int16_t set_level(Channel ch, uint16_t value) {
    ConfigBlock& c = state().config;
    c.MixerLeft[ch] = static_cast<uint8_t>(value >> 8);
    c.MixerRight[ch] = static_cast<uint8_t>(value);
    send_channel(ch);
    return 0;
}

} // namespace

uint8_t read_mixer(uint8_t reg) {
    select_mixer(reg);
    return machine::inp(static_cast<uint16_t>(state().config.PortAddress + 1));
}

void write_mixer(uint8_t reg, uint8_t value) {
    select_mixer(reg);
    machine::outp(static_cast<uint16_t>(state().config.PortAddress + 1), value);
}

void program_mixer_at_load() {
    ConfigBlock& c = state().config;
    c.MixerLeft[Microphone] = c.MixerRight[Microphone] = 0;
    send_channel(Microphone);
    send_channel(Master);
    send_channel(LineIn);
}

void mute_master() {
    write_mixer(kMixerRegister[Master], 0); // the stored level stays, and is saved
}

extern "C" {

uint16_t SKXGETFMVOL() {
    return level(Fm);
}
uint16_t SKXGETLINE2VOL() {
    return level(SecondLine);
}
uint16_t SKXGETLINEINVOL() {
    return level(LineIn);
}
uint16_t SKXGETMASTERVOL() {
    return level(Master);
}
uint16_t SKXGETMICVOL() {
    return level(Microphone);
}
int16_t SKXSETFMVOL(uint16_t value) {
    return set_level(Fm, value);
}
int16_t SKXSETLINE2VOL(uint16_t value) {
    return set_level(SecondLine, value);
}
int16_t SKXSETLINEINVOL(uint16_t value) {
    return set_level(LineIn, value);
}
int16_t SKXSETMASTERVOL(uint16_t value) {
    return set_level(Master, value);
}
int16_t SKXSETMICVOL(uint16_t value) {
    return set_level(Microphone, value);
}

} // extern "C"

} // namespace orlanda

// mixer.h: the card's audio mixer, reached through two card registers (the mixer register's number, then
// its data).
#pragma once

#include <cstdint>

namespace orlanda {

uint8_t read_mixer(uint8_t reg);
void write_mixer(uint8_t reg, uint8_t value);
// At load: the microphone stored as silent, then microphone, master and line-in sent from their levels.
void program_mixer_at_load();
void mute_master();

extern "C" {
uint16_t SKXGETFMVOL();
uint16_t SKXGETLINE2VOL();
uint16_t SKXGETLINEINVOL();
uint16_t SKXGETMASTERVOL();
uint16_t SKXGETMICVOL();
int16_t SKXSETFMVOL(uint16_t level);
int16_t SKXSETLINE2VOL(uint16_t level);
int16_t SKXSETLINEINVOL(uint16_t level);
int16_t SKXSETMASTERVOL(uint16_t level);
int16_t SKXSETMICVOL(uint16_t level);
}

} // namespace orlanda

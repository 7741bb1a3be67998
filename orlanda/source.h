// source.h: what the card acquires: the video source with its stored options, the input format, and the
// crop (acquisition) window of the current source.
#pragma once

#include <cstdint>

namespace orlanda {

// The crop record of the current source: input start, crop x, crop y, crop width, crop height.
uint16_t* crop_record();

extern "C" {
uint16_t ORL_GETINPUTFORMAT();
void ORL_SETINPUTFORMAT(uint16_t format);
uint16_t ORL_GETVIDEOSOURCE();
int16_t ORL_SETVIDEOSOURCE(uint16_t source);
void SKXSETVIDEOINPUTSTART(uint16_t start);
void SKXSETCROPWINPOSITION(int16_t x, int16_t y);
void SKXSETCROPWINSIZE(uint16_t width, uint16_t height);
uint16_t SKXGETCROPFACTOR(uint16_t index);
void SKXRESETCROPFACTORS();
}

} // namespace orlanda

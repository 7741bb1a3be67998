// colors.h: the seven colour controls, sent to the video decoder, to the colour-control device or to the
// 256-entry table of card variant 1.
#pragma once

#include <cstdint>

namespace orlanda {

// Sends colour control `index` (0..6) with its stored value to where the card variant keeps it.
void apply_color_control(int index);

extern "C" {
uint16_t ORL_GETCOLOR(uint16_t index);
void ORL_SETCOLOR(uint16_t index, uint8_t value);
void ORL_RESETCOLORS();
}

} // namespace orlanda

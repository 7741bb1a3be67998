// skew.h: the skew factors, the current display mode's alignment values that lay the overlay picture
// exactly over the VGA picture.
#pragma once

#include <cstdint>

namespace orlanda {

extern "C" {
uint16_t ORL_GETSKEWFACTOR(uint16_t factor);
void ORL_SETSKEWFACTOR(uint16_t factor, uint16_t value);
void ORL_RESETSKEWFACTORS();
}

} // namespace orlanda

// smooth.h: a frozen frame in video memory repaired row by row: the rows the card's vertical scaling
// left without picture content of their own are rebuilt from their neighbours.
#pragma once

#include <cstdint>

namespace orlanda {

// The row routine of a smoothing.
enum SmoothMode : uint16_t {
    kSmoothVisit = 0,   // the rows are visited, nothing changes
    kSmoothAverage = 1, // the average of the rows above and below
    kSmoothCopy = 2,    // a copy of the row above (not while field replication is on)
};

extern "C" {
// Rebuilds the rows of the frame acquired at the capture address, on the first card generation's YUV
// layout. Returns 1 when done; 0 for a mode of 3 or above, or while the card acquires one field alone
// (register 0x20 bit 2); -1 while acquisition is live, or when the vertical scale is below 32/64. The two
// further words are not used.
//
// Only video memory is read and written: rows past its last are left alone and the pixels of a row end at
// its right edge. The row above the top row (capture y 0) is the top row itself, and the row below the
// last row the last row itself: averaging there takes the row's own content for the missing neighbour,
// and a copy onto the top row leaves it as it is.
int16_t SKXSMOOTHVIDEOIMAGE(uint16_t mode, uint16_t unused1, uint16_t unused2);
}

} // namespace orlanda

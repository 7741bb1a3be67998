// global_memory.h: what the windowing layer itself may ask of the global memory blocks behind GlobalAlloc:
// how far a pointer into one of them may read. Drawing uses it to bound a DIB the program hands over
// as a pointer into a locked block, which the old drawing calls took on trust.
#pragma once

#include <cstddef>

namespace win {

// The bytes from `p` to the end of the global memory block that holds it; kUnknownRoom (dib_check.h)
// when `p` is not inside any block.
size_t global_room(const void* p);

} // namespace win

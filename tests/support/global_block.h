// global_block.h: bytes into a global memory block and back, for tests of the clipboard.
#pragma once

#include "win/win16.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pvtest {

inline HGLOBAL block_of(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(size));
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

inline std::vector<uint8_t> bytes_of(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> bytes(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return bytes;
}

} // namespace pvtest

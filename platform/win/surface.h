// surface.h: 32-bit pixel surfaces (0x00RRGGBB) and the rectangle arithmetic drawing needs.
#pragma once

#include "win/win16.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace win {

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool dirty = true; // drawn on since the display last showed it

    void resize(int w, int h, uint32_t fill = 0xFFFFFF) {
        width = std::max(0, w);
        height = std::max(0, h);
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    }
    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

inline bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

inline bool contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

inline RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return empty(r) ? RECT{0, 0, 0, 0} : r;
}

inline RECT unite(const RECT& a, const RECT& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// COLORREF (0x00BBGGRR) to a pixel (0x00RRGGBB) and back.
inline uint32_t pixel_of(COLORREF c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
inline COLORREF colorref_of(uint32_t p) {
    return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
}

} // namespace win

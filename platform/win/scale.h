// scale.h: how many screen pixels each of the program's pixels takes on a dense screen. The program and the
// windowing layer work in their own pixels (a 1024 x 768 screen); the X11 display shows every top-level
// window at an integer scale of them, enlarged nearest-neighbour so that lines and letters stay crisp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

constexpr int kMinScale = 1, kMaxScale = 3;
// The resolution a scale of 1 is drawn for: each further multiple of it adds one to the scale.
constexpr double kBaseDpi = 96.0;

// The scale for a screen of `dpi` dots per inch: 1 below 192, 2 from 192, 3 from 288.
int scale_for_dpi(double dpi);

// The value of the Xft.dpi resource in the X server's resource text (what xrdb loaded: lines of
// "name:\tvalue"); nothing when it is absent or not a positive number.
std::optional<double> xft_dpi(std::string_view resources);

// PARVELA_SCALE, when set: 1, 2 or 3. A value that is none of those gives nothing and a reason in `why`.
std::optional<int> scale_from_environment(std::string& why);

// Enlarges `width` x `height` pixels of `from` (row pitch `from_pitch` pixels) `scale` times into `to`
// (row pitch `to_pitch` pixels, room for width * scale x height * scale): each pixel becomes a square of
// scale x scale equal pixels.
void scale_pixels(const uint32_t* from, int from_pitch, int width, int height, int scale, uint32_t* to,
                  int to_pitch);

} // namespace win

// source_v4l2.h: the camera source's conversion of one recorded camera frame (any format libv4lconvert
// knows, e.g. V4L2_PIX_FMT_YUYV) to the card's input frame.
#pragma once

#include "machine/card/source.h"

#include <cstddef>
#include <cstdint>

namespace machine::card {

bool convert_camera_frame(uint32_t pixel_format, int width, int height, const uint8_t* data, size_t size,
                          Frame& out);

} // namespace machine::card

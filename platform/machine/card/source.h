// source.h: where the card's video input comes from. A frame source hands the card one picture per frame
// of the machine's clock, already scaled to the card's input frame (768 x 576, RGB). Sources:
//   pattern                     moving colour bars with a frame counter, the same for the same frame
//                               number (so deterministic under the manual clock)
//   image:PATH                  a PNG, JPEG or BMP file
//   v4l2:/dev/videoN            a camera, through libv4l2 (which converts the camera's formats)
//   command:WxH@FPS:PROGRAM ARG raw RGB24 frames of W x H read from a program's standard output; the
//                               arguments are split on blanks, double quotes keep blanks; no shell
// Sources that read (camera, command) do so on wall time in a thread of their own and the card takes the
// newest frame; one that fails or ends keeps its last frame and says why once on standard error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine::card {

inline constexpr int kInputWidth = 768;
inline constexpr int kInputHeight = 576;
inline constexpr double kDefaultFramesPerSecond = 25.0;

// One input frame: kInputWidth x kInputHeight pixels of 3 bytes (red, green, blue), lines top down.
struct Frame {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t{kInputWidth} * kInputHeight * 3, 0);
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual double frames_per_second() const { return kDefaultFramesPerSecond; }
    // The picture for frame `number` of the machine's clock; sources on wall time give their newest.
    virtual const Frame& frame(uint64_t number) = 0;
};

// The source a PARVELA_CARD_SOURCE value names; an empty value is the pattern. A value that names no
// source is said on standard error and gives the pattern.
std::unique_ptr<FrameSource> make_source(const std::string& name);

// Scales a picture of width x height RGB pixels (3 bytes each, `pitch` bytes a line) to the input frame,
// nearest pixel.
void scale_to_input(const uint8_t* rgb, int width, int height, size_t pitch, Frame& out);

// Splits a command line on blanks; double quotes keep blanks and are dropped. Empty arguments ("") stay.
std::vector<std::string> split_arguments(const std::string& text);

} // namespace machine::card

// source_kinds.h: the kinds of frame source behind make_source, and the common part of the sources that
// read on a thread of their own.
#pragma once

#include "machine/card/source.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace machine::card {

std::unique_ptr<FrameSource> make_pattern_source();
std::unique_ptr<FrameSource> make_image_source(const std::string& path);
std::unique_ptr<FrameSource> make_command_source(const std::string& text);
std::unique_ptr<FrameSource> make_v4l2_source(const std::string& device);

// Reads a PNG, JPEG or BMP file into RGB pixels; false with the reason in `error`.
bool read_image_file(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
                     std::string& error);

// A source whose reader thread publishes frames; the card takes the newest. The derived class starts
// `reader` in its constructor and calls stop() first in its destructor.
class LiveSource : public FrameSource {
  public:
    const Frame& frame(uint64_t number) override;

  protected:
    void publish(const uint8_t* rgb, int width, int height, size_t pitch); // on the reader thread
    void fail(const std::string& why);                                     // says why, once
    void stop();
    std::atomic<bool> stopping{false};
    std::thread reader;

  private:
    std::mutex lock_;
    Frame newest_, current_;
    uint64_t published_ = 0, taken_ = 0;
    std::atomic<bool> failed_{false};
};

} // namespace machine::card

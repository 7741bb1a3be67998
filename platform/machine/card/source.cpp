// source.cpp: choosing a frame source by name, scaling pictures to the input frame, the common part of
// the sources that read on a thread, and splitting a command line.
#include "machine/card/source.h"
#include "machine/card/source_kinds.h"

#include <cstdio>
#include <cstring>

namespace machine::card {

std::unique_ptr<FrameSource> make_source(const std::string& name) {
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (name.empty() || name == "pattern") return make_pattern_source();
    if (starts("image:")) return make_image_source(name.substr(6));
    if (starts("command:")) return make_command_source(name.substr(8));
    if (starts("v4l2:")) return make_v4l2_source(name.substr(5));
    std::fprintf(stderr, "card: no frame source \"%s\"; showing the test pattern\n", name.c_str());
    return make_pattern_source();
}

void scale_to_input(const uint8_t* rgb, int width, int height, size_t pitch, Frame& out) {
    if (width <= 0 || height <= 0) return;
    std::vector<size_t> column(kInputWidth);
    for (int x = 0; x < kInputWidth; ++x)
        column[static_cast<size_t>(x)] = static_cast<size_t>(int64_t{x} * width / kInputWidth) * 3;
    uint8_t* to = out.rgb.data();
    for (int y = 0; y < kInputHeight; ++y) {
        const uint8_t* line = rgb + static_cast<size_t>(int64_t{y} * height / kInputHeight) * pitch;
        for (int x = 0; x < kInputWidth; ++x, to += 3)
            std::memcpy(to, line + column[static_cast<size_t>(x)], 3);
    }
}

std::vector<std::string> split_arguments(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    return args;
}

const Frame& LiveSource::frame(uint64_t) {
    std::lock_guard<std::mutex> hold(lock_);
    if (taken_ != published_) {
        current_.rgb.swap(newest_.rgb);
        taken_ = published_;
    }
    return current_;
}

void LiveSource::publish(const uint8_t* rgb, int width, int height, size_t pitch) {
    Frame scaled;
    scale_to_input(rgb, width, height, pitch, scaled);
    std::lock_guard<std::mutex> hold(lock_);
    newest_.rgb.swap(scaled.rgb);
    ++published_;
}

void LiveSource::fail(const std::string& why) {
    if (!failed_.exchange(true)) std::fprintf(stderr, "card: %s; keeping the last frame\n", why.c_str());
}

void LiveSource::stop() {
    stopping = true;
    if (reader.joinable()) reader.join();
}

} // namespace machine::card

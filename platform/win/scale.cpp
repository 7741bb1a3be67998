// scale.cpp: choosing the display's scale and enlarging pixels by it.
#include "win/scale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace win {

int scale_for_dpi(double dpi) {
    if (!(dpi > 0)) return kMinScale;
    return std::clamp(static_cast<int>(dpi / kBaseDpi), kMinScale, kMaxScale);
}

std::optional<double> xft_dpi(std::string_view resources) {
    constexpr std::string_view kName = "Xft.dpi";
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kName.size()) != kName) continue;
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        const std::string value(line);
        char* stop = nullptr;
        const double dpi = std::strtod(value.c_str(), &stop);
        while (stop && (*stop == ' ' || *stop == '\t' || *stop == '\r')) ++stop;
        if (stop == value.c_str() || *stop != '\0' || !(dpi > 0)) return std::nullopt;
        return dpi;
    }
    return std::nullopt;
}

std::optional<int> scale_from_environment(std::string& why) {
    const char* value = std::getenv("PARVELA_SCALE");
    if (!value || !*value) return std::nullopt;
    if (std::strlen(value) == 1 && value[0] >= '0' + kMinScale && value[0] <= '0' + kMaxScale)
        return value[0] - '0';
    why = std::string("PARVELA_SCALE is \"") + value + "\"; it takes 1, 2 or 3";
    return std::nullopt;
}

void scale_pixels(const uint32_t* from, int from_pitch, int width, int height, int scale, uint32_t* to,
                  int to_pitch) {
    const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(scale) * sizeof(uint32_t);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = from + static_cast<size_t>(y) * static_cast<size_t>(from_pitch);
        uint32_t* out =
            to + static_cast<size_t>(y) * static_cast<size_t>(scale) * static_cast<size_t>(to_pitch);
        uint32_t* o = out;
        // The first of the scale rows is widened pixel by pixel; the others copy it.
        switch (scale) {
        case 1: std::memcpy(o, in, row_bytes); break;
        case 2:
            for (int x = 0; x < width; ++x, o += 2) o[0] = o[1] = in[x];
            break;
        default:
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < scale; ++k) *o++ = in[x];
            break;
        }
        for (int k = 1; k < scale; ++k)
            std::memcpy(out + static_cast<size_t>(k) * static_cast<size_t>(to_pitch), out, row_bytes);
    }
}

} // namespace win

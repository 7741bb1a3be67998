// xpm.cpp: X PixMap icons. Only the quoted strings of the file matter: the header ("width height colours
// characters-per-pixel"), one line per colour, then the rows.
#include "xpm.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace rc {

namespace {

// Reads an icon as text without interpreting the C around it: quoted_strings collects the strings
// in file order, and read_xpm_icon relies on that order to find the header, the colours and the
// rows. parse_colour turns a colour value into ARGB for a table keyed by the pixel characters, and
// the rows are then looked up in it. An unusable header, colour or row comes back as false with a
// reason.
constexpr int kSize = 32;

std::vector<std::string> quoted_strings(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string::npos) {
        size_t end = text.find('"', pos + 1);
        // A quote left open ends the scan, and the text after it is dropped.
        if (end == std::string::npos) break;
        out.push_back(text.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return out;
}

bool parse_colour(std::string colour, uint32_t& argb) {
    for (char& c : colour) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, uint32_t> kNames = {
        {"none", 0x00000000},  {"black", 0xFF000000}, {"white", 0xFFFFFFFF},  {"red", 0xFFFF0000},
        {"green", 0xFF00FF00}, {"blue", 0xFF0000FF},  {"yellow", 0xFFFFFF00}, {"gray", 0xFF808080},
        {"grey", 0xFF808080},  {"navy", 0xFF000080},  {"maroon", 0xFF800000}, {"silver", 0xFFC0C0C0},
    };
    if (auto it = kNames.find(colour); it != kNames.end()) {
        argb = it->second;
        return true;
    }
    if (colour.size() != 4 && colour.size() != 7) return false;
    if (colour[0] != '#') return false;
    for (size_t k = 1; k < colour.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(colour[k]))) return false;
    uint32_t v = static_cast<uint32_t>(std::stoul(colour.substr(1), nullptr, 16));
    // #F80 gives 0xF * 0x110000 + 8 * 0x1100 + 0 * 0x11 = 0xFF8800, and 0xFFFF8800 once the alpha
    // is added.
    if (colour.size() == 4) // #RGB: each digit doubled
        v = (v >> 8 & 0xF) * 0x110000 + (v >> 4 & 0xF) * 0x1100 + (v & 0xF) * 0x11;
    argb = 0xFF000000 | v;
    return true;
}

} // namespace

// pixels is filled after the colour table has been read, so a fault in a row leaves it partly
// written; use it when the result is true.
bool read_xpm_icon(const std::string& path, std::vector<uint32_t>& pixels, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read \"" + path + "\"";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> s = quoted_strings(text.str());
    int width = 0, height = 0, colours = 0, per_pixel = 0;
    if (s.empty() || !(std::istringstream(s[0]) >> width >> height >> colours >> per_pixel) ||
        per_pixel < 1) {
        why = "not an XPM file";
        return false;
    }
    if (width != kSize || height != kSize) {
        why = "an icon is 32 x 32 pixels";
        return false;
    }
    if (s.size() < static_cast<size_t>(1 + colours + height)) {
        why = "the file ends early";
        return false;
    }
    std::map<std::string, uint32_t> table;
    for (int i = 0; i < colours; ++i) {
        const std::string& line = s[static_cast<size_t>(1 + i)];
        std::string key = line.substr(0, static_cast<size_t>(per_pixel));
        // The key is cut by position because a space may be a key character. The min keeps substr
        // in range when the line is shorter than the key; the empty rest then fails as a bad
        // colour line.
        std::istringstream rest(line.substr(std::min(line.size(), static_cast<size_t>(per_pixel))));
        std::string kind, value;
        uint32_t argb = 0;
        if (!(rest >> kind >> value) || kind != "c" || !parse_colour(value, argb)) {
            why = "colour line " + std::to_string(i + 1) + " is not \"KEY c COLOUR\"";
            return false;
        }
        table[key] = argb;
    }
    pixels.assign(kSize * kSize, 0);
    for (int y = 0; y < height; ++y) {
        const std::string& row = s[static_cast<size_t>(1 + colours + y)];
        // An exact length keeps the substr calls below in range. With 2 characters per pixel a row
        // has 64, and x = 3 reads characters 6 and 7.
        if (row.size() != static_cast<size_t>(width * per_pixel)) {
            why = "row " + std::to_string(y + 1) + " is not 32 pixels";
            return false;
        }
        for (int x = 0; x < width; ++x) {
            auto it =
                table.find(row.substr(static_cast<size_t>(x * per_pixel), static_cast<size_t>(per_pixel)));
            if (it == table.end()) {
                why = "row " + std::to_string(y + 1) + " uses a colour not defined";
                return false;
            }
            pixels[static_cast<size_t>(y * kSize + x)] = it->second;
        }
    }
    return true;
}

} // namespace rc

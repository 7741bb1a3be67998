// font.h: fonts for GDI: faces found through fontconfig, glyphs drawn by FreeType.
//
// A font is asked for the old way (a face name, a height in pixels, negative for the character height
// and positive for the cell height, an average width, a weight); "Arial" finds Liberation Sans through
// fontconfig's aliases, and the system font is DejaVu Sans Bold with a 16-pixel cell. Text is in the
// Windows ANSI code page (1252). A font asked for again (the card makes and deletes its font at every
// paint) is the one already loaded, with the glyphs rendered for it.
#pragma once

#include "win/surface.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win {

struct FontRequest {
    int height = 0; // < 0: character (em) height; > 0: cell height; 0: a default
    int width = 0;  // average character width; 0: the face's own proportions
    int weight = 400;
    bool italic = false;
    bool underline = false;
    std::string face;
};

struct Glyph {
    int advance = 0;       // pixels to the next character
    int left = 0, top = 0; // the bitmap's place from the pen position (top: above the baseline)
    int width = 0, rows = 0;
    std::vector<uint8_t> alpha; // coverage, rows of `width`
};

class Font {
  public:
    // Null when no face can be found or loaded. The same request gives the same font.
    static std::shared_ptr<Font> load(const FontRequest& request);
    ~Font();

    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int height() const { return ascent_ + descent_; }
    int internal_leading() const { return internal_leading_; }
    int average_width() const { return average_width_; }
    int max_width() const { return max_width_; }
    int weight() const { return request_.weight; }
    const FontRequest& request() const { return request_; }

    const Glyph& glyph(uint8_t ansi_char);
    int text_width(std::string_view text);
    // Draws `text` with the top of its cell at (x, y) on the surface, blending `color` (0x00RRGGBB) by
    // coverage, inside `clip`.
    void draw(Surface& s, const RECT& clip, int x, int y, std::string_view text, uint32_t color);

  private:
    Font() = default;
    static std::shared_ptr<Font> open(const FontRequest& request);
    FontRequest request_;
    void* face_ = nullptr; // FT_Face
    int ascent_ = 0, descent_ = 0, internal_leading_ = 0, average_width_ = 0, max_width_ = 0;
    std::array<Glyph, 256> glyphs_;
    std::bitset<256> rendered_;
};

} // namespace win

// print_fonts.h: fonts for printer device contexts. The faces are the ones the screen finds through
// fontconfig for the same request ("Arial" is Liberation Sans, the system font DejaVu Sans Bold), sized
// in printer dots by the screen's rules (a negative height is the em, a positive one the whole cell, a
// width the average character width), and measured without hinting, so that what a program measures is
// what is drawn at any resolution. cairo draws them and embeds them in the PDF.
#pragma once

#include "win/font.h"

#include <array>
#include <bitset>
#include <cairo.h>
#include <memory>
#include <string_view>

namespace win {

class PrintFont {
  public:
    // Null when no face can be found. The same request gives the same font.
    static std::shared_ptr<PrintFont> load(const FontRequest& request);
    ~PrintFont();
    PrintFont(const PrintFont&) = delete;
    PrintFont& operator=(const PrintFont&) = delete;

    // Dots, rounded as the screen's fonts round them.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int height() const { return ascent_ + descent_; }
    int internal_leading() const { return internal_leading_; }
    int average_width() const { return average_width_; }
    int max_width() const { return max_width_; }
    const FontRequest& request() const { return request_; }

    // A character's advance in dots (not rounded) and its glyph in the face.
    double advance(uint8_t ansi_char);
    unsigned long glyph_index(uint8_t ansi_char);
    // The advances of `text` added up, rounded to dots.
    int text_width(std::string_view text);
    // Where an underline goes below the baseline, and how thick it is, in dots.
    double underline_offset() const { return underline_offset_; }
    double underline_thickness() const { return underline_thickness_; }

    // To draw with: the face and its matrix in dots.
    cairo_font_face_t* face() const { return face_; }
    const cairo_matrix_t& matrix() const { return matrix_; }
    const cairo_font_options_t* options() const { return options_; }

  private:
    PrintFont() = default;
    void measure(uint8_t c);

    FontRequest request_;
    cairo_font_face_t* face_ = nullptr;
    cairo_font_options_t* options_ = nullptr;
    cairo_scaled_font_t* scaled_ = nullptr;
    cairo_matrix_t matrix_{};
    int ascent_ = 0, descent_ = 0, internal_leading_ = 0, average_width_ = 1, max_width_ = 1;
    double underline_offset_ = 1, underline_thickness_ = 1;
    std::array<double, 256> advances_{};
    std::array<unsigned long, 256> glyphs_{};
    std::bitset<256> measured_;
};

} // namespace win

// print_fonts.cpp: finding a printer font's face through fontconfig and sizing it in dots with cairo.
#include "win/print_fonts.h"

#include "win/codepage.h"
#include "win/print.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

namespace win {

namespace {

// What the screen's fonts measure their average width on.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The size a request without a height gets: the screen's 16-pixel cell, as tall on paper.
constexpr int kScreenDotsPerInch = 96;
constexpr int kDefaultCellDots = 16 * kPrinterDotsPerInch / kScreenDotsPerInch;

// The face fontconfig picks for a name, weight and slant, as the screen asks for it.
cairo_font_face_t* find_face(const FontRequest& request) {
    const bool system = request.face.empty() || request.face == "System";
    const std::string family = system ? "DejaVu Sans" : request.face;
    const int weight = system ? std::max(request.weight, 700) : request.weight;
    if (!FcInit()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match); // keeps its own reference
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

cairo_scaled_font_t* scaled_font(cairo_font_face_t* face, const cairo_matrix_t& matrix,
                                 const cairo_font_options_t* options) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* f = cairo_scaled_font_create(face, &matrix, &identity, options);
    if (cairo_scaled_font_status(f) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(f);
        return nullptr;
    }
    return f;
}

double width_of(cairo_scaled_font_t* font, std::string_view ansi) {
    const std::string utf8 = utf8_of_ansi(ansi);
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(font, utf8.c_str(), &e);
    return e.x_advance;
}

} // namespace

std::shared_ptr<PrintFont> PrintFont::load(const FontRequest& request) {
    std::string key = std::to_string(request.height) + "/" + std::to_string(request.width) + "/" +
                      std::to_string(request.weight) + "/" + (request.italic ? "i" : "") +
                      (request.underline ? "u" : "") + "/";
    for (char c : request.face) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static std::map<std::string, std::shared_ptr<PrintFont>> loaded;
    auto it = loaded.find(key);
    if (it != loaded.end()) return it->second;
    if (loaded.size() >= 64) loaded.clear(); // fonts in use stay alive with their users

    cairo_font_face_t* face = find_face(request);
    if (!face) return nullptr;
    std::shared_ptr<PrintFont> f(new PrintFont);
    f->request_ = request;
    f->face_ = face;
    f->options_ = cairo_font_options_create();
    cairo_font_options_set_hint_style(f->options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(f->options_, CAIRO_HINT_METRICS_OFF);

    // The face's ascent and descent for an em of 1, to size a cell.
    cairo_matrix_t unit;
    cairo_matrix_init_scale(&unit, 1000, 1000);
    cairo_scaled_font_t* probe = scaled_font(face, unit, f->options_);
    if (!probe) return nullptr;
    cairo_font_extents_t per_em;
    cairo_scaled_font_extents(probe, &per_em);
    cairo_scaled_font_destroy(probe);
    const double cell_per_em = (per_em.ascent + per_em.descent) / 1000;
    if (cell_per_em <= 0) return nullptr;

    const int cell = request.height > 0 ? request.height : request.height == 0 ? kDefaultCellDots : 0;
    const double em = cell ? cell / cell_per_em : -request.height;
    double em_x = em;
    if (request.width != 0) { // a width stretches or narrows the face to that average character width
        cairo_matrix_init_scale(&f->matrix_, em, em);
        if (cairo_scaled_font_t* natural = scaled_font(face, f->matrix_, f->options_)) {
            const double average = width_of(natural, kAlphabet) / kAlphabet.size();
            cairo_scaled_font_destroy(natural);
            if (average > 0) em_x = em * std::abs(request.width) / average;
        }
    }
    cairo_matrix_init_scale(&f->matrix_, em_x, em);
    f->scaled_ = scaled_font(face, f->matrix_, f->options_);
    if (!f->scaled_) return nullptr;

    cairo_font_extents_t extents;
    cairo_scaled_font_extents(f->scaled_, &extents);
    if (cell) {
        f->ascent_ = static_cast<int>(std::lround(cell * per_em.ascent / (per_em.ascent + per_em.descent)));
        f->descent_ = cell - f->ascent_;
    } else {
        f->ascent_ = static_cast<int>(std::lround(extents.ascent));
        f->descent_ = static_cast<int>(std::lround(extents.descent));
    }
    f->internal_leading_ = std::max(0, f->ascent_ + f->descent_ - static_cast<int>(std::lround(em)));
    f->average_width_ =
        std::max(1, static_cast<int>(std::lround(width_of(f->scaled_, kAlphabet) / kAlphabet.size())));
    f->max_width_ = std::max(1, static_cast<int>(std::lround(extents.max_x_advance)));
    f->underline_offset_ = std::max(1.0, em / 10);
    f->underline_thickness_ = std::max(1.0, em / 20);
    loaded.emplace(key, f);
    return f;
}

PrintFont::~PrintFont() {
    if (scaled_) cairo_scaled_font_destroy(scaled_);
    if (options_) cairo_font_options_destroy(options_);
    if (face_) cairo_font_face_destroy(face_);
}

void PrintFont::measure(uint8_t c) {
    std::string utf8;
    append_utf8(utf8, unicode_of_ansi(c));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled_, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(scaled_, glyphs, 1, &e);
        glyphs_[c] = glyphs[0].index;
        advances_[c] = e.x_advance;
    }
    cairo_glyph_free(glyphs);
    measured_[c] = true;
}

double PrintFont::advance(uint8_t c) {
    if (!measured_[c]) measure(c);
    return advances_[c];
}

unsigned long PrintFont::glyph_index(uint8_t c) {
    if (!measured_[c]) measure(c);
    return glyphs_[c];
}

int PrintFont::text_width(std::string_view text) {
    double w = 0;
    for (char c : text) w += advance(static_cast<uint8_t>(c));
    return static_cast<int>(std::lround(w));
}

} // namespace win

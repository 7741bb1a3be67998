// font.cpp: finding faces with fontconfig, sizing them the way the old font mapper did, and drawing
// glyphs rendered by FreeType.
#include "win/font.h"

#include "win/codepage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace win {

namespace {

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

// The file of the face fontconfig picks for a name and weight ("Arial" -> Liberation Sans).
std::string find_face_file(const std::string& family, int weight, bool italic) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

int ft_pixels(FT_Pos v) {
    return static_cast<int>((v + 32) >> 6);
} // 26.6 fixed point, rounded

} // namespace

std::shared_ptr<Font> Font::load(const FontRequest& request) {
    std::string key = std::to_string(request.height) + "/" + std::to_string(request.width) + "/" +
                      std::to_string(request.weight) + "/" + (request.italic ? "i" : "") +
                      (request.underline ? "u" : "") + "/";
    for (char c : request.face) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<Font>> loaded;
    std::lock_guard<std::mutex> lock(guard);
    auto it = loaded.find(key);
    if (it != loaded.end()) return it->second;
    if (loaded.size() >= 64) loaded.clear(); // fonts in use stay alive through their objects
    std::shared_ptr<Font> f = open(request);
    if (f) loaded.emplace(key, f);
    return f;
}

std::shared_ptr<Font> Font::open(const FontRequest& request) {
    if (!library()) return nullptr;
    std::string family = request.face.empty() || request.face == "System" ? "DejaVu Sans" : request.face;
    int weight =
        request.face.empty() || request.face == "System" ? std::max(request.weight, 700) : request.weight;
    std::string file = find_face_file(family, weight, request.italic);
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(library(), file.c_str(), 0, &face) != 0) return nullptr;
    std::shared_ptr<Font> f(new Font);
    f->request_ = request;
    f->face_ = face;
    // Height: negative asks for the em size, positive for the whole cell (ascent + descent), which may
    // take a fractional em; the cell then is exactly the height asked for.
    const double units = static_cast<double>(face->units_per_EM);
    const double ascent_share = face->ascender / static_cast<double>(face->ascender - face->descender);
    int cell = request.height > 0 ? request.height : request.height == 0 ? 16 : 0;
    double em = cell ? cell * units / (face->ascender - face->descender) : -request.height;
    auto set_size = [&](double x_em) {
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(x_em * 64)),
                         static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    };
    set_size(em);
    if (request.width != 0) { // a width stretches or narrows the face to that average character width
        int natural = f->text_width("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52;
        f->rendered_.reset();
        int want = std::abs(request.width);
        if (natural > 0 && want != natural) set_size(em * want / natural);
    }
    if (cell) {
        f->ascent_ = static_cast<int>(std::lround(cell * ascent_share));
        f->descent_ = cell - f->ascent_;
    } else {
        f->ascent_ = ft_pixels(face->size->metrics.ascender);
        f->descent_ = -ft_pixels(face->size->metrics.descender);
    }
    f->internal_leading_ = std::max(0, f->ascent_ + f->descent_ - static_cast<int>(std::lround(em)));
    f->average_width_ =
        std::max(1, f->text_width("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52);
    f->max_width_ = std::max(1, ft_pixels(face->size->metrics.max_advance));
    return f;
}

Font::~Font() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

const Glyph& Font::glyph(uint8_t c) {
    if (rendered_[c]) return glyphs_[c];
    Glyph g;
    FT_Face face = static_cast<FT_Face>(face_);
    if (FT_Load_Char(face, unicode_of_ansi(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot slot = face->glyph;
        g.advance = ft_pixels(slot->advance.x);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        g.alpha.resize(static_cast<size_t>(g.width) * g.rows);
        for (int r = 0; r < g.rows; ++r) {
            const uint8_t* src = slot->bitmap.buffer + r * slot->bitmap.pitch;
            std::copy(src, src + g.width, g.alpha.begin() + static_cast<long>(r) * g.width);
        }
    }
    rendered_[c] = true;
    return glyphs_[c] = std::move(g);
}

int Font::text_width(std::string_view text) {
    int w = 0;
    for (char c : text) w += glyph(static_cast<uint8_t>(c)).advance;
    return w;
}

namespace {

// `color` laid over `under` with coverage a (0..255).
inline uint32_t blend(uint32_t under, uint32_t color, uint32_t a) {
    if (a == 255) return color;
    const uint32_t keep = 255 - a;
    // Red and blue together, then green: each channel (c * a + d * (255 - a)) / 255.
    uint32_t rb = (color & 0xFF00FF) * a + (under & 0xFF00FF) * keep + 0x800080;
    uint32_t g = (color & 0x00FF00) * a + (under & 0x00FF00) * keep + 0x008000;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    g = ((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
    return rb | g;
}

} // namespace

void Font::draw(Surface& s, const RECT& clip, int x, int y, std::string_view text, uint32_t color) {
    const int baseline = y + ascent_;
    for (char ch : text) {
        const Glyph& g = glyph(static_cast<uint8_t>(ch));
        const int left = x + g.left;
        const int first_col = std::max(0, static_cast<int>(clip.left) - left);
        const int end_col = std::min(g.width, static_cast<int>(clip.right) - left);
        for (int r = 0; r < g.rows && first_col < end_col; ++r) {
            int py = baseline - g.top + r;
            if (py < clip.top || py >= clip.bottom) continue;
            uint32_t* row = s.row(py) + left;
            const uint8_t* coverage = g.alpha.data() + static_cast<size_t>(r) * g.width;
            for (int col = first_col; col < end_col; ++col)
                if (coverage[col]) row[col] = blend(row[col], color, coverage[col]);
        }
        if (request_.underline) {
            int uy = baseline + 1;
            if (uy >= clip.top && uy < clip.bottom)
                for (int px = std::max(x, static_cast<int>(clip.left));
                     px < std::min(x + g.advance, static_cast<int>(clip.right)); ++px)
                    s.row(uy)[px] = color;
        }
        x += g.advance;
    }
}

} // namespace win

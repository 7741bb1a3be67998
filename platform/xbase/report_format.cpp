// report_format.cpp: reading a report definition's text into a ReportDefinition, checking every key,
// size, font and text field on the way; the expressions are checked later, against the table.
#include "xbase/report_format.h"

#include <cmath>
#include <map>
#include <optional>

namespace xbase {

namespace {

struct PaperSize {
    const char* name;
    long width, height; // portrait, twips
};

constexpr PaperSize kPapers[] = {
    {"letter", 12240, 15840},     // 8.5 x 11 in
    {"legal", 12240, 20160},      // 8.5 x 14 in
    {"a4", 11906, 16838},         // 210 x 297 mm
    {"envelope-10", 5940, 13680}, // 4.125 x 9.5 in
};

constexpr int kMaxNumberDigits = 6; // before the point: 999999 mm is far past any page already

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

struct Failure {
    std::string why;
};

// A decimal number without sign or exponent ("12", "0.5", ".75"), and what follows it.
std::optional<double> read_number(std::string_view s, std::string_view& rest) {
    size_t i = 0;
    double value = 0;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++digits > kMaxNumberDigits) return std::nullopt;
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    int fraction_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (++fraction_digits <= kMaxNumberDigits) value += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    if (digits == 0 && fraction_digits == 0) return std::nullopt;
    rest = s.substr(i);
    return value;
}

class Parser {
  public:
    explicit Parser(ReportDefinition& out) : d_(out) {}

    void line(int number, std::string_view text) {
        line_ = number;
        if (text.size() > kMaxDefinitionLine)
            fail("longer than " + std::to_string(kMaxDefinitionLine) + " bytes");
        if (text.find('\0') != std::string_view::npos) fail("holds a NUL byte");
        text = trim(text);
        if (text.empty() || text.front() == '#') return;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) fail("expected \"key: value\"");
        const std::string key = lower(trim(text.substr(0, colon)));
        const std::string_view value = trim(text.substr(colon + 1));
        if (key == "column") return column(value);
        if (key == "line") return block_line(value);
        for (const KeyHandler& k : kKeys) {
            if (key != k.key) continue;
            auto [seen, fresh] = seen_.emplace(key, line_);
            if (!fresh)
                fail("\"" + key + "\" given twice (first on line " + std::to_string(seen->second) + ")");
            return (this->*k.handle)(value);
        }
        fail("unknown key \"" + printable(key) + "\"");
    }

    // What can only be checked once every line is read.
    void finish() {
        if (landscape_) std::swap(d_.page_width, d_.page_height);
        d_.landscape = landscape_;
        line_ = d_.table_line;
        if (d_.table.empty()) fail_whole("no \"table\" line names the table");
        line_ = d_.margins_line ? d_.margins_line : d_.page_line;
        if (d_.margin_left + d_.margin_right >= d_.page_width ||
            d_.margin_top + d_.margin_bottom >= d_.page_height)
            fail_whole("the margins leave nothing of the page");
        line_ = 0; // what is missing has no line of its own
        if (d_.layout == Layout::Columns) {
            if (d_.columns.empty()) fail_whole("no \"column\" line: a list needs at least one column");
            if (!d_.lines.empty()) at(d_.lines.front().line, "\"line\" belongs to \"layout: block\"");
        } else {
            if (d_.lines.empty()) fail_whole("no \"line\" line: a block needs at least one line");
            if (!d_.columns.empty()) at(d_.columns.front().line, "\"column\" belongs to \"layout: columns\"");
            if (d_.group_line) at(d_.group_line, "\"group\" belongs to \"layout: columns\"");
            if (block_line_ == 0) fail_whole("no \"block\" line places the block");
            line_ = block_line_;
            if (d_.block_x >= d_.page_width - d_.margin_right ||
                d_.block_y >= d_.page_height - d_.margin_bottom)
                fail("the block starts outside the page");
        }
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw Failure{"line " + std::to_string(line_) + ": " + why};
    }
    [[noreturn]] void fail_whole(const std::string& why) const {
        if (line_ > 0) fail(why);
        throw Failure{why};
    }
    [[noreturn]] void at(int line, const std::string& why) {
        line_ = line;
        fail(why);
    }

    // A key from the file as it may be shown in a message: bytes outside printable ASCII as '?'.
    static std::string printable(std::string_view s) {
        std::string out(s.substr(0, 40));
        for (char& c : out)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        return out;
    }

    long length(std::string_view word, const char* what) const {
        std::string_view unit;
        std::optional<double> v = read_number(word, unit);
        if (!v) fail(std::string(what) + ": \"" + printable(word) + "\" is not a length");
        const std::string u = lower(unit);
        double twips;
        if (u == "in")
            twips = *v * kTwipsPerInch;
        else if (u == "mm")
            twips = *v * kTwipsPerInch / 25.4;
        else
            fail(std::string(what) + ": \"" + printable(word) + "\" needs a unit, in or mm");
        if (twips > kMaxPageSide)
            fail(std::string(what) + ": " + printable(word) + " is more than 100 inches");
        return std::lround(twips);
    }

    void page(std::string_view value) {
        d_.page_line = line_;
        const std::string name = lower(value);
        for (const PaperSize& p : kPapers) {
            if (name == p.name) {
                d_.page_width = p.width;
                d_.page_height = p.height;
                return;
            }
        }
        std::vector<std::string_view> w = words(value);
        if (w.size() != 3 || lower(w[1]) != "x")
            fail("page: \"" + printable(value) +
                 "\" is not letter, legal, a4, envelope-10 or WIDTH x HEIGHT");
        const long width = length(w[0], "page"), height = length(w[2], "page");
        if (width < kMinPageSide || height < kMinPageSide) fail("page: a side is less than half an inch");
        d_.page_width = width;
        d_.page_height = height;
    }

    void orientation(std::string_view value) {
        const std::string v = lower(value);
        if (v == "portrait")
            landscape_ = false;
        else if (v == "landscape")
            landscape_ = true;
        else
            fail("orientation: \"" + printable(value) + "\" is not portrait or landscape");
    }

    void margins(std::string_view value) {
        d_.margins_line = line_;
        std::vector<std::string_view> w = words(value);
        if (w.size() == 1) {
            d_.margin_top = d_.margin_right = d_.margin_bottom = d_.margin_left = length(w[0], "margins");
        } else if (w.size() == 4) {
            d_.margin_top = length(w[0], "margins");
            d_.margin_right = length(w[1], "margins");
            d_.margin_bottom = length(w[2], "margins");
            d_.margin_left = length(w[3], "margins");
        } else {
            fail("margins: give one length, or four (top right bottom left)");
        }
    }

    static bool is_name(std::string_view s, size_t max) {
        if (s.empty() || s.size() > max) return false;
        for (char c : s)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        return true;
    }

    void table(std::string_view value) {
        d_.table_line = line_;
        if (!is_name(value, 64)) fail("table: \"" + printable(value) + "\" is not a table's alias");
        d_.table = std::string(value);
    }

    void order(std::string_view value) {
        d_.order_line = line_;
        if (!value.empty() && !is_name(value, 10))
            fail("order: \"" + printable(value) + "\" is not a tag's name");
        d_.order = std::string(value);
    }

    void layout(std::string_view value) {
        const std::string v = lower(value);
        if (v == "columns")
            d_.layout = Layout::Columns;
        else if (v == "block")
            d_.layout = Layout::Block;
        else
            fail("layout: \"" + printable(value) + "\" is not columns or block");
    }

    FontDef font(std::string_view value) {
        FontDef f;
        std::vector<std::string_view> w = words(value);
        size_t i = 0;
        for (; i < w.size() && !(w[i][0] >= '0' && w[i][0] <= '9'); ++i) {
            if (!f.face.empty()) f.face += ' ';
            f.face += w[i];
        }
        if (f.face.empty()) fail("font: a face comes first (\"Arial 10 bold\")");
        if (f.face.size() > 64) fail("font: the face's name is longer than 64 characters");
        for (unsigned char c : f.face)
            if (c < 0x20 || c == 0x7F) fail("font: the face's name holds a control character");
        if (i == w.size()) fail("font: no size in points after the face");
        std::string_view rest;
        std::optional<double> size = read_number(w[i], rest);
        if (!size || !rest.empty() || *size != std::floor(*size))
            fail("font: \"" + printable(w[i]) + "\" is not a whole number of points");
        if (*size < kMinFontSize || *size > kMaxFontSize)
            fail("font: the size is not between " + std::to_string(kMinFontSize) + " and " +
                 std::to_string(kMaxFontSize) + " points");
        f.size = static_cast<int>(*size);
        for (++i; i < w.size(); ++i) {
            const std::string style = lower(w[i]);
            if (style == "bold" && !f.bold)
                f.bold = true;
            else if (style == "italic" && !f.italic)
                f.italic = true;
            else
                fail("font: \"" + printable(w[i]) + "\" is not bold or italic (each once)");
        }
        return f;
    }

    // A text printed on the page: every "{" starts one of the fields {page}, {date} (and in a group
    // heading {group}).
    std::string text_with_fields(std::string_view value, bool group_allowed) const {
        for (size_t i = value.find('{'); i != std::string_view::npos; i = value.find('{', i + 1)) {
            std::string_view rest = value.substr(i);
            if (rest.starts_with("{page}") || rest.starts_with("{date}")) continue;
            if (rest.starts_with("{group}")) {
                if (group_allowed) continue;
                fail("{group} belongs in \"group-heading\"");
            }
            const size_t close = rest.find('}');
            fail("unknown field " +
                 printable(rest.substr(0, close == std::string_view::npos ? 1 : close + 1)) +
                 " (the fields are {page} and {date})");
        }
        return std::string(value);
    }

    ThreeParts three_parts(std::string_view value) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t bar = value.find('|', start);
            parts.push_back(text_with_fields(trim(value.substr(start, bar - start)), false));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        ThreeParts t;
        switch (parts.size()) {
        case 1: t.center = parts[0]; break;
        case 2: t.left = parts[0], t.right = parts[1]; break;
        case 3: t.left = parts[0], t.center = parts[1], t.right = parts[2]; break;
        default: fail("more than three parts (left | centre | right)");
        }
        return t;
    }

    void group(std::string_view value) {
        d_.group_line = line_;
        if (value.empty()) fail("group: no expression");
        d_.group = std::string(value);
    }

    void block(std::string_view value) {
        block_line_ = line_;
        std::vector<std::string_view> w = words(value);
        if (w.size() != 2) fail("block: give the block's place as two lengths, X and Y");
        d_.block_x = length(w[0], "block");
        d_.block_y = length(w[1], "block");
    }

    // column: WIDTH ALIGN "HEADING" EXPRESSION
    void column(std::string_view value) {
        if (d_.columns.size() == kMaxColumns) fail("more than " + std::to_string(kMaxColumns) + " columns");
        ColumnDef c;
        c.line = line_;
        const size_t first_blank = value.find_first_of(" \t");
        if (first_blank == std::string_view::npos)
            fail("column: expected WIDTH ALIGN \"HEADING\" EXPRESSION");
        std::string_view width = value.substr(0, first_blank);
        std::string_view unit;
        std::optional<double> n = read_number(width, unit);
        if (n && unit.empty()) {
            if (*n != std::floor(*n) || *n < 1 || *n > kMaxColumnCharacters)
                fail("column: a width in characters is a whole number from 1 to " +
                     std::to_string(kMaxColumnCharacters));
            c.width_chars = static_cast<int>(*n);
        } else {
            c.width_twips = length(width, "column");
            if (c.width_twips <= 0) fail("column: the width is nothing");
        }
        value = trim(value.substr(first_blank));
        const size_t align_end = value.find_first_of(" \t");
        const std::string align = lower(value.substr(0, align_end));
        if (align == "left")
            c.align = Align::Left;
        else if (align == "right")
            c.align = Align::Right;
        else if (align == "center")
            c.align = Align::Center;
        else
            fail("column: \"" + printable(align) + "\" is not left, right or center");
        value = align_end == std::string_view::npos ? std::string_view() : trim(value.substr(align_end));
        if (value.empty() || value.front() != '"') fail("column: the heading comes in double quotes");
        const size_t close = value.find('"', 1);
        if (close == std::string_view::npos) fail("column: the heading's quotes are not closed");
        c.heading = std::string(value.substr(1, close - 1));
        c.expression = std::string(trim(value.substr(close + 1)));
        if (c.expression.empty()) fail("column: no expression after the heading");
        d_.columns.push_back(std::move(c));
    }

    void block_line(std::string_view value) {
        if (d_.lines.size() == kMaxBlockLines)
            fail("more than " + std::to_string(kMaxBlockLines) + " block lines");
        if (value.empty()) fail("line: no expression");
        d_.lines.push_back({std::string(value), line_});
    }

    void title(std::string_view value) { d_.title = text_with_fields(value, false); }
    void header(std::string_view value) { d_.header = three_parts(value); }
    void footer(std::string_view value) { d_.footer = three_parts(value); }
    void title_font(std::string_view value) { d_.title_font = font(value); }
    void heading_font(std::string_view value) { d_.heading_font = font(value); }
    void body_font(std::string_view value) { d_.body_font = font(value); }
    void group_heading(std::string_view value) { d_.group_heading = text_with_fields(value, true); }

    // The keys given once each (column and line lines may come many times).
    struct KeyHandler {
        const char* key;
        void (Parser::*handle)(std::string_view value);
    };
    static constexpr KeyHandler kKeys[] = {
        {"title", &Parser::title},
        {"page", &Parser::page},
        {"orientation", &Parser::orientation},
        {"margins", &Parser::margins},
        {"table", &Parser::table},
        {"order", &Parser::order},
        {"layout", &Parser::layout},
        {"header", &Parser::header},
        {"footer", &Parser::footer},
        {"title-font", &Parser::title_font},
        {"heading-font", &Parser::heading_font},
        {"body-font", &Parser::body_font},
        {"group", &Parser::group},
        {"group-heading", &Parser::group_heading},
        {"block", &Parser::block},
    };

    ReportDefinition& d_;
    int line_ = 0;
    int block_line_ = 0;
    bool landscape_ = false;
    std::map<std::string, int> seen_;
};

} // namespace

bool parse_report_definition(std::string_view text, ReportDefinition& out, std::string& why) {
    out = ReportDefinition{};
    Parser p(out);
    try {
        int number = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            p.line(++number, line);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        p.finish();
    } catch (const Failure& f) {
        why = f.why;
        return false;
    }
    return true;
}

std::string expand_fields(std::string_view text, long page, std::string_view date, std::string_view group) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("{page}")) {
            out += std::to_string(page);
            i += 6;
        } else if (rest.starts_with("{date}")) {
            out += date;
            i += 6;
        } else if (rest.starts_with("{group}")) {
            out += group;
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace xbase

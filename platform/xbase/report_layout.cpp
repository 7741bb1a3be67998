// report_layout.cpp: binding a report definition to its table, and laying out and drawing one page: the
// frame (title, header, column headings, footer) and the rows or the block of the records it takes.
#include "xbase/report_layout.h"

#include "xbase/date.h"
#include "xbase/expr.h"
#include "xbase/report_relation.h"
#include "xbase/table.h"

#include <algorithm>
#include <cstdio>

namespace xbase {

namespace {

// Letters whose average width stands for "a character" of a font, as dialog units are measured.
constexpr char kAverageLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageLetterCount = 52;
// No cell or line shows more than this many bytes, however long the value (a memo, say).
constexpr size_t kMaxDrawnBytes = 1024;

REPORT4FONT font_of(const FontDef& f) {
    return {f.face.c_str(), f.size, f.bold ? 1 : 0, f.italic ? 1 : 0};
}

int align_of(Align a) {
    return a == Align::Left ? report4left : a == Align::Center ? report4center : report4right;
}

std::string clean(std::string_view s) {
    std::string out(s.substr(0, kMaxDrawnBytes));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) c = ' ';
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

bool is_numeric_field(const Node& n) {
    return (n.op == kFieldN || n.op == kFieldF) && n.table && n.field;
}

} // namespace

std::string display_value(const Expr& e, const char* date_format) {
    const Node& root = e.root();
    if (is_numeric_field(root)) { // the digits as the field holds them ("12.50", not 12.5)
        const char* bytes = reinterpret_cast<const char*>(root.table->record() + root.field->offset);
        std::string_view digits(bytes, static_cast<size_t>(root.field->len));
        const size_t first = digits.find_first_not_of(' ');
        return first == std::string_view::npos ? std::string() : clean(digits.substr(first));
    }
    const Value v = e.eval();
    switch (v.type) {
    case 'C': return clean(v.text);
    case 'D': return clean(format_date(date_text(v.number), date_format));
    case 'L': return v.logical ? "T" : "F";
    default: return e.text();
    }
}

// Draws on the canvas, or does nothing while pages are only laid out to find where they break.
struct ReportLayout::Pen {
    ReportCanvas* canvas;
    REPORT4FONT title, heading, body;
    long char_width = 0;

    void text(long x, long y, std::string_view s, const REPORT4FONT& font, int align, long room) {
        if (!canvas || room <= 0) return;
        std::string t = clean(s);
        if (t.empty()) return;
        size_t fits = t.size();
        if (width(t, t.size(), font) > room) { // the longest start of the text that fits
            size_t lo = 0, hi = t.size() - 1;
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (width(t, mid, font) <= room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            fits = lo;
        }
        if (fits == 0) return;
        canvas->text(x, y, t.data(), static_cast<int>(fits), font, align);
    }

    long width(const std::string& s, size_t n, const REPORT4FONT& font) {
        return canvas->text_width(s.data(), static_cast<int>(n), font);
    }

    // The body font's average character, for widths given in characters.
    long character() {
        if (char_width == 0 && canvas) {
            long w = canvas->text_width(kAverageLetters, kAverageLetterCount, body);
            char_width =
                w > 0 ? (w + kAverageLetterCount - 1) / kAverageLetterCount : body.size * kPointTwips / 2;
        }
        return char_width;
    }
};

ReportLayout::ReportLayout(const ReportDefinition& def, Table* table) : def_(def), table_(table) {}
ReportLayout::~ReportLayout() = default;

std::unique_ptr<ReportLayout> ReportLayout::bind(const ReportDefinition& def, Table* table,
                                                 std::string& why) {
    std::unique_ptr<ReportLayout> l(new ReportLayout(def, table));
    auto parse = [&](const std::string& text, int line, const char* what) -> std::unique_ptr<Expr> {
        int code = 0;
        std::string reason;
        std::unique_ptr<Expr> e = Expr::parse(table, text, code, reason);
        if (!e) why = "line " + std::to_string(line) + ": " + what + " \"" + text + "\": " + reason;
        return e;
    };
    if (def.layout == Layout::Columns) {
        for (const ColumnDef& c : def.columns) {
            l->columns_.push_back(parse(c.expression, c.line, "column"));
            if (!l->columns_.back()) return nullptr;
        }
    } else {
        for (const BlockLineDef& b : def.lines) {
            l->columns_.push_back(parse(b.expression, b.line, "line"));
            if (!l->columns_.back()) return nullptr;
        }
    }
    if (!def.group.empty()) {
        l->group_ = parse(def.group, def.group_line, "group");
        if (!l->group_) return nullptr;
    }

    // Where everything goes down the page.
    const long body = line_height(def.body_font);
    long y = def.margin_top;
    if (!def.title.empty()) {
        l->title_y_ = y;
        y += line_height(def.title_font) + body / 2;
    }
    if (!def.header.empty()) {
        l->header_y_ = y;
        y += body + body / 2;
    }
    if (def.layout == Layout::Columns) {
        l->headings_y_ = y;
        y += line_height(def.heading_font);
        l->rule_y_ = y + kRuleGap / 2;
        y += kRuleGap;
    }
    l->body_top_ = y;
    l->body_bottom_ = def.page_height - def.margin_bottom;
    if (!def.footer.empty()) {
        l->footer_y_ = l->body_bottom_ - body;
        l->body_bottom_ = l->footer_y_ - body / 2;
    }
    const int page_line = def.margins_line ? def.margins_line : def.page_line;
    const std::string at = page_line ? "line " + std::to_string(page_line) + ": " : "";
    if (def.layout == Layout::Columns) {
        const long row = body + (l->group_ ? line_height(def.heading_font) : 0);
        if (l->body_bottom_ - l->body_top_ < row) {
            why = at + "the page has no room for a line of records under its title and headings";
            return nullptr;
        }
    } else if (l->body_bottom_ < l->body_top_) {
        why = at + "the page has no room for its title, header and footer";
        return nullptr;
    } else if (def.block_y + body > def.page_height - def.margin_bottom) {
        why = at + "the page has no room for the block's first line";
        return nullptr;
    }
    return l;
}

void ReportLayout::draw_parts(Pen& pen, const ThreeParts& parts, long y, long page,
                              const std::string& date) const {
    const long left = def_.margin_left, right = def_.page_width - def_.margin_right;
    const long room = right - left;
    pen.text(left, y, expand_fields(parts.left, page + 1, date, ""), pen.body, report4left, room);
    pen.text((left + right) / 2, y, expand_fields(parts.center, page + 1, date, ""), pen.body, report4center,
             room);
    pen.text(right, y, expand_fields(parts.right, page + 1, date, ""), pen.body, report4right, room);
}

void ReportLayout::draw_frame(Pen& pen, long page, const std::string& date) const {
    if (!pen.canvas) return;
    const long left = def_.margin_left, right = def_.page_width - def_.margin_right;
    if (!def_.title.empty())
        pen.text((left + right) / 2, title_y_, expand_fields(def_.title, page + 1, date, ""), pen.title,
                 report4center, right - left);
    if (!def_.header.empty()) draw_parts(pen, def_.header, header_y_, page, date);
    if (def_.layout != Layout::Columns) return;
    long x = left;
    for (const ColumnDef& c : def_.columns) {
        const long width = c.width_chars ? c.width_chars * pen.character() : c.width_twips;
        const long room = std::min(width, right - x);
        const long anchor = c.align == Align::Left ? x : c.align == Align::Right ? x + room : x + room / 2;
        pen.text(anchor, headings_y_, c.heading, pen.heading, align_of(c.align), room);
        x += width + kColumnGap;
    }
    pen.canvas->line(left, rule_y_, right, rule_y_, kRuleThickness);
}

int ReportLayout::list_page(Relation& relation, bool& at_end, Pen& pen, long page, const std::string& date) {
    const long body = line_height(def_.body_font), heading = line_height(def_.heading_font);
    const long left = def_.margin_left, right = def_.page_width - def_.margin_right;
    const char* date_format = table_->context().code4()->date_format;
    long y = body_top_;
    bool first = true;
    std::string group;
    while (!at_end) {
        if (group_) group = display_value(*group_, date_format);
        // A page starts with the heading of the group its first row belongs to.
        const bool new_group = group_ && (first || group != group_value_);
        const long need = body + (new_group ? heading : 0);
        if (!first && y + need > body_bottom_) break; // the first row always fits (checked when bound)
        if (new_group) {
            pen.text(left, y, expand_fields(def_.group_heading, page + 1, date, group), pen.heading,
                     report4left, right - left);
            y += heading;
        }
        if (pen.canvas) {
            long x = left;
            for (size_t i = 0; i < columns_.size(); ++i) {
                const ColumnDef& c = def_.columns[i];
                const long width = c.width_chars ? c.width_chars * pen.character() : c.width_twips;
                const long room = std::min(width, right - x);
                const long anchor = c.align == Align::Left    ? x
                                    : c.align == Align::Right ? x + room
                                                              : x + room / 2;
                pen.text(anchor, y, display_value(*columns_[i], date_format), pen.body, align_of(c.align),
                         room);
                x += width + kColumnGap;
            }
        }
        y += body;
        group_value_.swap(group);
        first = false;
        int rc = relation.next();
        if (rc < 0) return rc;
        at_end = rc == r4eof;
    }
    return 0;
}

int ReportLayout::block_page(Relation& relation, bool& at_end, Pen& pen) {
    if (at_end) return 0;
    if (pen.canvas) {
        const long body = line_height(def_.body_font);
        const long room = def_.page_width - def_.margin_right - def_.block_x;
        const long bottom = def_.page_height - def_.margin_bottom;
        const char* date_format = table_->context().code4()->date_format;
        long y = def_.block_y;
        for (const auto& line : columns_) {
            std::string value = display_value(*line, date_format);
            if (value.find_first_not_of(' ') == std::string::npos) continue; // a blank line closes up
            if (y + body > bottom) break;
            pen.text(def_.block_x, y, value, pen.body, report4left, room);
            y += body;
        }
    }
    int rc = relation.next();
    if (rc < 0) return rc;
    at_end = rc == r4eof;
    return 0;
}

int ReportLayout::page(Relation& relation, long page, bool& at_end, ReportCanvas* canvas,
                       const std::string& date) {
    Pen pen{canvas, font_of(def_.title_font), font_of(def_.heading_font), font_of(def_.body_font)};
    draw_frame(pen, page, date);
    int rc = def_.layout == Layout::Columns ? list_page(relation, at_end, pen, page, date)
                                            : block_page(relation, at_end, pen);
    if (!def_.footer.empty()) draw_parts(pen, def_.footer, footer_y_, page, date);
    return rc;
}

} // namespace xbase

// report_layout.h: a report definition bound to its table, and how one page of it is laid out and drawn.
//
// Vertically everything follows from the font sizes alone (a line is 1.2 times its font's size), so
// where pages break does not depend on the canvas: a preview and a printer break at the same records.
// Horizontally, widths given in characters are measured with the canvas (the body font's average
// letter), and a text wider than its column is cut to fit it.
#pragma once

#include "xbase/report_format.h"
#include "xbase/xbase.h"

#include <memory>
#include <string>
#include <vector>

namespace xbase {

class Expr;
class Relation;
class Table;

constexpr long kPointTwips = 20;
constexpr long kColumnGap = kTwipsPerInch / 10; // between two columns
constexpr long kRuleGap = kTwipsPerInch / 12;   // the room the rule under the headings takes
constexpr long kRuleThickness = kTwipsPerInch / 96;

// The height of a line of text in `f`: 1.2 times its size.
inline long line_height(const FontDef& f) {
    return f.size * kPointTwips * 6 / 5;
}

class ReportLayout {
  public:
    // Parses the definition's expressions against `table`. Null with an e4report reason naming the line
    // when one does not parse, or when the page has no room for a record.
    static std::unique_ptr<ReportLayout> bind(const ReportDefinition& def, Table* table, std::string& why);
    ~ReportLayout();

    const ReportDefinition& definition() const { return def_; }

    // Lays out page `page` starting on the relation's current record (`at_end`: there is none), and
    // draws it on `canvas` unless that is null. Leaves the relation on the first record of the next
    // page and sets `at_end` when no record is left. 0 or an e4... code from moving the relation.
    int page(Relation& relation, long page, bool& at_end, ReportCanvas* canvas, const std::string& date);

    // The place of a row's first line and the bottom of the room for rows (twips from the top).
    long body_top() const { return body_top_; }
    long body_bottom() const { return body_bottom_; }

  private:
    ReportLayout(const ReportDefinition& def, Table* table);
    struct Pen;
    void draw_frame(Pen& pen, long page, const std::string& date) const;
    void draw_parts(Pen& pen, const ThreeParts& parts, long y, long page, const std::string& date) const;
    int list_page(Relation& relation, bool& at_end, Pen& pen, long page, const std::string& date);
    int block_page(Relation& relation, bool& at_end, Pen& pen);

    ReportDefinition def_;
    Table* table_;
    std::vector<std::unique_ptr<Expr>> columns_; // or the block's lines
    std::unique_ptr<Expr> group_;
    long title_y_ = 0, header_y_ = 0, headings_y_ = 0, rule_y_ = 0, footer_y_ = 0;
    long body_top_ = 0, body_bottom_ = 0;
    std::string group_value_; // the group of the last row laid out
};

// The text a value of `e` shows: characters as they are with control characters as blanks and trailing
// blanks dropped; a numeric field as its digits; a date in the engine's date picture; a logical as T/F.
std::string display_value(const Expr& e, const char* date_format);

} // namespace xbase

// report_format.h: a report definition as its text file states it (docs/formats/report-definition.md).
//
// The definition is plain text a person can edit: `key: value` lines, `column:` and `line:` lines, `#`
// comments. Reading it checks everything that does not need the table (keys, sizes, fonts, the fields
// of texts); the expressions are kept as text, to be parsed against the table when the report is bound
// to it. Lengths are held in twips (1/1440 inch).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

constexpr long kTwipsPerInch = 1440;
// What a definition may hold at most: larger files, longer lines and more columns or block lines are
// refused, so that a damaged or hostile file cannot make the report writer run away.
constexpr size_t kMaxDefinitionBytes = 64 * 1024;
constexpr size_t kMaxDefinitionLine = 1024;
constexpr size_t kMaxColumns = 32;
constexpr size_t kMaxBlockLines = 32;
constexpr long kMinPageSide = kTwipsPerInch / 2; // half an inch
constexpr long kMaxPageSide = 100 * kTwipsPerInch;
constexpr int kMinFontSize = 4; // points
constexpr int kMaxFontSize = 144;
constexpr int kMaxColumnCharacters = 255;

enum class Align { Left, Center, Right };

struct FontDef {
    std::string face;
    int size = 10; // points
    bool bold = false;
    bool italic = false;
};

struct ColumnDef {
    std::string expression;
    std::string heading;
    int width_chars = 0; // a width in characters of the body font, or 0 when width_twips gives it
    long width_twips = 0;
    Align align = Align::Left;
    int line = 0; // where it is in the file, for messages
};

struct BlockLineDef {
    std::string expression;
    int line = 0;
};

// A page header or footer: its left, centre and right parts (each may be empty).
struct ThreeParts {
    std::string left, center, right;
    bool empty() const { return left.empty() && center.empty() && right.empty(); }
};

enum class Layout { Columns, Block };

struct ReportDefinition {
    // The page as printed: a landscape page has its named size turned (wider than high).
    long page_width = 12240; // letter, 8.5 x 11 in
    long page_height = 15840;
    bool landscape = false;
    long margin_top = 720, margin_right = 720, margin_bottom = 720, margin_left = 720;
    std::string title;
    ThreeParts header, footer;
    std::string table; // the table's alias
    std::string order; // its tag; empty: record order
    Layout layout = Layout::Columns;
    FontDef title_font{"Arial", 14, true, false};
    FontDef heading_font{"Arial", 10, true, false};
    FontDef body_font{"Arial", 10, false, false};
    std::vector<ColumnDef> columns;
    std::string group; // expression; empty: no grouping
    std::string group_heading = "{group}";
    long block_x = 0, block_y = 0;
    std::vector<BlockLineDef> lines;
    // Lines of the file that messages about the whole name: the table, the order, the group, the page
    // and margins (0 when the key was not given).
    int table_line = 0, order_line = 0, group_line = 0, page_line = 0, margins_line = 0;
};

// Reads a definition from its text (any bytes). False with the reason, naming the line
// ("line 12: unknown key \"colour\""), when it is not a definition the report writer can use.
bool parse_report_definition(std::string_view text, ReportDefinition& out, std::string& why);

// The fields a report text may hold: {page}, {date}, and in a group heading {group}. Replaces each by
// the value given; a text that passed parse_report_definition holds no other braces.
std::string expand_fields(std::string_view text, long page, std::string_view date, std::string_view group);

} // namespace xbase

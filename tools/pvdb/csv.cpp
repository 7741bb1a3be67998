// csv.cpp: writing and reading RFC 4180 CSV.
#include "csv.h"

namespace csv {

// An empty list yields a bare CR LF, which parse reads back as one record holding one empty value.
std::string format_row(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        const std::string& v = values[i];
        if (v.find_first_of(",\"\r\n") == std::string::npos) {
            out += v;
            continue;
        }
        out += '"';
        for (char c : v) {
            // A quote inside the value is doubled, so a"b is written as "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

// One pass over the text, with value and row carrying the unfinished record. On failure, rows
// keeps the records completed before the error.
bool parse(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& why) {
    rows.clear();
    std::vector<std::string> row;
    std::string value;
    size_t i = 0, line = 1;
    auto end_row = [&] {
        row.push_back(std::move(value));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        value.clear();
        rows.push_back(std::move(row));
        row.clear();
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' && value.empty()) { // a quoted value runs to the matching quote
            size_t start_line = line;
            for (++i;; ++i) {
                if (i >= text.size()) {
                    why = "quoted value from line " + std::to_string(start_line) + " never ends";
                    return false;
                }
                // Line breaks inside quotes stay in the value but still count, keeping later error
                // messages on the right line.
                if (text[i] == '\n') ++line;
                if (text[i] != '"') {
                    value += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
            if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                why = "text after a closing quote on line " + std::to_string(line);
                return false;
            }
            continue;
        }
        if (c == ',') {
            row.push_back(std::move(value));
            value.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            end_row();
            ++line;
        } else if (c == '"') {
            why = "stray quote on line " + std::to_string(line);
            return false;
        } else {
            value += c;
        }
        ++i;
    }
    // Closes a last record without a line end: "a," leaves row holding a, so an empty second value
    // is added. After a final line end both are empty and no extra record appears.
    if (!value.empty() || !row.empty()) end_row();
    return true;
}

} // namespace csv

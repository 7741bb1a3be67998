// csv.h: comma-separated values as RFC 4180 has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

// One record: values joined by commas, quoted when they hold a comma, a quote, CR or LF; ends in CR LF.
std::string format_row(const std::vector<std::string>& values);

// Every record of a text; accepts CR LF or LF line ends and a missing final line end.
// False with a reason for a quoted value that never closes or a stray quote.
bool parse(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& why);

} // namespace csv

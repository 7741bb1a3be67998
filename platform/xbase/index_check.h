// index_check.h: verifying a table's production index against the table.
#pragma once

#include <string>
#include <vector>

namespace xbase {

class Table;

// Every fault found in the table's index, one line each; empty when the index is right (or absent).
std::vector<std::string> check_index(Table& table);

} // namespace xbase

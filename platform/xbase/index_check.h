// index_check.h: verifying a table's production index against the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

class Table;

struct IndexCheck {
    std::vector<std::string> faults; // damage, one line each; empty when the index is right (or absent)
    // Blocks in no tag and not on the free list while nothing else is wrong with them: space another
    // writer lost, not damage. A rebuild gives them out again.
    uint32_t lost_blocks = 0;
};

IndexCheck check_index(Table& table);

} // namespace xbase

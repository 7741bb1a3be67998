// fuzz_csv: any bytes as a CSV file given to `pvdb import`. The reader gives rows or a reason; rows it
// gives come back the same when written out and read again; and each row's values go into a record's
// fields (text, numbers, dates, logicals) without a crash.
#include "../tools/pvdb/csv.h"
#include "table_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kRowsImported = 8; // enough to reach every field's reading; the rest add nothing

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<std::string>> rows, again;
    std::string why;
    if (!csv::parse(text, rows, why)) {
        if (why.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    std::string written;
    for (const auto& row : rows) written += csv::format_row(row);
    if (!csv::parse(written, again, why) || again != rows) std::abort();

    DATA4* d = pvfuzz::fuzz_table();
    const long before = D4RECCOUNT(d);
    for (size_t r = 0; r < rows.size() && r < kRowsImported; ++r) {
        if (D4APPEND_START(d, 0) != 0) break;
        D4BLANK(d);
        for (size_t c = 0; c < rows[r].size(); ++c)
            F4ASSIGN(D4FIELD_J(d, static_cast<int>(c % D4NUM_FIELDS(d)) + 1), rows[r][c].c_str());
        D4APPEND(d);
        D4UNLOCK(d);
    }
    const long added = D4RECCOUNT(d) - before;
    if (added > 0) D4ZAP(d, before + 1, added); // the table stays as it was made
    return 0;
}

// table_fixture.h: one small table for the fuzz targets that work on records -- a field of every type the
// engine creates, with an index on the name -- made once in a folder of its own, removed at exit.
#pragma once

#include "xbase/xbase.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pvfuzz {

// The engine, quiet: a fuzzer's input is expected to be refused, and saying so for each one would drown
// the fuzzer's own report.
inline CODE4& quiet_engine() {
    static CODE4 c4 = [] {
        CODE4 c;
        D4INIT(&c);
        c.safety = 0;
        c.open_error = 0;
        c.field_name_error = 0;
        c.tag_name_error = 0;
        c.error_report = [](CODE4*, int, const char*) {};
        return c;
    }();
    return c4;
}

// NAME C 20, AMOUNT N 10.2, RATE F 12.4, BORN D, MEMBER L; three records.
inline DATA4* fuzz_table() {
    static DATA4* table = [] {
        char folder[] = "/tmp/pvfuzz-table-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        static const std::string made = folder;
        std::atexit([] { std::filesystem::remove_all(made); });
        const FIELD4INFO fields[] = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"RATE", 'F', 12, 4},
                                     {"BORN", 'D', 8, 0},  {"MEMBER", 'L', 1, 0},  {nullptr, 0, 0, 0}};
        const TAG4INFO tags[] = {{"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
        DATA4* d = D4CREATE(&quiet_engine(), (made + "/FUZZ").c_str(), fields, tags);
        if (!d) std::abort();
        const char* rows[][5] = {{"Smith", "12.50", "0.125", "19700101", "T"},
                                 {"O'Brien", "-3", "1e3", "20000229", "F"},
                                 {"", "", "", "", ""}};
        for (const auto& row : rows) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            for (int j = 0; j < 5; ++j) F4ASSIGN(D4FIELD_J(d, j + 1), row[j]);
            D4APPEND(d);
            D4UNLOCK(d);
        }
        return d;
    }();
    return table;
}

} // namespace pvfuzz

// bench_common.h: what the table benchmarks share: the contact layout and its data, where files go,
// and the report of each benchmark's time against its SQLite counterpart.
#pragma once

#include "ratio_reporter.h"
#include "xbase/xbase.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sqlite3.h>
#include <string>

namespace bench {

inline const FIELD4INFO kContactFields[] = {
    {"A", 'C', 25, 0}, {"B", 'C', 25, 0},  {"C", 'C', 25, 0}, {"D", 'C', 25, 0}, {"E", 'C', 25, 0},
    {"F", 'C', 25, 0}, {"G", 'C', 25, 0},  {"H", 'C', 25, 0}, {"I", 'C', 25, 0}, {"J", 'C', 25, 0},
    {"K", 'C', 25, 0}, {"L", 'C', 25, 0},  {"M", 'C', 25, 0}, {"N", 'C', 25, 0}, {"NTNUM", 'N', 7, 0},
    {"Z", 'N', 1, 0},  {nullptr, 0, 0, 0},
};
constexpr int kTextFields = 14;

inline const char* const kSqliteColumns =
    "a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT, g TEXT, h TEXT, i TEXT, j TEXT, k TEXT, l TEXT, m TEXT, "
    "n TEXT, ntnum INTEGER, z INTEGER";

// PV_BENCH_RECORDS: records in the tables (default one million); PV_BENCH_DIR: where files go (/tmp).
inline long record_count() {
    const char* v = std::getenv("PV_BENCH_RECORDS");
    return v ? std::atol(v) : 1000000;
}

inline std::string bench_dir() {
    const char* v = std::getenv("PV_BENCH_DIR");
    return v ? v : "/tmp";
}

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench: %s failed\n", what);
        std::exit(1);
    }
}

// The text of field k of contact n: realistic widths, different per record.
inline void contact_text(long n, int k, char* out, size_t size) {
    static const char* const kWords[] = {"SMITH",  "MILLER",  "JOHNSON", "NGUYEN",
                                         "GARCIA", "MUELLER", "ROSSI"};
    std::snprintf(out, size, "%s %ld-%d", kWords[(n + k) % 7], n * 7919 % 1000003, k);
}

// Fills the record being appended with contact n.
inline void fill_contact(DATA4* d, long n) {
    char text[64];
    for (int k = 0; k < kTextFields; ++k) {
        contact_text(n, k, text, sizeof text);
        F4ASSIGN(D4FIELD_J(d, k + 1), text);
    }
    F4ASSIGN_LONG(D4FIELD_J(d, 15), n);
    F4ASSIGN_INT(D4FIELD_J(d, 16), static_cast<int>(n % 10));
}

// The contact table at `path` (no extension) holding contacts 1..`contacts` as fill_contact makes them,
// made again only when what is there is not that (or lacks `tag`, when one is named). `made` is called
// after each contact is appended (its files beside the table, say). True when the table was made now.
template <typename Made>
bool make_contact_table(const std::string& path, long contacts, const TAG4INFO* tags, const char* tag,
                        Made made) {
    CODE4 c4;
    D4INIT(&c4);
    c4.open_error = 0; // a first run finds no table yet: not worth a message
    DATA4* d = D4OPEN(&c4, path.c_str());
    const bool ready = d && D4RECCOUNT(d) == contacts && (!tag || D4TAG(d, tag));
    D4INIT_UNDO(&c4);
    if (ready) return false;
    std::remove((path + ".DBF").c_str());
    std::remove((path + ".MDX").c_str());
    D4INIT(&c4);
    d = D4CREATE(&c4, path.c_str(), kContactFields, tags);
    check(d && D4LOCK_FILE(d) == 0, "create the contact table");
    for (long n = 1; n <= contacts; ++n) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        fill_contact(d, n);
        check(D4APPEND(d) == 0, "append a contact");
        made(n);
    }
    D4INIT_UNDO(&c4);
    return true;
}

inline void bind_contact(sqlite3_stmt* insert, long n) {
    char text[64];
    for (int k = 0; k < kTextFields; ++k) {
        contact_text(n, k, text, sizeof text);
        sqlite3_bind_text(insert, k + 1, text, -1, SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(insert, 15, n);
    sqlite3_bind_int(insert, 16, static_cast<int>(n % 10));
}

// SQLite as these comparisons use it: WAL, and no syncing, as our engine does not sync either.
inline sqlite3* open_sqlite(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    return db;
}

inline int run_benchmarks(int argc, char** argv) {
    return run_with_ratios(argc, argv, RatioReporter("_Xbase", "_Sqlite", "SQLite"));
}

} // namespace bench

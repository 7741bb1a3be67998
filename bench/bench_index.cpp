// bench_index: our production index side by side with SQLite's indexes, on the contact table.
//
// Build:  the nine tags of the contact table from scratch (I4CREATE) vs CREATE INDEX nine times.
// Seek:   100 000 seeks on tag NAME with prefixes of real last names, reading the record found, vs
//         SELECT * FROM phn WHERE a >= ? ORDER BY a, b LIMIT 1.
// ScanCity: every record in the order of tag CITY, every field read, vs SELECT * ... ORDER BY f.
// Append: 100 000 records appended with the nine tags kept, each a durable step of its own (ours:
//         D4APPEND then D4UNLOCK; SQLite: one INSERT per transaction), vs INSERT.
//
// The tables of PV_BENCH_RECORDS records are made before timing (and again when a run left them
// longer); SQLite runs in WAL mode with synchronous=OFF, so that neither side syncs.
#include "bench_common.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace bench;

namespace {

// Seeks and appends per run: a hundred thousand, or as many as the table has records when it has fewer
// (the smoke run's small table).
long seek_count() {
    return std::min(100000L, record_count());
}
long append_count() {
    return std::min(100000L, record_count());
}

const TAG4INFO kContactTags[] = {
    {"NTNUM", "NTNUM", ".NOT. DELETED()", 0, 0}, {"NAME", "A+B", ".NOT. DELETED()", 0, 0},
    {"FNAME", "B+A", ".NOT. DELETED()", 0, 0},   {"PHONE", "E", ".NOT. DELETED()", 0, 0},
    {"ZIP", "H", ".NOT. DELETED()", 0, 0},       {"MISC", "I+J", ".NOT. DELETED()", 0, 0},
    {"COMP", "C", ".NOT. DELETED()", 0, 0},      {"CITY", "F", ".NOT. DELETED()", 0, 0},
    {"STATE", "G", ".NOT. DELETED()", 0, 0},     {nullptr, nullptr, nullptr, 0, 0},
};

const char* const kSqliteIndexes[] = {
    "CREATE INDEX ntnum ON phn(ntnum)", "CREATE INDEX name ON phn(a, b)", "CREATE INDEX fname ON phn(b, a)",
    "CREATE INDEX phone ON phn(e)",     "CREATE INDEX zip ON phn(h)",     "CREATE INDEX misc ON phn(i, j)",
    "CREATE INDEX comp ON phn(c)",      "CREATE INDEX city ON phn(f)",    "CREATE INDEX state ON phn(g)",
};
const char* const kSqliteIndexNames[] = {"ntnum", "name", "fname", "phone", "zip",
                                         "misc",  "comp", "city",  "state"};

std::string dbf_path() {
    return bench_dir() + "/BENCHIDX";
}
std::string sqlite_path() {
    return bench_dir() + "/benchidx.sqlite";
}

// A table of `record_count()` contacts without an index, made quickly under the table lock.
void make_xbase_table() {
    CODE4 c4;
    D4INIT(&c4);
    c4.auto_open = 0;
    c4.open_error = 0; // a first run finds no table yet: not worth a message
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    bool ready = d && D4RECCOUNT(d) == record_count();
    D4INIT_UNDO(&c4);
    if (ready) return;
    std::filesystem::remove(dbf_path() + ".DBF");
    std::filesystem::remove(dbf_path() + ".MDX");
    D4INIT(&c4);
    d = D4CREATE(&c4, dbf_path().c_str(), kContactFields, nullptr);
    check(d && D4LOCK_FILE(d) == 0, "create table");
    for (long n = 1; n <= record_count(); ++n) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        fill_contact(d, n);
        check(D4APPEND(d) == 0, "append");
    }
    D4INIT_UNDO(&c4);
}

long sqlite_count(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM phn", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

void make_sqlite_table() {
    sqlite3* db = open_sqlite(sqlite_path());
    bool ready = sqlite_count(db) == record_count();
    sqlite3_close(db);
    if (ready) return;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(sqlite_path() + suffix);
    db = open_sqlite(sqlite_path());
    check(sqlite3_exec(db, (std::string("CREATE TABLE phn(") + kSqliteColumns + ")").c_str(), nullptr,
                       nullptr, nullptr) == SQLITE_OK,
          "sqlite create");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO phn VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (long n = 1; n <= record_count(); ++n) {
        bind_contact(insert, n);
        check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_Build_Xbase(benchmark::State& state) {
    make_xbase_table();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dbf_path() + ".MDX");
        CODE4 c4;
        D4INIT(&c4);
        c4.auto_open = 0;
        DATA4* d = D4OPEN(&c4, dbf_path().c_str());
        check(d != nullptr, "open table");
        state.ResumeTiming();
        check(I4CREATE(d, nullptr, kContactTags) != nullptr, "build the tags");
        state.PauseTiming();
        D4INIT_UNDO(&c4);
        state.ResumeTiming();
    }
}

void BM_Build_Sqlite(benchmark::State& state) {
    make_sqlite_table();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = open_sqlite(sqlite_path());
        for (const char* name : kSqliteIndexNames)
            sqlite3_exec(db, (std::string("DROP INDEX IF EXISTS ") + name).c_str(), nullptr, nullptr,
                         nullptr);
        state.ResumeTiming();
        for (const char* sql : kSqliteIndexes)
            check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// Prefixes (4 characters or more) of the last names of random contacts.
std::vector<std::string> seek_keys() {
    std::mt19937 rng(42);
    std::vector<std::string> keys;
    char text[64];
    for (long i = 0; i < seek_count(); ++i) {
        contact_text(1 + static_cast<long>(rng() % record_count()), 0, text, sizeof text);
        std::string key = text;
        keys.push_back(key.substr(0, 4 + rng() % (key.size() - 3)));
    }
    return keys;
}

void BM_Seek_Xbase(benchmark::State& state) {
    std::vector<std::string> keys = seek_keys();
    CODE4 c4;
    D4INIT(&c4);
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    check(d && D4TAG(d, "NAME"), "open the indexed table");
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    long found = 0;
    for (auto _ : state) {
        for (const std::string& key : keys) {
            if (D4SEEK(d, key.c_str()) == 0) ++found;
            for (int j = 1; j <= 16; ++j) benchmark::DoNotOptimize(F4STR(D4FIELD_J(d, j))[0]);
        }
    }
    check(found > seek_count() / 2, "seeks found their keys");
    D4INIT_UNDO(&c4);
    state.SetItemsProcessed(state.iterations() * seek_count());
}

void BM_Seek_Sqlite(benchmark::State& state) {
    std::vector<std::string> keys = seek_keys();
    sqlite3* db = open_sqlite(sqlite_path());
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM phn WHERE a >= ? ORDER BY a, b LIMIT 1", -1, &s, nullptr) ==
              SQLITE_OK,
          "prepare seek");
    for (auto _ : state) {
        for (const std::string& key : keys) {
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW)
                for (int k = 0; k < 16; ++k) benchmark::DoNotOptimize(sqlite3_column_text(s, k));
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * seek_count());
}

void BM_ScanCity_Xbase(benchmark::State& state) {
    CODE4 c4;
    D4INIT(&c4);
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    check(d && D4TAG(d, "CITY"), "open the indexed table");
    D4TAG_SELECT(d, D4TAG(d, "CITY"));
    long rows = 0;
    for (auto _ : state) {
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1), ++rows)
            for (int j = 1; j <= 16; ++j) benchmark::DoNotOptimize(F4STR(D4FIELD_J(d, j))[0]);
    }
    check(rows == record_count() * state.iterations(), "every record in CITY order");
    D4INIT_UNDO(&c4);
    state.SetItemsProcessed(rows);
}

void BM_ScanCity_Sqlite(benchmark::State& state) {
    sqlite3* db = open_sqlite(sqlite_path());
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM phn ORDER BY f", -1, &s, nullptr) == SQLITE_OK,
          "prepare scan");
    long rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int k = 0; k < 16; ++k) benchmark::DoNotOptimize(sqlite3_column_text(s, k));
            ++rows;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(rows);
}

void BM_Append_Xbase(benchmark::State& state) {
    CODE4 c4;
    D4INIT(&c4);
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    check(d && D4TAG(d, "NAME"), "open the indexed table");
    long n = D4RECCOUNT(d);
    for (auto _ : state) {
        for (long i = 0; i < append_count(); ++i) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            fill_contact(d, ++n);
            check(D4APPEND(d) == 0, "append");
            D4UNLOCK(d);
        }
    }
    D4INIT_UNDO(&c4);
    state.SetItemsProcessed(state.iterations() * append_count());
}

void BM_Append_Sqlite(benchmark::State& state) {
    sqlite3* db = open_sqlite(sqlite_path());
    long n = sqlite_count(db);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO phn VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (auto _ : state) {
        for (long i = 0; i < append_count(); ++i) {
            bind_contact(insert, ++n);
            check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * append_count());
}

BENCHMARK(BM_Build_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Build_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Seek_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Seek_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanCity_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanCity_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv);
}

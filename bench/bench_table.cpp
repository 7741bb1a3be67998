// bench_table: our dBASE tables side by side with SQLite on the contact layout.
//
// append: one record at a time, each made durable against a crash of the process before the next
//         (ours: D4APPEND writes the record and the count, then D4UNLOCK as the program does after an add;
//         SQLite: one INSERT per transaction in WAL mode with synchronous=OFF, so neither side syncs).
// scan:   every record in file order, every field read as text.
//
// PV_BENCH_DIR names the folder for the files (default /tmp), PV_BENCH_RECORDS the number of records
// (default one million). After the runs the ratios ours / SQLite are printed.
#include "bench_common.h"

#include <unistd.h>

using namespace bench;

namespace {

std::string dbf_path() {
    return bench_dir() + "/BENCHPHN";
}
std::string sqlite_path() {
    return bench_dir() + "/benchphn.sqlite";
}

void append_xbase(long records) {
    CODE4 c4;
    D4INIT(&c4);
    c4.safety = 0;
    DATA4* d = D4CREATE(&c4, dbf_path().c_str(), kContactFields, nullptr);
    check(d, "create table");
    FIELD4* fields[16];
    for (int j = 0; j < 16; ++j) fields[j] = D4FIELD_J(d, j + 1);
    char text[64];
    for (long n = 1; n <= records; ++n) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        for (int k = 0; k < kTextFields; ++k) {
            contact_text(n, k, text, sizeof text);
            F4ASSIGN(fields[k], text);
        }
        F4ASSIGN_LONG(fields[14], n);
        F4ASSIGN_INT(fields[15], static_cast<int>(n % 10));
        check(D4APPEND(d) == 0, "append");
        D4UNLOCK(d);
    }
    D4INIT_UNDO(&c4);
}

void append_sqlite(long records) {
    ::unlink(sqlite_path().c_str());
    ::unlink((sqlite_path() + "-wal").c_str());
    ::unlink((sqlite_path() + "-shm").c_str());
    sqlite3* db = open_sqlite(sqlite_path());
    check(sqlite3_exec(db, (std::string("CREATE TABLE phn(") + kSqliteColumns + ")").c_str(), nullptr,
                       nullptr, nullptr) == SQLITE_OK,
          "sqlite create");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO phn VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                             nullptr) == SQLITE_OK,
          "sqlite prepare");
    for (long n = 1; n <= records; ++n) {
        bind_contact(insert, n);
        check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

long scan_xbase() {
    CODE4 c4;
    D4INIT(&c4);
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    check(d, "open table");
    FIELD4* fields[16];
    for (int j = 0; j < 16; ++j) fields[j] = D4FIELD_J(d, j + 1);
    long bytes = 0;
    for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) {
        for (FIELD4* f : fields) bytes += F4STR(f)[0];
    }
    D4INIT_UNDO(&c4);
    return bytes;
}

long scan_sqlite() {
    sqlite3* db = open_sqlite(sqlite_path());
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM phn", -1, &select, nullptr) == SQLITE_OK, "sqlite select");
    long bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int k = 0; k < 16; ++k) bytes += sqlite3_column_text(select, k)[0];
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return bytes;
}

void BM_Append_Xbase(benchmark::State& state) {
    for (auto _ : state) append_xbase(record_count());
    state.SetItemsProcessed(state.iterations() * record_count());
}

void BM_Append_Sqlite(benchmark::State& state) {
    for (auto _ : state) append_sqlite(record_count());
    state.SetItemsProcessed(state.iterations() * record_count());
}

void BM_Scan_Xbase(benchmark::State& state) {
    if (::access((dbf_path() + ".DBF").c_str(), R_OK) != 0) append_xbase(record_count());
    for (auto _ : state) benchmark::DoNotOptimize(scan_xbase());
    state.SetItemsProcessed(state.iterations() * record_count());
}

void BM_Scan_Sqlite(benchmark::State& state) {
    if (::access(sqlite_path().c_str(), R_OK) != 0) append_sqlite(record_count());
    for (auto _ : state) benchmark::DoNotOptimize(scan_sqlite());
    state.SetItemsProcessed(state.iterations() * record_count());
}

BENCHMARK(BM_Append_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Scan_Xbase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv);
}

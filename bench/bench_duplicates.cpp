// bench_duplicates: pvdb duplicates' search on generated contacts (1 % planted duplicates) side by side
// with SQLite doing the same rules as joins on indexed keys.
//
// Duplicates_list:  the search on the list in memory (ours), against SQLite loading the same keys and
//                   joining them (telephone digits, swapped names, the same company or city and one name
//                   part, the other part checked by the same one-typo function), ties followed in C++.
// Duplicates_table: ours from the table file: open, read every record, search -- what pvdb does.
// ReadTable_scan / ReadTable_skip: reading the contacts through the table's block scan against walking
//                   them with D4SKIP and F4STR (no peer: the two ways our engine offers).
//
// PV_BENCH_DIR names the folder for the files (default /tmp), PV_BENCH_RECORDS the number of contacts
// (default one million). After the runs the ratios ours / SQLite are printed.
#include "bench_common.h"
#include "contact_generator.h"
#include "duplicates_core.h"

#include <numeric>

using namespace bench;
using pvdb::dups::Contact;

namespace {

const pvgen::Generated& contacts() {
    static const pvgen::Generated g = pvgen::generate_contacts(static_cast<size_t>(record_count()), 2024);
    return g;
}

std::string table_path() {
    return bench_dir() + "/BENCHDUP";
}

// The generated contacts as a contact table, written once per run.
void write_table() {
    static bool written = false;
    if (written) return;
    CODE4 c4;
    D4INIT(&c4);
    c4.safety = 0;
    DATA4* d = D4CREATE(&c4, table_path().c_str(), kContactFields, nullptr);
    check(d, "create table");
    const char* names[] = {"A", "B", "C", "F", "E", "K"};
    FIELD4* f[6];
    for (int j = 0; j < 6; ++j) f[j] = D4FIELD(d, names[j]);
    FIELD4* number = D4FIELD(d, "NTNUM");
    check(D4LOCK_FILE(d) == 0, "lock");
    for (const Contact& c : contacts().contacts) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        const std::string* v[] = {&c.last, &c.first, &c.company, &c.city, &c.telephone, &c.auxiliary};
        for (int j = 0; j < 6; ++j) F4ASSIGN(f[j], v[j]->c_str());
        F4ASSIGN(number, c.number.c_str());
        check(D4APPEND(d) == 0, "append");
    }
    D4INIT_UNDO(&c4);
    written = true;
}

void BM_Duplicates_list_Ours(benchmark::State& state) {
    const auto& list = contacts().contacts;
    for (auto _ : state) benchmark::DoNotOptimize(pvdb::dups::find_duplicates(list).size());
    state.counters["contacts"] = static_cast<double>(list.size());
}

void BM_Duplicates_table_Ours(benchmark::State& state) {
    write_table();
    for (auto _ : state) {
        CODE4 c4;
        D4INIT(&c4);
        DATA4* d = D4OPEN(&c4, table_path().c_str());
        check(d, "open table");
        std::vector<Contact> read;
        std::string why;
        check(pvdb::dups::read_contacts(d, read, why), "read contacts");
        benchmark::DoNotOptimize(pvdb::dups::find_duplicates(read).size());
        D4INIT_UNDO(&c4);
    }
}

void BM_ReadTable_scan(benchmark::State& state) {
    write_table();
    for (auto _ : state) {
        CODE4 c4;
        D4INIT(&c4);
        DATA4* d = D4OPEN(&c4, table_path().c_str());
        std::vector<Contact> read;
        std::string why;
        check(pvdb::dups::read_contacts(d, read, why), "read contacts");
        benchmark::DoNotOptimize(read.size());
        D4INIT_UNDO(&c4);
    }
}

void BM_ReadTable_skip(benchmark::State& state) {
    write_table();
    for (auto _ : state) {
        CODE4 c4;
        D4INIT(&c4);
        DATA4* d = D4OPEN(&c4, table_path().c_str());
        const char* names[] = {"A", "B", "C", "F", "E", "K", "NTNUM"};
        FIELD4* f[7];
        for (int j = 0; j < 7; ++j) f[j] = D4FIELD(d, names[j]);
        std::vector<Contact> read;
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) {
            if (D4DELETED(d)) continue;
            Contact c;
            c.record = D4RECNO(d);
            std::string* v[] = {&c.last,      &c.first,     &c.company, &c.city,
                                &c.telephone, &c.auxiliary, &c.number};
            for (int j = 0; j < 7; ++j) *v[j] = F4STR(f[j]);
            read.push_back(std::move(c));
        }
        benchmark::DoNotOptimize(read.size());
        D4INIT_UNDO(&c4);
    }
}

// ---- the peer: SQLite

// The same one-typo test as ours, for SQL to call.
void sql_within_one_typo(sqlite3_context* ctx, int, sqlite3_value** v) {
    auto text = [](sqlite3_value* x) {
        const unsigned char* t = sqlite3_value_text(x);
        return std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                                static_cast<size_t>(sqlite3_value_bytes(x)));
    };
    sqlite3_result_int(ctx, pvdb::dups::within_one_typo(text(v[0]), text(v[1])));
}

std::string digits_key(const std::string& text) {
    std::string d;
    for (char c : text)
        if (c >= '0' && c <= '9') d += c;
    if (d.size() == 11 && d[0] == '1') d.erase(0, 1);
    return d.size() >= pvdb::dups::kMinTelephoneDigits ? d : "";
}

size_t groups_by_sqlite(const std::vector<Contact>& list) {
    std::string path = bench_dir() + "/benchdup.sqlite";
    std::remove(path.c_str());
    sqlite3* db = open_sqlite(path);
    sqlite3_create_function(db, "near", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_within_one_typo,
                            nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE c(id INTEGER PRIMARY KEY, last TEXT, first TEXT, company TEXT, city TEXT);"
                 "CREATE TABLE p(id INTEGER, digits TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *ic = nullptr, *ip = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO c VALUES(?,?,?,?,?)", -1, &ic, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO p VALUES(?,?)", -1, &ip, nullptr);
    auto bind = [](sqlite3_stmt* s, int k, const std::string& t) {
        if (t.empty())
            sqlite3_bind_null(s, k);
        else
            sqlite3_bind_text(s, k, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const Contact& c = list[i];
        sqlite3_bind_int64(ic, 1, static_cast<sqlite3_int64>(i));
        bind(ic, 2, c.last);
        bind(ic, 3, c.first);
        bind(ic, 4, c.company);
        bind(ic, 5, c.city);
        check(sqlite3_step(ic) == SQLITE_DONE, "sqlite insert");
        sqlite3_reset(ic);
        for (const std::string* t : {&c.telephone, &c.auxiliary}) {
            std::string d = digits_key(*t);
            if (d.empty()) continue;
            sqlite3_bind_int64(ip, 1, static_cast<sqlite3_int64>(i));
            bind(ip, 2, d);
            check(sqlite3_step(ip) == SQLITE_DONE, "sqlite insert");
            sqlite3_reset(ip);
        }
    }
    sqlite3_finalize(ic);
    sqlite3_finalize(ip);
    sqlite3_exec(db,
                 "COMMIT; CREATE INDEX p_digits ON p(digits); CREATE INDEX c_name ON c(last, first);"
                 "CREATE INDEX c_city ON c(city, last); CREATE INDEX c_city2 ON c(city, first);"
                 "CREATE INDEX c_company ON c(company, last); CREATE INDEX c_company2 ON c(company, first);",
                 nullptr, nullptr, nullptr);
    static const char* const kPairs[] = {
        "SELECT a.id, b.id FROM p a JOIN p b ON a.digits = b.digits AND a.id < b.id",
        "SELECT a.id, b.id FROM c a JOIN c b ON b.last = a.first AND b.first = a.last AND a.last <> a.first",
        "SELECT a.id, b.id FROM c a JOIN c b ON b.city = a.city AND b.last = a.last AND a.id < b.id "
        "WHERE near(a.first, b.first)",
        "SELECT a.id, b.id FROM c a JOIN c b ON b.city = a.city AND b.first = a.first AND a.id < b.id "
        "WHERE near(a.last, b.last)",
        "SELECT a.id, b.id FROM c a JOIN c b ON b.company = a.company AND b.last = a.last AND a.id < b.id "
        "WHERE near(a.first, b.first)",
        "SELECT a.id, b.id FROM c a JOIN c b ON b.company = a.company AND b.first = a.first AND a.id < b.id "
        "WHERE near(a.last, b.last)"};
    std::vector<size_t> parent(list.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    auto root = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const char* sql : kPairs) {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK, "sqlite prepare");
        while (sqlite3_step(s) == SQLITE_ROW)
            parent[root(static_cast<size_t>(sqlite3_column_int64(s, 0)))] =
                root(static_cast<size_t>(sqlite3_column_int64(s, 1)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::vector<size_t> members(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) ++members[root(i)];
    size_t groups = 0;
    for (size_t m : members) groups += m >= 2;
    return groups;
}

// Both find the same groups: checked after the timed runs, so that the comparison is of like with like.
void BM_Duplicates_list_Sqlite(benchmark::State& state) {
    const auto& list = contacts().contacts;
    size_t groups = 0;
    for (auto _ : state) benchmark::DoNotOptimize(groups = groups_by_sqlite(list));
    check(groups == pvdb::dups::find_duplicates(list).size(), "the same groups as SQLite");
    state.counters["contacts"] = static_cast<double>(list.size());
}

} // namespace

BENCHMARK(BM_Duplicates_list_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Duplicates_list_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Duplicates_table_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTable_scan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTable_skip)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return run_with_ratios(argc, argv, RatioReporter("_Ours", "_Sqlite", "SQLite"));
}

// bench_sched: the scheduler's day list filled from our appointment table, side by side with SQLite.
//
// The appointment table holds ten years of appointments (PV_BENCH_RECORDS of them, default 200 000:
// about 55 a day spread over the 96 quarter-hour slots, some slots holding two), in our layout with its
// three tags, and the same rows in SQLite with an index on (date, time).
//
// DayFill: one day's list of 96 lines, a different day each time round the ten years.
//   ours:   for each slot a D4SEEK of DTOC(day) + "HH:MM" on tag DTTM; on a hit ALARM, ATIME and DESCR
//           read with F4STR, as the scheduler builds its list;
//   SQLite: SELECT time, alarm, atime, descr FROM sched WHERE date=? ORDER BY time, its rows merged with
//           the slots (the first row of a slot gives its line).
// Both build the same lines; before timing, the two lists are compared for a spread of days.
//
// The files are made once in PV_BENCH_DIR and kept while they hold the wanted number of appointments.
#include "bench_common.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <vector>

using namespace bench;

namespace {

constexpr long kDefaultAppointments = 200000;
constexpr int kSlots = 96;                             // quarter hours from 01:00 to 24:45
constexpr int kTimeLen = 5;                            // "HH:MM"
constexpr int kDescrLen = 25;                          // the DESCR field's width
constexpr int kLineLen = 2 + kTimeLen + 1 + kDescrLen; // mark, time, blank, description
constexpr int kFirstYear = 2015;
constexpr int kYears = 10;
constexpr int kDoubledEvery = 5; // one appointment in five shares its slot with another

const FIELD4INFO kSchedFields[] = {
    {"DATE", 'D', 8, 0},      {"TIME", 'C', 5, 0},      {"DESCR", 'C', 25, 0}, {"ALARM", 'C', 1, 0},
    {"CONTACT1", 'C', 25, 0}, {"CONTACT2", 'C', 25, 0}, {"ATIME", 'C', 5, 0},  {nullptr, 0, 0, 0},
};

const TAG4INFO kSchedTags[] = {
    {"DTTM", "DTOC(DATE)+TIME", ".NOT. DELETED()", 0, 0},
    {"ATIME", "DTOC(DATE)+ATIME", ".NOT. DELETED()", 0, 0},
    {"CONTACT", "CONTACT1+CONTACT2", ".NOT. DELETED()", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// PV_BENCH_RECORDS appointments when set (the smoke run sets it small), else the scheduler's own size.
long appointment_count() {
    return std::getenv("PV_BENCH_RECORDS") ? record_count() : kDefaultAppointments;
}

std::string dbf_path() {
    return bench_dir() + "/BENCHSCH";
}
std::string sqlite_path() {
    return bench_dir() + "/benchsch.sqlite";
}

// ---- the appointments

struct Appointment {
    char date[9]; // CCYYMMDD
    char time[6]; // HH:MM
    char descr[kDescrLen + 1];
    char alarm[2]; // "1" or "0"
    char contact1[26];
    char contact2[26];
    char atime[6]; // HH:MM or blank
};

// The days of the ten years, as CCYYMMDD.
const std::vector<std::array<char, 9>>& days() {
    static const std::vector<std::array<char, 9>> list = [] {
        std::vector<std::array<char, 9>> out;
        char first[9];
        std::snprintf(first, sizeof first, "%04d0101", kFirstYear);
        char end[9];
        std::snprintf(end, sizeof end, "%04d0101", kFirstYear + kYears);
        for (long jd = DATE4LONG(first); jd < DATE4LONG(end); ++jd) {
            std::array<char, 9> d;
            DATE4ASSIGN(d.data(), jd);
            out.push_back(d);
        }
        return out;
    }();
    return list;
}

void slot_time(int slot, char* out) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", 1 + slot / 4, 15 * (slot % 4));
    std::memcpy(out, text, kTimeLen + 1);
}

// Every appointment in the order it is added: day by day, within a day in no particular slot order.
// A day's appointments take distinct slots first; one in kDoubledEvery goes into a slot already taken.
template <class Fn>
void for_each_appointment(Fn&& fn) {
    const long total = appointment_count();
    const long day_count = static_cast<long>(days().size());
    std::mt19937 rng(1994);
    std::array<int, kSlots> slots;
    long made = 0;
    for (long d = 0; d < day_count; ++d) {
        const long on_day = (total * (d + 1)) / day_count - made;
        std::iota(slots.begin(), slots.end(), 0);
        std::shuffle(slots.begin(), slots.end(), rng);
        const long distinct = std::min<long>(kSlots, on_day - on_day / kDoubledEvery);
        for (long i = 0; i < on_day; ++i, ++made) {
            Appointment a{};
            std::memcpy(a.date, days()[d].data(), 9);
            slot_time(slots[static_cast<size_t>(i < distinct ? i : (i - distinct) % distinct)], a.time);
            std::snprintf(a.descr, sizeof a.descr, "Meeting %d item %d", static_cast<int>(made % 100000),
                          static_cast<int>(rng() % 1000));
            const bool alarm = rng() % 3 == 0;
            std::snprintf(a.alarm, sizeof a.alarm, "%d", alarm ? 1 : 0);
            std::snprintf(a.contact1, sizeof a.contact1, "CONTACT %d", static_cast<int>(rng() % 5000));
            std::snprintf(a.contact2, sizeof a.contact2, "%s", made % 4 == 0 ? "OFFICE" : "");
            if (alarm)
                std::memcpy(a.atime, a.time, sizeof a.time);
            else
                std::memcpy(a.atime, "     ", sizeof a.atime);
            fn(a);
        }
    }
}

// ---- the day's list, as both sides build it

struct DayList {
    char lines[kSlots][kLineLen + 1];
};

// "* " for an alarm, "  " otherwise, the time, a blank and the description (blank-padded).
void appointment_line(char* line, bool alarm, const char* time, const char* descr, size_t descr_len) {
    line[0] = alarm ? '*' : ' ';
    line[1] = ' ';
    std::memcpy(line + 2, time, kTimeLen);
    line[2 + kTimeLen] = ' ';
    descr_len = std::min<size_t>(descr_len, kDescrLen);
    std::memcpy(line + 3 + kTimeLen, descr, descr_len);
    std::memset(line + 3 + kTimeLen + descr_len, ' ', kDescrLen - descr_len);
    line[kLineLen] = '\0';
}

// A slot without an appointment: "  " and the time.
void empty_line(char* line, const char* time) {
    line[0] = line[1] = ' ';
    std::memcpy(line + 2, time, kTimeLen);
    line[2 + kTimeLen] = '\0';
}

struct SlotTimes {
    char text[kSlots][kTimeLen + 1];
    SlotTimes() {
        for (int k = 0; k < kSlots; ++k) slot_time(k, text[k]);
    }
};
const SlotTimes kSlotTimes;

// Ours: one seek per slot on tag DTTM (selected), the fields read as the scheduler reads them.
void fill_day_xbase(DATA4* d, FIELD4* alarm, FIELD4* atime, FIELD4* descr, const char* day, DayList& list) {
    for (int k = 0; k < kSlots; ++k) {
        char key[9 + kTimeLen + 1];
        DATE4FORMAT(day, key, "MM/DD/YY");
        std::memcpy(key + 8, kSlotTimes.text[k], kTimeLen + 1);
        char* line = list.lines[k];
        if (D4SEEK(d, key) != 0) {
            empty_line(line, kSlotTimes.text[k]);
            continue;
        }
        const bool on = F4STR(alarm)[0] == '1';
        char alarm_time[kTimeLen + 1];
        std::memcpy(alarm_time, F4STR(atime), kTimeLen);
        alarm_time[kTimeLen] = '\0';
        benchmark::DoNotOptimize(alarm_time);
        appointment_line(line, on, kSlotTimes.text[k], F4STR(descr), kDescrLen);
    }
}

// SQLite: the day's rows in time order, merged with the slots.
void fill_day_sqlite(sqlite3_stmt* select, const char* day, DayList& list) {
    sqlite3_bind_text(select, 1, day, 8, SQLITE_STATIC);
    int rc = sqlite3_step(select);
    for (int k = 0; k < kSlots; ++k) {
        const char* time = kSlotTimes.text[k];
        // Rows before this slot's time were earlier slots' second appointments.
        while (rc == SQLITE_ROW && std::memcmp(sqlite3_column_text(select, 0), time, kTimeLen) < 0)
            rc = sqlite3_step(select);
        char* line = list.lines[k];
        if (rc != SQLITE_ROW || std::memcmp(sqlite3_column_text(select, 0), time, kTimeLen) != 0) {
            empty_line(line, time);
            continue;
        }
        const bool on = sqlite3_column_text(select, 1)[0] == '1';
        char alarm_time[kTimeLen + 1];
        std::memcpy(alarm_time, sqlite3_column_text(select, 2), kTimeLen);
        alarm_time[kTimeLen] = '\0';
        benchmark::DoNotOptimize(alarm_time);
        const unsigned char* descr = sqlite3_column_text(select, 3);
        appointment_line(line, on, time, reinterpret_cast<const char*>(descr),
                         static_cast<size_t>(sqlite3_column_bytes(select, 3)));
        rc = sqlite3_step(select);
    }
    sqlite3_reset(select);
}

// ---- the files

void make_xbase_table() {
    CODE4 c4;
    D4INIT(&c4);
    c4.open_error = 0; // a first run finds no table yet: not worth a message
    DATA4* d = D4OPEN(&c4, dbf_path().c_str());
    bool ready = d && D4RECCOUNT(d) == appointment_count() && D4TAG(d, "DTTM");
    D4INIT_UNDO(&c4);
    if (ready) return;
    std::filesystem::remove(dbf_path() + ".DBF");
    std::filesystem::remove(dbf_path() + ".MDX");
    D4INIT(&c4);
    d = D4CREATE(&c4, dbf_path().c_str(), kSchedFields, kSchedTags);
    check(d && D4LOCK_FILE(d) == 0, "create the appointment table");
    FIELD4* f[7];
    for (int j = 0; j < 7; ++j) f[j] = D4FIELD_J(d, j + 1);
    for_each_appointment([&](const Appointment& a) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        F4ASSIGN(f[0], a.date);
        F4ASSIGN(f[1], a.time);
        F4ASSIGN(f[2], a.descr);
        F4ASSIGN(f[3], a.alarm);
        F4ASSIGN(f[4], a.contact1);
        F4ASSIGN(f[5], a.contact2);
        F4ASSIGN(f[6], a.atime);
        check(D4APPEND(d) == 0, "append an appointment");
    });
    D4INIT_UNDO(&c4);
}

long sqlite_count(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sched", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

void make_sqlite_table() {
    sqlite3* db = open_sqlite(sqlite_path());
    bool ready = sqlite_count(db) == appointment_count();
    sqlite3_close(db);
    if (ready) return;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(sqlite_path() + suffix);
    db = open_sqlite(sqlite_path());
    check(sqlite3_exec(db,
                       "CREATE TABLE sched(date TEXT, time TEXT, descr TEXT, alarm TEXT, contact1 TEXT, "
                       "contact2 TEXT, atime TEXT); CREATE INDEX sched_dttm ON sched(date, time)",
                       nullptr, nullptr, nullptr) == SQLITE_OK,
          "sqlite create");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO sched VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr) ==
              SQLITE_OK,
          "sqlite prepare insert");
    for_each_appointment([&](const Appointment& a) {
        const char* values[] = {a.date, a.time, a.descr, a.alarm, a.contact1, a.contact2, a.atime};
        for (int k = 0; k < 7; ++k) sqlite3_bind_text(insert, k + 1, values[k], -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
        sqlite3_reset(insert);
    });
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The open files, each side ready to fill a day.
struct XbaseSide {
    CODE4 c4;
    DATA4* d = nullptr;
    FIELD4 *alarm = nullptr, *atime = nullptr, *descr = nullptr;
    XbaseSide() {
        D4INIT(&c4);
        d = D4OPEN(&c4, dbf_path().c_str());
        check(d && D4TAG(d, "DTTM"), "open the appointment table");
        D4TAG_SELECT(d, D4TAG(d, "DTTM"));
        alarm = D4FIELD(d, "ALARM");
        atime = D4FIELD(d, "ATIME");
        descr = D4FIELD(d, "DESCR");
    }
    ~XbaseSide() { D4INIT_UNDO(&c4); }
    void fill(const char* day, DayList& list) { fill_day_xbase(d, alarm, atime, descr, day, list); }
};

struct SqliteSide {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    SqliteSide() {
        db = open_sqlite(sqlite_path());
        check(sqlite3_prepare_v2(db, "SELECT time, alarm, atime, descr FROM sched WHERE date=? ORDER BY time",
                                 -1, &select, nullptr) == SQLITE_OK,
              "sqlite prepare select");
    }
    ~SqliteSide() {
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    void fill(const char* day, DayList& list) { fill_day_sqlite(select, day, list); }
};

// Makes both files, and checks that both sides fill a spread of days alike and that those days hold
// appointments (so that neither side is timed on an empty table).
void prepare() {
    static bool done = false;
    if (done) return;
    make_xbase_table();
    make_sqlite_table();
    XbaseSide ours;
    SqliteSide theirs;
    DayList a, b;
    long filled = 0;
    for (size_t i = 0; i < days().size(); i += 37) {
        ours.fill(days()[i].data(), a);
        theirs.fill(days()[i].data(), b);
        for (int k = 0; k < kSlots; ++k) {
            if (std::strcmp(a.lines[k], b.lines[k]) != 0) {
                std::fprintf(stderr, "bench: day %s slot %d: ours \"%s\", SQLite \"%s\"\n", days()[i].data(),
                             k, a.lines[k], b.lines[k]);
                check(false, "the same day list on both sides");
            }
            filled += a.lines[k][2 + kTimeLen] == ' ';
        }
    }
    check(filled > 0, "days with appointments");
    done = true;
}

void BM_DayFill_Xbase(benchmark::State& state) {
    prepare();
    XbaseSide ours;
    DayList list;
    size_t day = 0;
    for (auto _ : state) {
        ours.fill(days()[day].data(), list);
        benchmark::DoNotOptimize(list);
        day = (day + 1) % days().size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DayFill_Sqlite(benchmark::State& state) {
    prepare();
    SqliteSide theirs;
    DayList list;
    size_t day = 0;
    for (auto _ : state) {
        theirs.fill(days()[day].data(), list);
        benchmark::DoNotOptimize(list);
        day = (day + 1) % days().size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DayFill_Xbase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DayFill_Sqlite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv);
}

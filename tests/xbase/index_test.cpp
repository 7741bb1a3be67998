// Production indexes: tags kept right by every change, order, seeks, skips, positions, unique and
// descending tags, and indexes other programs wrote.
#include "temp_dir.h"
#include "xbase/index_check.h"
#include "xbase/table.h"
#include "xbase_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <random>

using pvtest::Engine;
using pvtest::field_text;

namespace {

const TAG4INFO kContactTags[] = {
    {"NTNUM", "NTNUM", ".NOT. DELETED()", 0, 0}, {"NAME", "A+B", ".NOT. DELETED()", 0, 0},
    {"FNAME", "B+A", ".NOT. DELETED()", 0, 0},   {"PHONE", "E", ".NOT. DELETED()", 0, 0},
    {"ZIP", "H", ".NOT. DELETED()", 0, 0},       {"MISC", "I+J", ".NOT. DELETED()", 0, 0},
    {"COMP", "C", ".NOT. DELETED()", 0, 0},      {"CITY", "F", ".NOT. DELETED()", 0, 0},
    {"STATE", "G", ".NOT. DELETED()", 0, 0},     {nullptr, nullptr, nullptr, 0, 0},
};

const TAG4INFO kSchedTags[] = {
    {"DTTM", "DTOC(DATE)+TIME", ".NOT. DELETED()", 0, 0},
    {"ATIME", "DTOC(DATE)+ATIME", ".NOT. DELETED()", 0, 0},
    {"CONTACT", "CONTACT1+CONTACT2", ".NOT. DELETED()", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

void add_contact(DATA4* d, const std::string& last, const std::string& first, long number,
                 const std::string& city = "") {
    D4APPEND_START(d, 0);
    D4BLANK(d);
    F4ASSIGN(D4FIELD(d, "A"), last.c_str());
    F4ASSIGN(D4FIELD(d, "B"), first.c_str());
    F4ASSIGN(D4FIELD(d, "F"), city.c_str());
    F4ASSIGN_LONG(D4FIELD(d, "NTNUM"), number);
    ASSERT_EQ(D4APPEND(d), 0);
    D4UNLOCK(d);
}

// The record numbers in the selected tag's order, walking forward.
std::vector<long> walk(DATA4* d) {
    std::vector<long> out;
    for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) out.push_back(D4RECNO(d));
    return out;
}

std::vector<long> walk_back(DATA4* d) {
    std::vector<long> out;
    for (int rc = D4BOTTOM(d); rc == 0; rc = D4SKIP(d, -1)) out.push_back(D4RECNO(d));
    std::reverse(out.begin(), out.end());
    return out;
}

// "N" and a number, written without string concatenation (which trips a false warning in GCC 12).
std::string named(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "N%ld", n);
    return buf;
}

std::string trimmed(DATA4* d, const char* field) {
    std::string s = field_text(d, field);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class Index : public ::testing::Test {
  protected:
    DATA4* contacts() {
        DATA4* d = D4CREATE(&e.c4, (dir / "PHN").c_str(), pvtest::kContactFields, kContactTags);
        EXPECT_NE(d, nullptr);
        return d;
    }
    pvtest::TempDir dir;
    Engine e;
};

} // namespace

TEST_F(Index, CreateBuildsEveryTagAndOpenFindsThemAgain) {
    DATA4* d = contacts();
    add_contact(d, "SMITH", "JOHN", 3);
    add_contact(d, "ADAMS", "ZOE", 4);
    D4CLOSE(d);
    EXPECT_TRUE(std::filesystem::exists(dir / "PHN.MDX"));
    EXPECT_EQ(pvtest::read_file(dir / "PHN.DBF")[28], '\x01'); // the table says it has a production index

    d = D4OPEN(&e.c4, (dir / "phn").c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    for (TAG4* t = D4TAG_NEXT(d, nullptr); t; t = D4TAG_NEXT(d, t)) names.push_back(T4ALIAS(t));
    EXPECT_EQ(names, (std::vector<std::string>{"NTNUM", "NAME", "FNAME", "PHONE", "ZIP", "MISC", "COMP",
                                               "CITY", "STATE"}));
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 1}));
    D4TAG_SELECT(d, D4TAG(d, "FNAME"));
    EXPECT_EQ(walk(d), (std::vector<long>{1, 2}));
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
}

TEST_F(Index, AnUnknownTagIsNullAndReportedUnlessSwitchedOff) {
    DATA4* d = contacts();
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(D4TAG(d, "NOPE"), nullptr);
    EXPECT_EQ(e.c4.error_code, e4tagName);
    EXPECT_EQ(e.reports.size(), 1u);
    e.c4.tag_name_error = 0;
    EXPECT_EQ(D4TAG(d, "NOPE"), nullptr);
    EXPECT_EQ(e.reports.size(), 1u);
    EXPECT_STREQ(T4ALIAS(D4TAG_SELECTED(d)), "NAME"); // the order in force stays
}

TEST_F(Index, DeletedRecordsLeaveEveryFilteredTagAndComeBackWhenRecalled) {
    DATA4* d = contacts();
    add_contact(d, "FIRST", "RECORD", 0);
    add_contact(d, "BAKER", "AL", 3);
    add_contact(d, "CLARK", "BO", 4);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 3, 1}));
    D4GO(d, 3);
    D4DELETE(d);
    EXPECT_EQ(D4SKIP(d, 1), 0); // leaving the record writes it
    EXPECT_EQ(D4RECNO(d), 1);
    EXPECT_EQ(walk(d), (std::vector<long>{2, 1}));
    EXPECT_EQ(walk_back(d), (std::vector<long>{2, 1}));
    EXPECT_EQ(D4SEEK(d, "CLARK"), r4after);
    EXPECT_EQ(D4RECNO(d), 1);
    for (const char* tag : {"NTNUM", "FNAME", "CITY", "STATE"}) {
        D4TAG_SELECT(d, D4TAG(d, tag));
        EXPECT_EQ(walk(d).size(), 2u) << tag;
    }
    D4GO(d, 3);
    D4RECALL(d);
    D4FLUSH(d);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 3, 1}));
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
}

TEST_F(Index, EditsMoveTheRecordInEveryTag) {
    DATA4* d = contacts();
    add_contact(d, "ADAMS", "X", 1, "ZURICH");
    add_contact(d, "BROWN", "Y", 2, "AARAU");
    add_contact(d, "COOK", "Z", 3, "MUNICH");
    D4GO(d, 1);
    F4ASSIGN(D4FIELD(d, "A"), "YOUNG");
    F4ASSIGN(D4FIELD(d, "F"), "BERN");
    D4FLUSH(d);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 3, 1}));
    D4TAG_SELECT(d, D4TAG(d, "CITY"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 1, 3}));
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
}

TEST_F(Index, SeeksFindPrefixesNextHigherKeysAndTheEnd) {
    DATA4* d = contacts();
    add_contact(d, "FIRST", "RECORD", 0);
    add_contact(d, "SMITH", "JOHN", 3);
    add_contact(d, "SMITH", "ANNA", 4);
    add_contact(d, "SMYTHE", "ZED", 5);
    add_contact(d, "JONES", "BOB", 6);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    struct Case {
        std::string key;
        int rc;
        long recno;
    } cases[] = {
        {"SMITH", 0, 3}, // a prefix finds the first key that begins with it
        {"SM", 0, 3},           {std::string("SMITH") + std::string(20, ' ') + "JOHN", 0, 2},
        {"SMITHA", r4after, 4},                    // positioned on the next higher key
        {"A", r4after, 1},      {"SMZ", r4eof, 0}, // nothing higher: the end of file
        {"ZZZ", r4eof, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D4SEEK(d, c.key.c_str()), c.rc) << c.key;
        if (c.rc == r4eof) {
            EXPECT_TRUE(D4EOF(d)) << c.key;
        } else {
            EXPECT_EQ(D4RECNO(d), c.recno) << c.key;
        }
    }
    // Skipping goes on from the record a seek found.
    D4SEEK(d, "SMITH");
    EXPECT_EQ(D4SKIP(d, 1), 0);
    EXPECT_EQ(trimmed(d, "B"), "JOHN");
    EXPECT_EQ(D4SKIP(d, 2), r4eof);
    EXPECT_TRUE(D4EOF(d));
    EXPECT_EQ(D4SKIP(d, -1), 0); // from the end of file back onto the last record of the order
    EXPECT_EQ(trimmed(d, "A"), "SMYTHE");

    D4TAG_SELECT(d, D4TAG(d, "NTNUM")); // numeric keys seek by value
    EXPECT_EQ(D4SEEK(d, "4"), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4SEEK(d, "4.5"), r4after);
    EXPECT_EQ(D4RECNO(d), 4);
    EXPECT_EQ(D4SEEK_DOUBLE(d, -1), r4after);
    EXPECT_EQ(D4RECNO(d), 1);
    EXPECT_EQ(D4SEEK(d, "7"), r4eof);
}

// Each seek starts from wherever the one before left the cursor: seeks in random order on tags whose
// keys run over several leaves each, ascending and descending, by whole keys, prefixes, keys between
// and past the stored ones, with records added now and then.
TEST_F(Index, SeeksInAnyOrderFindTheFirstEntryAtOrAfterTheKey) {
    const FIELD4INFO fields[] = {{"K", 'C', 2, 0}, {nullptr, 0, 0, 0}};
    const TAG4INFO tags[] = {
        {"UP", "K", nullptr, 0, 0}, {"DOWN", "K", nullptr, 0, 1}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = D4CREATE(&e.c4, (dir / "K").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    std::mt19937 rng(11);
    const std::string stored = "ACEGI", sought = "ABCDEFGHIJ";
    std::vector<std::string> keys; // of records 1, 2, ...
    auto add = [&] {
        std::string k{stored[rng() % stored.size()], stored[rng() % stored.size()]};
        D4APPEND_START(d, 0);
        D4BLANK(d);
        F4ASSIGN(D4FIELD(d, "K"), k.c_str());
        ASSERT_EQ(D4APPEND(d), 0);
        D4UNLOCK(d);
        keys.push_back(k);
    };
    for (int i = 0; i < 6000; ++i) add(); // 240 records a key: more than a leaf holds
    for (bool down : {false, true}) {
        D4TAG_SELECT(d, D4TAG(d, down ? "DOWN" : "UP"));
        std::vector<long> order; // the records in the tag's order: by key, then by record number
        for (int i = 0; i < 3000; ++i) {
            if (i % 1000 == 999) add();
            if (order.size() != keys.size()) {
                order.resize(keys.size());
                std::iota(order.begin(), order.end(), 1L);
                std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
                    return down ? keys[a - 1] > keys[b - 1] : keys[a - 1] < keys[b - 1];
                });
            }
            std::string key(1 + rng() % 2, ' ');
            for (char& c : key) c = sought[rng() % sought.size()];
            auto found = std::partition_point(order.begin(), order.end(), [&](long r) {
                std::string k = keys[r - 1].substr(0, key.size());
                return down ? k > key : k < key; // before the key in the tag's order
            });
            char where[64];
            std::snprintf(where, sizeof where, "%s %s, seek %d", key.c_str(), down ? "down" : "up", i);
            if (found == order.end()) {
                ASSERT_EQ(D4SEEK(d, key.c_str()), r4eof) << where;
                continue;
            }
            ASSERT_EQ(D4SEEK(d, key.c_str()), keys[*found - 1].compare(0, key.size(), key) == 0 ? 0 : r4after)
                << where;
            ASSERT_EQ(D4RECNO(d), *found) << where;
        }
    }
}

TEST_F(Index, SkipsStopAtBothEndsAsDbaseDoes) {
    DATA4* d = contacts();
    for (int i = 0; i < 5; ++i) add_contact(d, std::string(1, static_cast<char>('E' - i)), "", i);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    EXPECT_EQ(D4TOP(d), 0);
    EXPECT_EQ(D4RECNO(d), 5);
    EXPECT_EQ(D4SKIP(d, -1), r4bof);
    EXPECT_TRUE(D4BOF(d));
    EXPECT_EQ(D4RECNO(d), 5);
    EXPECT_EQ(D4SKIP(d, 3), 0);
    EXPECT_EQ(D4RECNO(d), 2);
    EXPECT_EQ(D4SKIP(d, -10), r4bof);
    EXPECT_EQ(D4RECNO(d), 5);
    EXPECT_EQ(D4BOTTOM(d), 0);
    EXPECT_EQ(D4RECNO(d), 1);
    EXPECT_EQ(D4SKIP(d, 1), r4eof);
    EXPECT_EQ(D4SKIP(d, 1), r4eof);
    EXPECT_EQ(D4RECNO(d), 6);

    DATA4* empty = D4CREATE(&e.c4, (dir / "EMPTY").c_str(), pvtest::kContactFields, kContactTags);
    D4TAG_SELECT(empty, D4TAG(empty, "NAME"));
    EXPECT_EQ(D4TOP(empty), r4eof);
    EXPECT_TRUE(D4EOF(empty) && D4BOF(empty));
    EXPECT_EQ(D4SEEK(empty, "A"), r4eof);
}

TEST_F(Index, PositionsAreFractionsOfTheTag) {
    DATA4* d = contacts();
    for (int i = 0; i < 2000; ++i) add_contact(d, named(10000 + i), "", i);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    double p = -1;
    D4TOP(d);
    ASSERT_EQ(D4POSITION2(d, &p), 0);
    EXPECT_DOUBLE_EQ(p, 0.0);
    D4SEEK(d, "N11000");
    D4POSITION2(d, &p); // read off the tree's shape, not counted: near, not exact
    EXPECT_NEAR(p, 0.5, 0.05);
    ASSERT_EQ(D4POSITION_SET(d, 0.25), 0);
    EXPECT_NEAR(std::stod(trimmed(d, "A").substr(1)), 10500, 100);
    ASSERT_EQ(D4POSITION_SET(d, 1.0), 0);
    EXPECT_EQ(trimmed(d, "A"), "N11999");
}

TEST_F(Index, UniqueAndDescendingTags) {
    const FIELD4INFO fields[] = {{"K", 'C', 5, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {nullptr, 0, 0, 0}};
    const TAG4INFO tags[] = {{"U", "K", nullptr, 1, 0},
                             {"DN", "N", nullptr, 0, 1},
                             {"DD", "D", nullptr, 0, 0},
                             {"UP", "UPPER(K)", "N > 0", 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = D4CREATE(&e.c4, (dir / "T").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    struct Row {
        const char* k;
        const char* n;
        const char* d;
    } rows[] = {{"b", "1.5", "19940315"}, {"a", "-2", ""}, {"b", "30", "20000229"}, {"c", "0", "18991231"}};
    for (const Row& r : rows) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        F4ASSIGN(D4FIELD(d, "K"), r.k);
        F4ASSIGN(D4FIELD(d, "N"), r.n);
        F4ASSIGN(D4FIELD(d, "D"), r.d);
        D4APPEND(d);
    }
    D4UNLOCK(d);
    D4TAG_SELECT(d, D4TAG(d, "U"));
    EXPECT_EQ(walk(d), (std::vector<long>{2, 1, 4})); // the second "b" has no entry
    D4TAG_SELECT(d, D4TAG(d, "DN"));
    EXPECT_EQ(walk(d), (std::vector<long>{3, 1, 4, 2}));
    D4TAG_SELECT(d, D4TAG(d, "DD"));
    EXPECT_EQ(walk(d), (std::vector<long>{4, 1, 3, 2})); // a blank date sorts last
    EXPECT_EQ(D4SEEK(d, "20000229"), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    D4TAG_SELECT(d, D4TAG(d, "UP"));
    EXPECT_EQ(walk(d), (std::vector<long>{1, 3}));
    EXPECT_EQ(D4SEEK(d, "B"), 0);
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
}

TEST_F(Index, TheAppointmentLayoutOrdersByDateTextThenTime) {
    DATA4* s = D4CREATE(&e.c4, (dir / "sched").c_str(), pvtest::kSchedFields, kSchedTags);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "sched.mdx"));
    struct Appt {
        const char* date;
        const char* time;
    } appts[] = {{"19940315", "14:30"}, {"19940315", "09:00"}, {"19931231", "10:00"}, {"19940316", "01:00"}};
    for (const Appt& a : appts) {
        D4APPEND_START(s, 0);
        D4BLANK(s);
        F4ASSIGN(D4FIELD(s, "DATE"), a.date);
        F4ASSIGN(D4FIELD(s, "TIME"), a.time);
        D4APPEND(s);
    }
    D4UNLOCK(s);
    D4TAG_SELECT(s, D4TAG(s, "DTTM"));
    EXPECT_EQ(walk(s), (std::vector<long>{2, 1, 4, 3})); // MM/DD/YY text: 12/31/93 sorts after 03/16/94
    char key[32];
    DATE4FORMAT("19940315", key, "MM/DD/YY");
    EXPECT_EQ(D4SEEK(s, (std::string(key) + "14:30").c_str()), 0);
    EXPECT_EQ(D4RECNO(s), 1);
    EXPECT_EQ(D4SEEK(s, (std::string(key) + "14:45").c_str()), r4after);
}

TEST_F(Index, ARandomStreamOfChangesKeepsEveryTagRight) {
    DATA4* d = contacts();
    std::mt19937 rng(7);
    auto word = [&](int len) {
        std::string s;
        for (int i = 0; i < len; ++i) s += static_cast<char>('A' + rng() % 6);
        return s;
    };
    long next_number = 1;
    for (int step = 0; step < 10000; ++step) {
        long count = D4RECCOUNT(d);
        switch (count < 10 ? 0 : rng() % 4) {
        case 0: add_contact(d, word(1 + rng() % 3), word(2), next_number++, word(2)); break;
        case 1:
            D4GO(d, 1 + static_cast<long>(rng() % count));
            F4ASSIGN(D4FIELD(d, "A"), word(1 + rng() % 3).c_str());
            F4ASSIGN(D4FIELD(d, "F"), word(2).c_str());
            ASSERT_EQ(D4FLUSH(d), 0);
            break;
        case 2:
            D4GO(d, 1 + static_cast<long>(rng() % count));
            D4DELETE(d);
            ASSERT_EQ(D4FLUSH(d), 0);
            break;
        case 3:
            D4GO(d, 1 + static_cast<long>(rng() % count));
            D4RECALL(d);
            ASSERT_EQ(D4FLUSH(d), 0);
            break;
        }
    }
    xbase::IndexCheck check = xbase::check_index(*d);
    EXPECT_TRUE(check.faults.empty())
        << check.faults.size() << " faults, the first: " << check.faults.front();
    EXPECT_EQ(check.lost_blocks, 0u); // a leaf emptied by the changes went on the free list
    ASSERT_EQ(D4PACK(d), 0);
    D4UNLOCK(d);
    check = xbase::check_index(*d);
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    EXPECT_EQ(check.lost_blocks, 0u);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    std::vector<long> order = walk(d);
    EXPECT_EQ(static_cast<long>(order.size()), D4RECCOUNT(d));
    D4CLOSE(d);
    // The administrator's tool agrees, from another process.
    std::string command = std::string(PV_PVDB) + " check " + (dir / "PHN") + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(Index, ADamagedIndexFailsToOpenWithAnIndexError) {
    DATA4* d = contacts();
    add_contact(d, "SMITH", "JOHN", 3);
    D4CLOSE(d);
    std::string mdx = pvtest::read_file(dir / "PHN.MDX");
    struct Case {
        const char* what;
        size_t offset;
        char byte;
    } cases[] = {{"version", 0, 9},           {"block size", 20, 7},         {"tag count", 28, 60},
                 {"key type", 2048 + 9, 'X'}, {"root page", 2048 + 1, 0x70}, {"left half-changed", 47, 1}};
    for (const Case& c : cases) {
        std::string bad = mdx;
        bad[c.offset] = c.byte;
        pvtest::write_file(dir / "PHN.MDX", bad);
        e.c4.open_error = 0;
        e.c4.error_code = 0;
        EXPECT_EQ(D4OPEN(&e.c4, (dir / "PHN").c_str()), nullptr) << c.what;
        EXPECT_LE(e.c4.error_code, -300) << c.what;
        EXPECT_GE(e.c4.error_code, -340) << c.what;
    }
    // The table still opens without its index; a missing index is an open error, not an index error.
    e.c4.auto_open = 0;
    EXPECT_NE(D4OPEN(&e.c4, (dir / "PHN").c_str()), nullptr);
    e.c4.auto_open = 1;
    std::filesystem::remove(dir / "PHN.MDX");
    e.c4.error_code = 0;
    EXPECT_EQ(D4OPEN(&e.c4, (dir / "PHN").c_str()), nullptr);
    EXPECT_EQ(e.c4.error_code, e4open);
}

TEST_F(Index, I4CreateBuildsTheIndexOfAnOpenTable) {
    DATA4* d = D4CREATE(&e.c4, (dir / "PHN").c_str(), pvtest::kContactFields, nullptr);
    for (int i = 0; i < 500; ++i) add_contact(d, named(2000 - i), "", i);
    ASSERT_NE(I4CREATE(d, nullptr, kContactTags), nullptr);
    D4TAG_SELECT(d, D4TAG(d, "NAME"));
    std::vector<long> order = walk(d);
    ASSERT_EQ(order.size(), 500u);
    EXPECT_EQ(order.front(), 500);
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
    EXPECT_EQ(D4REINDEX(d), 0);
    D4UNLOCK(d);
    EXPECT_EQ(walk(d), order);
}

TEST(IndexFixtures, OtherProgramsIndexesOpenInTheirOrder) {
    pvtest::TempDir dir;
    std::string src = PV_FIXTURES "/xbase/";
    for (const char* f : {"dbase-dos-test/TEST.DBF", "dbase-dos-test/TEST.MDX", "tdbf-bde-demo/TDBF_DEMO.DBF",
                          "tdbf-bde-demo/TDBF_DEMO.dbt", "tdbf-bde-demo/tdbf_demo.mdx"})
        std::filesystem::copy(src + f, dir.path());
    Engine e;
    DATA4* d = D4OPEN(&e.c4, (dir / "TEST").c_str());
    ASSERT_NE(d, nullptr) << (e.reports.empty() ? "" : e.reports.back());
    D4TAG_SELECT(d, D4TAG(d, "TEST1"));
    EXPECT_EQ(walk(d), (std::vector<long>{3, 1, 2}));
    D4TAG_SELECT(d, D4TAG(d, "TEST2"));
    EXPECT_EQ(walk(d), (std::vector<long>{1, 3, 2}));
    EXPECT_EQ(D4SEEK(d, "15"), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());

    DATA4* demo = D4OPEN(&e.c4, (dir / "TDBF_DEMO").c_str());
    ASSERT_NE(demo, nullptr) << (e.reports.empty() ? "" : e.reports.back());
    D4TAG_SELECT(demo, D4TAG(demo, "ID"));
    std::vector<std::string> ids;
    for (int rc = D4TOP(demo); rc == 0; rc = D4SKIP(demo, 1)) ids.push_back(field_text(demo, "ID"));
    ASSERT_EQ(ids.size(), 17u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

namespace {

uint32_t get_le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void put_le32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

} // namespace

TEST(IndexFixtures, RebuildingAnotherWritersLayoutAccountsForEveryBlock) {
    // dBASE wrote TEST.MDX as header, root, header, root (pages 4, 6, 8, 10). Then the same file with the
    // second header moved far down, leaving blocks that belong to nothing between the two.
    pvtest::TempDir dir;
    const std::string original = pvtest::read_file(PV_FIXTURES "/xbase/dbase-dos-test/TEST.MDX");
    std::string spread = original + std::string(10 * 512, '\0');
    std::memcpy(&spread[20 * 512], &original[8 * 512], 1024);
    std::memset(&spread[8 * 512], 0, 1024);
    put_le32(spread, 544 + 32, 20); // the second tag's header page
    put_le32(spread, 32, 22);       // pages in the file
    struct Case {
        const char* what;
        const std::string& mdx;
        uint32_t lost_before;
        uint32_t pages_after;
        bool free_after;
    } cases[] = {{"as dBASE wrote it", original, 0, 12, false}, {"header moved", spread, 5, 22, true}};
    for (const Case& c : cases) {
        pvtest::write_file(dir / "TEST.DBF", pvtest::read_file(PV_FIXTURES "/xbase/dbase-dos-test/TEST.DBF"));
        pvtest::write_file(dir / "TEST.MDX", c.mdx);
        Engine e;
        DATA4* d = D4OPEN(&e.c4, (dir / "TEST").c_str());
        ASSERT_NE(d, nullptr) << c.what;
        xbase::IndexCheck before = xbase::check_index(*d);
        EXPECT_TRUE(before.faults.empty()) << c.what << ": " << before.faults.front();
        EXPECT_EQ(before.lost_blocks, c.lost_before) << c.what;
        ASSERT_EQ(D4REINDEX(d), 0) << c.what;
        D4UNLOCK(d);
        xbase::IndexCheck after = xbase::check_index(*d);
        EXPECT_TRUE(after.faults.empty()) << c.what << ": " << after.faults.front();
        EXPECT_EQ(after.lost_blocks, 0u) << c.what;
        EXPECT_EQ(d->index()->pages(), c.pages_after) << c.what; // the old roots were used again
        EXPECT_EQ(d->index()->free_head() != 0, c.free_after) << c.what;
        D4TAG_SELECT(d, D4TAG(d, "TEST2"));
        EXPECT_EQ(walk(d), (std::vector<long>{1, 3, 2})) << c.what;
        // Blocks on the free list are handed out before the file grows.
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(D4APPEND_BLANK(d), 0);
            F4ASSIGN(D4FIELD(d, "TEST1"), named(i).c_str());
            F4ASSIGN_LONG(D4FIELD(d, "TEST2"), i);
        }
        D4UNLOCK(d);
        after = xbase::check_index(*d);
        EXPECT_TRUE(after.faults.empty()) << c.what << ": " << after.faults.front();
        EXPECT_EQ(after.lost_blocks, 0u) << c.what;
        EXPECT_TRUE(d->index()->free_head() == 0 || d->index()->pages() == c.pages_after) << c.what;
    }
}

TEST_F(Index, AUniqueTagIsCheckedForRepeatedKeysNotForEveryRecord) {
    const FIELD4INFO fields[] = {{"A", 'C', 5, 0}, {nullptr, 0, 0, 0}};
    const TAG4INFO tags[] = {{"ONCE", "A", ".NOT. DELETED()", 1, 0},
                             {"ALL", "A", nullptr, 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = D4CREATE(&e.c4, (dir / "U").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    for (const char* a : {"x", "y", "x"}) {
        ASSERT_EQ(D4APPEND_BLANK(d), 0);
        F4ASSIGN(D4FIELD(d, "A"), a);
    }
    ASSERT_EQ(D4GO(d, 1), 0);
    D4DELETE(d); // record 1 leaves ONCE; record 3 does not take its key until the tag is rebuilt
    D4UNLOCK(d);
    xbase::IndexCheck check = xbase::check_index(*d);
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    D4CLOSE(d);

    // Another writer's unique tag that holds a key twice: ALL marked unique.
    std::string mdx = pvtest::read_file(dir / "U.MDX");
    const size_t header = get_le32(mdx, 544 + 32) * 512;
    mdx[header + 8] = static_cast<char>(mdx[header + 8] | 0x40);
    pvtest::write_file(dir / "U.MDX", mdx);
    d = D4OPEN(&e.c4, (dir / "U").c_str());
    ASSERT_NE(d, nullptr);
    check = xbase::check_index(*d);
    ASSERT_EQ(check.faults.size(), 1u);
    EXPECT_EQ(check.faults[0],
              "tag ALL: record 3 repeats the key of record 1: a repeated key in a unique tag");
    ASSERT_EQ(D4REINDEX(d), 0);
    D4UNLOCK(d);
    EXPECT_TRUE(xbase::check_index(*d).faults.empty());
}

TEST_F(Index, BlocksInNoTagAreSpaceAndARebuildTakesThemBack) {
    DATA4* d = contacts();
    add_contact(d, "SMITH", "JOHN", 3);
    D4CLOSE(d);
    std::string mdx = pvtest::read_file(dir / "PHN.MDX");
    const uint32_t pages = get_le32(mdx, 32);
    put_le32(mdx, 32, pages + 4); // two blocks at the end that nobody uses
    mdx += std::string(4 * 512, '\0');
    pvtest::write_file(dir / "PHN.MDX", mdx);
    d = D4OPEN(&e.c4, (dir / "PHN").c_str());
    ASSERT_NE(d, nullptr);
    xbase::IndexCheck check = xbase::check_index(*d);
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    EXPECT_EQ(check.lost_blocks, 2u);
    ASSERT_EQ(D4REINDEX(d), 0);
    D4UNLOCK(d);
    check = xbase::check_index(*d);
    EXPECT_EQ(check.lost_blocks, 0u);
    EXPECT_EQ(d->index()->pages(), pages);
    EXPECT_EQ(std::filesystem::file_size(dir / "PHN.MDX"), pages * 512u);
}

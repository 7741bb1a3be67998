// Tables: create, open, fields, append, move, delete, pack, zap, flush, and the bytes on disk.
#include "temp_dir.h"
#include "xbase_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using pvtest::Engine;
using pvtest::field_text;

namespace {

class Table : public ::testing::Test {
  protected:
    std::string path(const char* name) const { return dir.path().string() + "\\" + name; }

    // A table with three contacts, numbers 10, 20, 30.
    DATA4* three_contacts(const char* name = "PHN") {
        DATA4* d = D4CREATE(&e.c4, path(name).c_str(), pvtest::kContactFields, nullptr);
        EXPECT_NE(d, nullptr);
        for (int n : {10, 20, 30}) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            F4ASSIGN(D4FIELD(d, "A"), ("LAST" + std::to_string(n)).c_str());
            F4ASSIGN_INT(D4FIELD(d, "NTNUM"), n);
            EXPECT_EQ(D4APPEND(d), 0);
        }
        D4UNLOCK(d);
        return d;
    }

    std::vector<long> numbers_in_record_order(DATA4* d) {
        std::vector<long> out;
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) out.push_back(F4LONG(D4FIELD(d, "NTNUM")));
        return out;
    }

    pvtest::TempDir dir;
    Engine e;
};

} // namespace

TEST_F(Table, CreateWritesADbaseIvHeader) {
    DATA4* d = D4CREATE(&e.c4, path("PHN").c_str(), pvtest::kContactFields, nullptr);
    ASSERT_NE(d, nullptr);
    D4CLOSE(d);
    std::string bytes = pvtest::read_file(dir / "PHN.DBF");
    const size_t header = 32 * 17 + 1;
    ASSERT_EQ(bytes.size(), header + 1); // header, then the end-of-file mark
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8, header);
    EXPECT_EQ(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8, 14 * 25 + 7 + 1 + 1);
    EXPECT_EQ(bytes[header - 1], '\x0D');
    EXPECT_EQ(bytes[header], '\x1A');
    EXPECT_EQ(bytes.substr(32 + 14 * 32, 6), std::string("NTNUM\0", 6));
    EXPECT_EQ(bytes[32 + 14 * 32 + 11], 'N');
    EXPECT_EQ(bytes[32 + 14 * 32 + 16], 7);
}

TEST_F(Table, OpenFindsTheFileWhateverTheSpellingAndAddsTheExtension) {
    D4CLOSE(three_contacts("PHN"));
    D4CLOSE(D4CREATE(&e.c4, path("sched").c_str(), pvtest::kSchedFields, nullptr));
    EXPECT_TRUE(std::filesystem::exists(dir / "PHN.DBF"));
    EXPECT_TRUE(std::filesystem::exists(dir / "sched.dbf")); // a lower-case name gets a lower-case extension
    for (const char* name : {"phn", "PHN.DBF", "Phn.dbf"}) {
        DATA4* d = D4OPEN(&e.c4, path(name).c_str());
        ASSERT_NE(d, nullptr) << name;
        EXPECT_STREQ(D4ALIAS(d), "PHN");
        EXPECT_EQ(D4RECCOUNT(d), 3);
        D4CLOSE(d);
    }
    DATA4* s = D4OPEN(&e.c4, path("SCHED").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(D4NUM_FIELDS(s), 7);
}

TEST_F(Table, FieldsAreBlankPaddedAndCutToTheirWidth) {
    DATA4* d = three_contacts();
    ASSERT_EQ(D4GO(d, 2), 0);
    EXPECT_EQ(field_text(d, "A"), "LAST20" + std::string(19, ' '));
    EXPECT_EQ(field_text(d, "NTNUM"), "     20");                // numbers right-aligned
    F4ASSIGN(D4FIELD(d, "B"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"); // 30 characters into 25
    EXPECT_EQ(field_text(d, "B"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(std::strlen(F4STR(D4FIELD(d, "B"))), 25u);
    EXPECT_EQ(F4INT(D4FIELD(d, "NTNUM")), 20);
    EXPECT_EQ(D4FIELD(d, "ntnum"), D4FIELD(d, "NTNUM"));
    EXPECT_EQ(D4FIELD_J(d, 15), D4FIELD(d, "NTNUM"));
    EXPECT_STREQ(F4NAME(D4FIELD_J(d, 1)), "A");
    EXPECT_EQ(D4FIELD_J(d, 17), nullptr);

    e.c4.field_name_error = 0;
    EXPECT_EQ(D4FIELD(d, "NOPE"), nullptr);
    EXPECT_EQ(e.c4.error_code, e4fieldName);
    EXPECT_TRUE(e.reports.empty());
}

TEST_F(Table, ValuesOfEveryTypeRoundTrip) {
    const FIELD4INFO fields[] = {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"WHEN", 'D', 8, 0},
                                 {"DONE", 'L', 1, 0},  {"F", 'F', 10, 3},     {nullptr, 0, 0, 0}};
    DATA4* d = D4CREATE(&e.c4, path("T").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* field;
        const char* assigned;
        const char* stored;
    } cases[] = {
        {"AMOUNT", "12.345", "   12.35"},
        {"AMOUNT", "-0.5", "   -0.50"},
        {"AMOUNT", "", "        "},
        {"AMOUNT", "123456", "********"},
        {"AMOUNT", "  7", "    7.00"},
        {"AMOUNT", "abc", "    0.00"},
        {"WHEN", "19940315", "19940315"},
        {"DONE", "t", "T"},
        {"DONE", "N", "F"},
        {"DONE", "", " "},
        {"F", "3.14159", "     3.142"},
        {"NAME", "x", "x         "},
    };
    for (const Case& c : cases) {
        F4ASSIGN(D4FIELD(d, c.field), c.assigned);
        EXPECT_EQ(field_text(d, c.field), c.stored) << c.field << " = \"" << c.assigned << "\"";
    }
    F4ASSIGN_DOUBLE(D4FIELD(d, "AMOUNT"), -1234.567);
    EXPECT_EQ(field_text(d, "AMOUNT"), "-1234.57");
    EXPECT_DOUBLE_EQ(F4DOUBLE(D4FIELD(d, "AMOUNT")), -1234.57);
    F4ASSIGN(D4FIELD(d, "DONE"), "Y");
    EXPECT_TRUE(F4TRUE(D4FIELD(d, "DONE")));
}

TEST_F(Table, AppendMakesTheNewRecordCurrentAndDurable) {
    DATA4* d = three_contacts();
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4APPEND_BLANK(d), 0);
    EXPECT_EQ(D4RECNO(d), 4);
    EXPECT_EQ(field_text(d, "NTNUM"), "       ");

    // D4APPEND_START keeps the current contents until D4BLANK clears them.
    D4GO(d, 2);
    D4APPEND_START(d, 0);
    EXPECT_EQ(field_text(d, "NTNUM"), "     20");
    D4BLANK(d);
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 42);
    ASSERT_EQ(D4APPEND(d), 0);
    EXPECT_EQ(D4RECNO(d), 5);
    EXPECT_EQ(F4LONG(D4FIELD(d, "NTNUM")), 42);

    Engine other; // another context sees it without this one closing
    DATA4* o = D4OPEN(&other.c4, path("PHN").c_str());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(D4RECCOUNT(o), 5);
    EXPECT_EQ(numbers_in_record_order(o), (std::vector<long>{10, 20, 30, 0, 42}));
    std::string bytes = pvtest::read_file(dir / "PHN.DBF");
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes.size(), 32u * 17 + 1 + 5 * 359 + 1);
}

TEST_F(Table, MovingReportsBothEnds) {
    DATA4* d = three_contacts();
    EXPECT_EQ(D4TOP(d), 0);
    EXPECT_EQ(D4RECNO(d), 1);
    EXPECT_EQ(D4SKIP(d, -1), r4bof);
    EXPECT_TRUE(D4BOF(d));
    EXPECT_EQ(D4RECNO(d), 1);
    EXPECT_EQ(D4SKIP(d, 2), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4SKIP(d, 1), r4eof);
    EXPECT_TRUE(D4EOF(d));
    EXPECT_EQ(D4RECNO(d), 4);
    EXPECT_EQ(field_text(d, "A"), std::string(25, ' ')); // nothing at the end of file
    EXPECT_EQ(D4SKIP(d, 1), r4eof);
    EXPECT_EQ(D4SKIP(d, -1), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4BOTTOM(d), 0);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4GO(d, 0), r4entry);
    EXPECT_EQ(D4GO(d, 4), r4entry);
    EXPECT_EQ(D4RECNO(d), 3);
    EXPECT_EQ(D4GO(d, 1), 0);
    EXPECT_EQ(F4LONG(D4FIELD(d, "NTNUM")), 10);

    DATA4* empty = D4CREATE(&e.c4, path("EMPTY").c_str(), pvtest::kSchedFields, nullptr);
    EXPECT_EQ(D4TOP(empty), r4eof);
    EXPECT_TRUE(D4EOF(empty) && D4BOF(empty));
    EXPECT_EQ(D4BOTTOM(empty), r4eof);
    EXPECT_EQ(D4SKIP(empty, 1), r4eof);
}

TEST_F(Table, ChangesAreWrittenWhenTheRecordIsLeftOrTheContextEnds) {
    DATA4* d = three_contacts();
    D4GO(d, 1);
    F4ASSIGN(D4FIELD(d, "B"), "MOVED");
    D4SKIP(d, 1); // implicit flush
    D4GO(d, 2);
    F4ASSIGN(D4FIELD(d, "B"), "FLUSHED");
    EXPECT_EQ(D4FLUSH(d), 0);
    D4GO(d, 3);
    F4ASSIGN(D4FIELD(d, "B"), "AT EXIT");
    D4INIT_UNDO(&e.c4); // closes the table, writing the change
    D4INIT(&e.c4);

    DATA4* r = D4OPEN(&e.c4, path("PHN").c_str());
    ASSERT_NE(r, nullptr);
    std::vector<std::string> seen;
    for (int rc = D4TOP(r); rc == 0; rc = D4SKIP(r, 1)) seen.push_back(field_text(r, "B").substr(0, 7));
    EXPECT_EQ(seen, (std::vector<std::string>{"MOVED  ", "FLUSHED", "AT EXIT"}));
}

TEST_F(Table, DeleteRecallAndPack) {
    DATA4* d = three_contacts();
    D4APPEND_BLANK(d);
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 40);
    D4UNLOCK(d);
    D4GO(d, 2);
    EXPECT_EQ(D4DELETE(d), 0);
    EXPECT_TRUE(D4DELETED(d));
    D4GO(d, 4);
    D4DELETE(d);
    D4GO(d, 1);
    D4DELETE(d);
    D4RECALL(d);
    D4FLUSH(d);

    Engine other;
    DATA4* o = D4OPEN(&other.c4, path("PHN").c_str());
    D4GO(o, 2);
    EXPECT_TRUE(D4DELETED(o));
    D4GO(o, 1);
    EXPECT_FALSE(D4DELETED(o));
    D4CLOSE(o);

    EXPECT_EQ(D4PACK(d), 0);
    EXPECT_EQ(D4UNLOCK(d), 0);
    EXPECT_EQ(D4RECCOUNT(d), 2);
    EXPECT_EQ(numbers_in_record_order(d), (std::vector<long>{10, 30}));
    EXPECT_EQ(pvtest::read_file(dir / "PHN.DBF").size(), 32u * 17 + 1 + 2 * 359 + 1);
}

TEST_F(Table, ZapRemovesARangeOfRecords) {
    DATA4* d = three_contacts();
    for (int n : {40, 50}) {
        D4APPEND_BLANK(d);
        F4ASSIGN_INT(D4FIELD(d, "NTNUM"), n);
    }
    D4UNLOCK(d);
    EXPECT_EQ(D4ZAP(d, 2, 2), 0);
    EXPECT_EQ(numbers_in_record_order(d), (std::vector<long>{10, 40, 50}));
    EXPECT_EQ(D4ZAP(d, 1, D4RECCOUNT(d)), 0);
    EXPECT_EQ(D4RECCOUNT(d), 0);
    EXPECT_EQ(D4TOP(d), r4eof);
    D4UNLOCK(d);
}

TEST_F(Table, CreateRefusesBadLayoutsAndExistingFiles) {
    const FIELD4INFO bad_name[] = {{"1ST", 'C', 5, 0}, {nullptr, 0, 0, 0}};
    const FIELD4INFO too_wide[] = {{"X", 'C', 255, 0}, {nullptr, 0, 0, 0}};
    const FIELD4INFO twice[] = {{"X", 'C', 5, 0}, {"x", 'N', 5, 0}, {nullptr, 0, 0, 0}};
    const FIELD4INFO unknown_type[] = {{"X", 'Q', 10, 0}, {nullptr, 0, 0, 0}};
    const FIELD4INFO none[] = {{nullptr, 0, 0, 0}};
    for (const FIELD4INFO* fields : {bad_name, too_wide, twice, unknown_type, none}) {
        e.c4.error_code = 0;
        EXPECT_EQ(D4CREATE(&e.c4, path("BAD").c_str(), fields, nullptr), nullptr);
        EXPECT_LT(e.c4.error_code, 0);
    }
    EXPECT_EQ(e.reports.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "BAD.DBF"));

    D4CLOSE(three_contacts());
    e.reports.clear();
    e.c4.create_error = 0;
    EXPECT_EQ(D4CREATE(&e.c4, path("PHN").c_str(), pvtest::kSchedFields, nullptr), nullptr);
    EXPECT_EQ(e.c4.error_code, e4create);
    EXPECT_TRUE(e.reports.empty());
    DATA4* d = D4OPEN(&e.c4, path("PHN").c_str()); // the existing table is untouched
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4RECCOUNT(d), 3);
}

TEST_F(Table, MissingTableIsReportedUnlessSwitchedOff) {
    EXPECT_EQ(D4OPEN(&e.c4, path("NOPE").c_str()), nullptr);
    EXPECT_EQ(e.c4.error_code, e4open);
    ASSERT_EQ(e.reports.size(), 1u);
    EXPECT_NE(e.reports[0].find("NOPE.DBF"), std::string::npos);
    EXPECT_EQ(E4SET(&e.c4, 0), e4open);
    EXPECT_EQ(e.c4.error_code, 0);
    e.c4.open_error = 0;
    EXPECT_EQ(D4OPEN(&e.c4, path("NOPE").c_str()), nullptr);
    EXPECT_EQ(e.c4.error_code, e4open);
    EXPECT_EQ(e.reports.size(), 1u);
}

TEST_F(Table, ReadOnlyTableOpensButRefusesWrites) {
    D4CLOSE(three_contacts());
    ASSERT_EQ(::chmod((dir / "PHN.DBF").c_str(), 0444), 0);
    if (::access((dir / "PHN.DBF").c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user who writes anyway";
    DATA4* d = D4OPEN(&e.c4, path("PHN").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4RECCOUNT(d), 3);
    EXPECT_EQ(D4APPEND_BLANK(d), e4write);
    F4ASSIGN(D4FIELD(d, "A"), "X");
    EXPECT_EQ(D4FLUSH(d), e4write);
}

TEST_F(Table, RecordCountIsReconciledWithTheFileLength) {
    D4CLOSE(three_contacts());
    std::string file = dir / "PHN.DBF";
    std::string bytes = pvtest::read_file(file);
    const size_t header = 32 * 17 + 1, width = 359;

    // A cut-short append: half a record beyond the count. It is not part of the table, and the next
    // append takes its place.
    pvtest::write_file(file, bytes.substr(0, header + 3 * width) + std::string(100, 'Q'));
    DATA4* d = D4OPEN(&e.c4, file.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4RECCOUNT(d), 3);
    EXPECT_EQ(numbers_in_record_order(d), (std::vector<long>{10, 20, 30}));
    D4APPEND_BLANK(d);
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 40);
    D4CLOSE(d);
    d = D4OPEN(&e.c4, file.c_str());
    EXPECT_EQ(numbers_in_record_order(d), (std::vector<long>{10, 20, 30, 40}));
    D4CLOSE(d);

    // A count larger than the file holds: only the whole records are read.
    bytes = pvtest::read_file(file);
    bytes[4] = 9;
    pvtest::write_file(file, bytes.substr(0, header + 2 * width + 10));
    d = D4OPEN(&e.c4, file.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4RECCOUNT(d), 2);
    EXPECT_EQ(numbers_in_record_order(d), (std::vector<long>{10, 20}));
}

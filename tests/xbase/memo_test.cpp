// Memo fields: texts written to the memo file and read back, the bytes of a dBASE IV .DBT, copies made
// by D4APPEND_START, and damaged or missing memo files, which fail the one field and nothing else.
#include "temp_dir.h"
#include "xbase/table.h"
#include "xbase_test_util.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using pvtest::Engine;

namespace {

const FIELD4INFO kNoteFields[] = {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}, {nullptr, 0, 0, 0}};

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

std::string memo_text(DATA4* d) {
    FIELD4* f = D4FIELD(d, "TEXT");
    const char* text = F4MEMO_STR(f);
    return std::string(text, F4MEMO_LEN(f));
}

class Memo : public ::testing::Test {
  protected:
    DATA4* notes(const std::vector<std::string>& texts) {
        DATA4* d = D4CREATE(&e.c4, (dir / "NOTES").c_str(), kNoteFields, nullptr);
        EXPECT_NE(d, nullptr);
        for (const std::string& t : texts) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            F4ASSIGN(D4FIELD(d, "NAME"), "N");
            EXPECT_EQ(F4MEMO_ASSIGN_N(D4FIELD(d, "TEXT"), t.data(), static_cast<unsigned>(t.size())), 0);
            EXPECT_EQ(D4APPEND(d), 0);
        }
        D4UNLOCK(d);
        return d;
    }
    pvtest::TempDir dir;
    Engine e;
};

} // namespace

TEST_F(Memo, TextsComeBackWholeAcrossBlockEdges) {
    // 502 bytes fill one 512-byte block with the 8-byte start and the 2-byte end mark; 503 takes two.
    const std::vector<std::string> texts = {"",
                                            "hello\r\nworld",
                                            std::string(502, 'a'),
                                            std::string(503, 'b'),
                                            std::string(5000, 'c'),
                                            std::string("nul\0inside", 10)};
    D4CLOSE(notes(texts));
    DATA4* d = D4OPEN(&e.c4, (dir / "NOTES").c_str());
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(D4GO(d, static_cast<long>(i + 1)), 0);
        EXPECT_EQ(memo_text(d), texts[i]) << "record " << i + 1;
    }
    EXPECT_EQ(D4GO(d, 2), 0);
    EXPECT_STREQ(F4STR(D4FIELD(d, "TEXT")), "hello\r\nworld"); // F4STR of a memo field is its text
    EXPECT_EQ(std::string(F4PTR(D4FIELD(d, "TEXT")), 10), "         1");
    EXPECT_EQ(D4GO(d, 1), 0);
    EXPECT_EQ(std::string(F4PTR(D4FIELD(d, "TEXT")), 10), std::string(10, ' ')); // no memo: blanks
    EXPECT_TRUE(e.reports.empty());
}

TEST_F(Memo, TheMemoFileHasTheDbaseIvLayout) {
    D4CLOSE(notes({"hello", std::string(600, 'x')}));
    EXPECT_EQ(static_cast<uint8_t>(pvtest::read_file(dir / "NOTES.DBF")[0]), 0x8B);
    std::string dbt = pvtest::read_file(dir / "NOTES.DBT");
    ASSERT_EQ(dbt.size(), 512u * 4); // header, one block for "hello", two for the 600 bytes
    EXPECT_EQ(le32(dbt, 0), 4u);     // the next free block
    EXPECT_EQ(dbt.substr(8, 8), std::string("NOTES\0\0\0", 8));
    EXPECT_EQ(static_cast<uint8_t>(dbt[20]) | static_cast<uint8_t>(dbt[21]) << 8, 512);
    EXPECT_EQ(dbt.substr(512, 4), std::string("\xFF\xFF\x08\x00", 4));
    EXPECT_EQ(le32(dbt, 516), 8u + 5);
    EXPECT_EQ(dbt.substr(520, 7), "hello\x1F\x1A");
    EXPECT_EQ(le32(dbt, 1024 + 4), 8u + 600);
}

TEST_F(Memo, AppendStartBlanksOrCopiesTheMemos) {
    DATA4* d = notes({"original"});
    ASSERT_EQ(D4GO(d, 1), 0);
    ASSERT_EQ(D4APPEND_START(d, 1), 0);
    ASSERT_EQ(D4APPEND(d), 0);
    EXPECT_EQ(memo_text(d), "original");
    EXPECT_NE(std::string(F4PTR(D4FIELD(d, "TEXT")), 10), "         1"); // a copy in blocks of its own
    ASSERT_EQ(D4APPEND_START(d, 0), 0);
    ASSERT_EQ(D4APPEND(d), 0);
    EXPECT_EQ(memo_text(d), "");
    D4UNLOCK(d);
    // Assigning again leaves the first record's memo as it was.
    ASSERT_EQ(D4GO(d, 2), 0);
    ASSERT_EQ(F4ASSIGN(D4FIELD(d, "TEXT"), "changed"), 0);
    ASSERT_EQ(D4FLUSH(d), 0);
    ASSERT_EQ(D4GO(d, 1), 0);
    EXPECT_EQ(memo_text(d), "original");
    ASSERT_EQ(D4GO(d, 2), 0);
    EXPECT_EQ(memo_text(d), "changed");
}

TEST_F(Memo, ANextFreeBlockOfAnotherWriterNeverLeadsOverAMemoNorFarPastTheEnd) {
    struct Case {
        const char* what;
        std::string header; // the next free block, little-endian
    } cases[] = {
        {"a stale header that still points at block 1", std::string("\x01\0\0\0", 4)},
        {"a header pointing at block 2^28", std::string("\0\0\0\x10", 4)},
        {"a header pointing at block 2^32 - 16", std::string("\xF0\xFF\xFF\xFF", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"NOTES.DBF", "NOTES.DBT"}) std::filesystem::remove(dir / file);
        D4CLOSE(notes({"first", "second"}));
        std::string dbt = pvtest::read_file(dir / "NOTES.DBT");
        const size_t size_before = dbt.size();
        dbt.replace(0, 4, c.header);
        pvtest::write_file(dir / "NOTES.DBT", dbt);
        DATA4* d = D4OPEN(&e.c4, (dir / "NOTES").c_str());
        ASSERT_EQ(D4APPEND_BLANK(d), 0);
        ASSERT_EQ(F4MEMO_ASSIGN(D4FIELD(d, "TEXT"), "third"), 0);
        ASSERT_EQ(D4UNLOCK(d), 0);
        std::vector<std::string> texts;
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) texts.push_back(memo_text(d));
        EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
        D4CLOSE(d);
        EXPECT_LE(std::filesystem::file_size(dir / "NOTES.DBT"), size_before + 512) << "one block more";
    }
}

TEST_F(Memo, ADamagedMemoFileFailsTheFieldAndNothingElse) {
    using Bytes = std::string;
    struct Case {
        const char* what;
        std::function<void(Bytes& dbt, Bytes& dbf)> damage;
    } cases[] = {
        {"cut inside the memo", [](Bytes& b, Bytes&) { b.resize(512 + 20); }},
        {"cut inside its start", [](Bytes& b, Bytes&) { b.resize(512 + 5); }},
        {"cut before its block", [](Bytes& b, Bytes&) { b.resize(512); }},
        {"not a memo's start", [](Bytes& b, Bytes&) { b[512] = 'x'; }},
        {"length below its start", [](Bytes& b, Bytes&) { b[516] = 3, b[517] = 0; }},
        {"length of 4 GB", [](Bytes& b, Bytes&) { b[516] = b[517] = b[518] = b[519] = '\xFF'; }},
        {"block past the end", [](Bytes&, Bytes& f) { std::memcpy(&f[f.size() - 11], "     99999", 10); }},
        {"block number of 11 digits",
         [](Bytes&, Bytes& f) { std::memcpy(&f[f.size() - 11], "9999999999", 10); }},
        {"no block number", [](Bytes&, Bytes& f) { std::memcpy(&f[f.size() - 11], "   abc    ", 10); }},
        {"header cut short", [](Bytes& b, Bytes&) { b.resize(10); }},
        {"block size too small", [](Bytes& b, Bytes&) { b[20] = 4, b[21] = 0; }},
        {"missing", [](Bytes& b, Bytes&) { b = "<remove>"; }},
    };
    for (const Case& c : cases) {
        pvtest::TempDir here;
        {
            Engine made;
            DATA4* d = D4CREATE(&made.c4, (here / "NOTES").c_str(), kNoteFields, nullptr);
            ASSERT_EQ(D4APPEND_BLANK(d), 0);
            F4ASSIGN(D4FIELD(d, "NAME"), "KEPT");
            ASSERT_EQ(F4MEMO_ASSIGN(D4FIELD(d, "TEXT"), "a memo of some length"), 0);
            D4CLOSE(d);
        }
        Bytes dbt = pvtest::read_file(here / "NOTES.DBT"), dbf = pvtest::read_file(here / "NOTES.DBF");
        c.damage(dbt, dbf);
        pvtest::write_file(here / "NOTES.DBF", dbf);
        if (dbt == "<remove>")
            std::filesystem::remove(here / "NOTES.DBT");
        else
            pvtest::write_file(here / "NOTES.DBT", dbt);
        Engine use;
        DATA4* d = D4OPEN(&use.c4, (here / "NOTES").c_str());
        ASSERT_NE(d, nullptr) << c.what; // the table opens: its other fields are intact
        EXPECT_EQ(pvtest::field_text(d, "NAME"), "KEPT      ") << c.what;
        EXPECT_EQ(memo_text(d), "") << c.what;
        EXPECT_EQ(use.c4.error_code, e4memo) << c.what;
        ASSERT_FALSE(use.reports.empty()) << c.what;
        EXPECT_NE(use.reports.back().find("field TEXT"), std::string::npos)
            << c.what << ": " << use.reports.back();
        EXPECT_EQ(pvtest::read_file(here / "NOTES.DBF"), dbf) << c.what; // reading wrote nothing
    }
}

TEST_F(Memo, ADbaseThreeMemoEndsAtItsMarkAndTakesNoMarkInside) {
    // A dBASE III memo file as its writers leave it: version 0x83, 512-byte blocks, text ended by 1A 1A.
    D4CLOSE(notes({}));
    std::string dbf = pvtest::read_file(dir / "NOTES.DBF");
    dbf[0] = '\x83';
    pvtest::write_file(dir / "NOTES.DBF", dbf);
    std::string dbt(512, '\0');
    dbt[0] = 2;
    dbt += std::string("old text\r\n\x1A\x1A", 12) + std::string(500, '\0');
    pvtest::write_file(dir / "NOTES.DBT", dbt);
    DATA4* d = D4OPEN(&e.c4, (dir / "NOTES").c_str());
    ASSERT_EQ(D4APPEND_BLANK(d), 0);
    std::memcpy(d->record() + 11, "         1", 10);
    d->mark_changed();
    ASSERT_EQ(D4APPEND_BLANK(d), 0);
    ASSERT_EQ(F4MEMO_ASSIGN(D4FIELD(d, "TEXT"), "new text"), 0);
    EXPECT_EQ(F4MEMO_ASSIGN(D4FIELD(d, "TEXT"), "a \x1A inside"), e4memo);
    ASSERT_EQ(D4UNLOCK(d), 0);
    ASSERT_EQ(D4GO(d, 1), 0);
    EXPECT_EQ(memo_text(d), "old text\r\n");
    ASSERT_EQ(D4GO(d, 2), 0);
    EXPECT_EQ(memo_text(d), "new text");
    std::string after = pvtest::read_file(dir / "NOTES.DBT");
    EXPECT_EQ(after.substr(1024, 10), "new text\x1A\x1A");
    EXPECT_EQ(static_cast<uint8_t>(after[0]), 3); // the next free block
}

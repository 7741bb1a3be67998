// Damaged table files: a null handle and an error code, never a crash, and nothing written.
#include "temp_dir.h"
#include "xbase_test_util.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using pvtest::Engine;

namespace {

const FIELD4INFO kFields[] = {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}, {nullptr, 0, 0, 0}};

std::string good_table(const pvtest::TempDir& dir) {
    Engine e;
    DATA4* d = D4CREATE(&e.c4, (dir / "T").c_str(), kFields, nullptr);
    D4APPEND_BLANK(d);
    F4ASSIGN(D4FIELD(d, "NAME"), "ONE");
    D4CLOSE(d);
    return pvtest::read_file(dir / "T.DBF");
}

} // namespace

TEST(DamagedTable, IsRefusedWithAnErrorCodeAndLeftAsItWas) {
    using Bytes = std::vector<char>;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"cut inside the fixed header", [](Bytes& b) { b.resize(20); }},
        {"cut inside the descriptors", [](Bytes& b) { b.resize(50); }},
        {"not a dBASE version", [](Bytes& b) { b.at(0) = 0x30; }},
        {"header length too small", [](Bytes& b) { b.at(8) = 40, b.at(9) = 0; }},
        {"header length past the file", [](Bytes& b) { b.at(8) = 0, b.at(9) = 0x40; }},
        {"record length zero", [](Bytes& b) { b.at(10) = 0, b.at(11) = 0; }},
        {"fields wider than the record", [](Bytes& b) { b.at(10) = 5, b.at(11) = 0; }},
        {"field of width zero", [](Bytes& b) { b.at(32 + 16) = 0; }},
        {"field without a name", [](Bytes& b) { b.at(32) = 0; }},
        {"no terminator", [](Bytes& b) { b.at(96) = 'X', b.resize(97); }},
        {"random bytes",
         [](Bytes& b) {
             for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7919 % 251);
         }},
    };
    for (const Case& c : cases) {
        pvtest::TempDir dir;
        std::string good = good_table(dir);
        Bytes bytes(good.begin(), good.end());
        c.damage(bytes);
        std::string damaged(bytes.begin(), bytes.end());
        pvtest::write_file(dir / "T.DBF", damaged);
        Engine e;
        DATA4* d = D4OPEN(&e.c4, (dir / "T").c_str());
        EXPECT_EQ(d, nullptr) << c.what;
        EXPECT_EQ(e.c4.error_code, e4data) << c.what;
        EXPECT_EQ(e.reports.size(), 1u) << c.what;
        EXPECT_EQ(pvtest::read_file(dir / "T.DBF"), damaged) << c.what;

        e.c4.open_error = 0; // the report can be switched off; the code stays
        EXPECT_EQ(D4OPEN(&e.c4, (dir / "T").c_str()), nullptr);
        EXPECT_EQ(e.reports.size(), 1u) << c.what;
    }
}

TEST(DamagedTable, AFolderOrDeviceIsNotATable) {
    pvtest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "X.DBF");
    Engine e;
    e.c4.open_error = 0;
    EXPECT_EQ(D4OPEN(&e.c4, (dir / "X").c_str()), nullptr);
    EXPECT_EQ(D4OPEN(&e.c4, "/dev/null"), nullptr);
    EXPECT_LT(e.c4.error_code, 0);
}

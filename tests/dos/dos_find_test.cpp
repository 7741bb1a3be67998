// Find-first / find-next with DOS wildcards.
#include "dos/dos_find.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks wildcard searches on real folders and the matcher by itself. This helper collects the
// names for a pattern, passing one find_t from findfirst to each findnext, since it carries the
// search state. Any non-zero code ends the loop, so an error looks like an empty list; the codes
// themselves are checked in a separate test.
std::vector<std::string> find_all(const std::string& pattern) {
    std::vector<std::string> names;
    dos::find_t f;
    for (int rc = dos::findfirst(pattern, &f); rc == 0; rc = dos::findnext(&f)) names.push_back(f.name);
    return names;
}

} // namespace

TEST(DosFind, WildcardsMatchOrdinaryFilesWithoutRegardToCase) {
    pvtest::TempDir dir;
    for (const char* name : {"ALARM.WAV", "ring.wav", "P123.BMP", "p7.bmp", "PX.TXT", "NOEXT", "notes.txt"})
        pvtest::write_file(dir / name, "x");
    std::filesystem::create_directory(dir.path() / "PDIR.BMP"); // folders are never found
    std::string d = dir.path().string() + "\\";
    EXPECT_EQ(find_all(d + "*.WAV"), (std::vector<std::string>{"ALARM.WAV", "ring.wav"}));
    EXPECT_EQ(find_all(d + "P*.BMP"), (std::vector<std::string>{"P123.BMP", "p7.bmp"}));
    // The ? takes exactly one character, which rules out P123.BMP. The order expected is by byte
    // value: capital P sorts before small p, though 7 sorts before X.
    EXPECT_EQ(find_all(d + "P?.*"), (std::vector<std::string>{"PX.TXT", "p7.bmp"}));
    // A name without a dot still matches a pattern ending in .* here.
    EXPECT_EQ(find_all(d + "noext.*"), (std::vector<std::string>{"NOEXT"}));
    EXPECT_EQ(find_all(d + "alarm.wav"), (std::vector<std::string>{"ALARM.WAV"}));
    EXPECT_EQ(find_all(d + "*.*").size(), 7u);
}

TEST(DosFind, ReportsNothingFoundAndMissingFolders) {
    pvtest::TempDir dir;
    dos::find_t f;
    // Result 2 means no match in an existing folder, 3 a missing folder, and 18 that findnext has
    // run out.
    EXPECT_EQ(dos::findfirst(dir.path().string() + "/*.WAV", &f), 2);
    EXPECT_EQ(dos::findfirst(dir.path().string() + "/NOPE/*.WAV", &f), 3);
    pvtest::write_file(dir / "ONE.WAV", "abc");
    ASSERT_EQ(dos::findfirst(dir.path().string() + "/*.wav", &f), 0);
    EXPECT_EQ(f.size, 3u);
    EXPECT_EQ(dos::findnext(&f), 18);
}

TEST(DosFind, WildcardMatchRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.WAV", "a.wav", true},    {"*.WAV", "a.wave", false}, {"P*.BMP", "P.BMP", true},
        {"P*.BMP", "XP.BMP", false}, {"?.TXT", "AB.TXT", false}, {"A*B*C", "AxxBxxC", true},
        {"A*B*C", "AxxBxx", false},  {"*", "anything", true},    {"X.*", "X", true},
    };
    // For A*B*C the stars each take xx in AxxBxxC, while AxxBxx fails for want of a final C.
    for (const Case& c : cases)
        EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

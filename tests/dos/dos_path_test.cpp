// DOS names on Linux: drives, separators, case-insensitive matching, current directory.
#include "dos/dos_path.h"
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Checks how DOS names become Linux paths and how the current directory reads back in DOS form.
// Each test gets a new fixture with its own small tree of mixed-case names, and drive D is mapped
// to its root through the environment. Tests then change the drive variables or the working
// directory, both of which belong to the whole process, so a test sets the directory it needs
// before using relative names.
class DosPath : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "Home" / "me" / "PVW");
        pvtest::write_file((dir.path() / "Home" / "me" / "PVW" / "netset.pvw").string(), "0\r\n");
        pvtest::write_file((dir.path() / "Home" / "me" / "PVW" / "PHN.DBF").string(), "");
        pvtest::write_file((dir.path() / "Home" / "STATUS").string(), "2\r\n");
        ::setenv("PARVELA_DRIVE_D", dir.path().c_str(), 1);
        ::unsetenv("PARVELA_DRIVE_C");
    }
    // Clears both variables, since a test may have set C itself and the next one must not inherit
    // it.
    void TearDown() override {
        ::unsetenv("PARVELA_DRIVE_D");
        ::unsetenv("PARVELA_DRIVE_C");
    }
    pvtest::TempDir dir;
    std::string root() const { return dir.path().string(); }
};

TEST_F(DosPath, ExistingComponentsMatchWithoutRegardToCase) {
    struct Case {
        const char* dos;
        const char* linux_rel;
    } cases[] = {
        {"D:\\HOME\\ME\\PVW\\NETSET.pvw", "/Home/me/PVW/netset.pvw"},
        {"d:/home/ME/pvw/phn.dbf", "/Home/me/PVW/PHN.DBF"},
        {"D:\\home\\status", "/Home/STATUS"},
        {"D:\\HOME\\ME\\PVW\\", "/Home/me/PVW"},
        {"D:\\Home\\me\\..\\STATUS", "/Home/me/../STATUS"},
    };
    // A trailing backslash is dropped from the result, and a .. component is kept as written, not
    // folded away.
    for (const Case& c : cases) EXPECT_EQ(dos::to_linux(c.dos), root() + c.linux_rel) << c.dos;
}

TEST_F(DosPath, MissingComponentsKeepTheSpellingGiven) {
    EXPECT_EQ(dos::to_linux("D:\\HOME\\ME\\PVW\\New.Txt"), root() + "/Home/me/PVW/New.Txt");
    // HOME still takes the spelling on disk; from Gone, the first missing component, the rest is
    // copied unchanged.
    EXPECT_EQ(dos::to_linux("D:\\HOME\\Gone\\Deeper\\x"), root() + "/Home/Gone/Deeper/x");
}

TEST_F(DosPath, DrivesMapThroughTheEnvironment) {
    // With no variable set for C, that drive stands for the Linux root.
    EXPECT_EQ(dos::to_linux("C:\\"), "/");
    EXPECT_EQ(dos::to_linux("c:\\TMP"), "/tmp");
    EXPECT_EQ(dos::to_linux("Q:\\X"), ""); // an unmapped drive names nothing
    ::setenv("PARVELA_DRIVE_C", (root() + "/Home/").c_str(), 1);
    // The mapping set above ends in a slash, which must not appear twice in the result.
    EXPECT_EQ(dos::to_linux("C:\\ME\\PVW\\phn.dbf"), root() + "/Home/me/PVW/PHN.DBF");
}

TEST_F(DosPath, NativeAndRelativePathsAreAccepted) {
    EXPECT_EQ(dos::to_linux(root() + "/HOME/ME"), root() + "/Home/me");
    ASSERT_EQ(::chdir((root() + "/Home").c_str()), 0);
    EXPECT_EQ(dos::to_linux("ME\\pvw\\Netset.PVW"), "me/PVW/netset.pvw");
    EXPECT_EQ(dos::to_linux("status"), "STATUS");
}

TEST_F(DosPath, CurrentDirectoryInDosForm) {
    ASSERT_EQ(::chdir((root() + "/Home/me/PVW").c_str()), 0);
    // D: holds the folder more closely than C: = /, so the current drive is D.
    EXPECT_EQ(dos::current_drive(), 'D');
    EXPECT_EQ(dos::current_dir(), "D:\\Home\\me\\PVW\\");
    ::unsetenv("PARVELA_DRIVE_D");
    std::string expected = "C:";
    // The temporary folder's place varies, so the expected text is built from its parts;
    // relative_path drops the leading slash, turning /tmp/x into C:\tmp\x.
    for (const auto& part : fs::path(root() + "/Home/me/PVW").relative_path()) {
        expected.push_back('\\');
        expected.append(part.string());
    }
    EXPECT_EQ(dos::current_dir(), expected + "\\");
    EXPECT_EQ(dos::to_linux(dos::current_dir() + "NETSET.PVW"), root() + "/Home/me/PVW/netset.pvw");
}

TEST(DosSplitPath, FolderAndName) {
    std::string folder, name;
    // The separator or colon stays with the folder, so folder plus name gives back the original
    // text in all three cases.
    dos::split_path("C:\\PVW50\\PHN", folder, name);
    EXPECT_EQ(folder, "C:\\PVW50\\");
    EXPECT_EQ(name, "PHN");
    dos::split_path("C:PHN", folder, name);
    EXPECT_EQ(folder, "C:");
    EXPECT_EQ(name, "PHN");
    dos::split_path("status", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "status");
}

// VerInstallFile: a copy that replaces its destination whole or not at all, with no temporary file left
// behind, and the result flags of each kind of failure.
#include "win/test_support.h"
#include "win/version.h"

#include "temp_dir.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string dos_form(const fs::path& p) {
    std::string s = "C:" + p.string() + "\\";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(src);
        fs::create_directory(dest);
        pvtest::write_file(src / "p17.bmp", picture);
        pvtest::write_file(dest / "P41.BMP", std::string(300000, 'o')); // longer than the new one
    }
    void TearDown() override { win::test::fail_install_writes(0); }
    DWORD install(const char* name = "P17.BMP", const char* dest_name = "P41.BMP", const char* cur = nullptr,
                  UINT flags = VIFF_FORCEINSTALL) {
        tmp_len = sizeof tmp;
        tmp[0] = '\0';
        return VerInstallFile(flags, name, dest_name, src_dos.c_str(), dest_dos.c_str(), cur, tmp, &tmp_len);
    }
    std::string destination() const { return pvtest::read_file(dest / "P41.BMP"); }

    pvtest::TempDir dir;
    fs::path src = dir.path() / "public";
    fs::path dest = dir.path() / "private";
    std::string src_dos = dos_form(src), dest_dos = dos_form(dest);
    // More than one read's worth, and not a pattern a short copy could repeat by chance.
    std::string picture = [] {
        std::string s;
        for (int i = 0; i < 150000; ++i) s += static_cast<char>((i * 7919) >> 3);
        return s;
    }();
    char tmp[80];
    UINT tmp_len = 0;
};

} // namespace

TEST_F(Install, ACopyReplacesTheDestinationWholeAndLeavesNoTemporaryFile) {
    ASSERT_EQ(install(), 0u);
    EXPECT_EQ(destination(), picture);
    EXPECT_EQ(pvtest::read_file(src / "p17.bmp"), picture) << "the source stays";
    EXPECT_EQ(files_in(dest), std::set<std::string>{"P41.BMP"});
    EXPECT_EQ(tmp_len, 13u);
    EXPECT_EQ(std::string(tmp).substr(0, 2), "~V");
    EXPECT_EQ(std::string(tmp).substr(8), ".TMP");

    // A destination spelled otherwise on disk is the file replaced; folders without a closing separator
    // and native paths do as well.
    fs::rename(dest / "P41.BMP", dest / "p41.bmp");
    pvtest::write_file(src / "p17.bmp", "short");
    tmp_len = sizeof tmp;
    ASSERT_EQ(VerInstallFile(VIFF_FORCEINSTALL, "P17.BMP", "P41.BMP", src.c_str(), dest.c_str(), nullptr, tmp,
                             &tmp_len),
              0u);
    EXPECT_EQ(files_in(dest), std::set<std::string>{"p41.bmp"});
    EXPECT_EQ(pvtest::read_file(dest / "p41.bmp"), "short");

    // A new destination takes the name as given; our files carry no versions, so no force is needed.
    EXPECT_EQ(install("P17.BMP", "N41.PVN", nullptr, 0), 0u);
    EXPECT_EQ(pvtest::read_file(dest / "N41.PVN"), "short");
}

TEST_F(Install, AMissingSourceChangesNothing) {
    const DWORD r = install("P18.BMP");
    EXPECT_EQ(r, static_cast<DWORD>(VIF_CANNOTREADSRC));
    EXPECT_EQ(r & 0xFFFF, 0u) << "told in the upper word only";
    fs::create_directory(src / "P19.BMP");
    EXPECT_EQ(install("P19.BMP"), static_cast<DWORD>(VIF_CANNOTREADSRC)) << "a folder is no file to copy";
    EXPECT_EQ(destination(), std::string(300000, 'o'));
    EXPECT_EQ(files_in(dest), std::set<std::string>{"P41.BMP"});
}

TEST_F(Install, AFailedWriteKeepsTheOldFileAndRemovesTheCopy) {
    struct Case {
        int error;
        DWORD result;
    } cases[] = {
        {ENOSPC, VIF_OUTOFSPACE}, // alone, so that the caller tells a full drive
        {EDQUOT, VIF_OUTOFSPACE},
        {EACCES, VIF_CANNOTCREATE | VIF_ACCESSVIOLATION},
        {EPERM, VIF_CANNOTCREATE | VIF_ACCESSVIOLATION},
        {EROFS, VIF_CANNOTCREATE | VIF_WRITEPROT},
        {ENOMEM, VIF_CANNOTCREATE | VIF_OUTOFMEMORY},
        {EIO, VIF_CANNOTCREATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        win::test::fail_install_writes(c.error);
        EXPECT_EQ(install(), c.result);
        EXPECT_EQ(destination(), std::string(300000, 'o'));
        EXPECT_EQ(files_in(dest), std::set<std::string>{"P41.BMP"});
    }
    win::test::fail_install_writes(0);
    EXPECT_EQ(install(), 0u);
    EXPECT_EQ(destination(), picture);
}

TEST_F(Install, ADestinationThatCannotBeWrittenIsRefused) {
    const std::string not_a_folder = dos_form(dir.path() / "plain");
    pvtest::write_file(dir / "plain", "a file where the folder should be");
    tmp_len = sizeof tmp;
    EXPECT_EQ(VerInstallFile(VIFF_FORCEINSTALL, "P17.BMP", "P41.BMP", src_dos.c_str(), not_a_folder.c_str(),
                             nullptr, tmp, &tmp_len),
              static_cast<DWORD>(VIF_CANNOTCREATE));
    const std::string missing = dos_form(dir.path() / "nowhere");
    EXPECT_EQ(VerInstallFile(VIFF_FORCEINSTALL, "P17.BMP", "P41.BMP", src_dos.c_str(), missing.c_str(),
                             nullptr, tmp, &tmp_len),
              static_cast<DWORD>(VIF_CANNOTCREATE));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    // A folder under the destination's name: the copy cannot take its place and is removed.
    fs::create_directory(dest / "N41.PVN");
    EXPECT_EQ(install("P17.BMP", "N41.PVN") & VIF_CANNOTRENAME, static_cast<DWORD>(VIF_CANNOTRENAME));
    EXPECT_EQ(files_in(dest), (std::set<std::string>{"N41.PVN", "P41.BMP"}));
    EXPECT_TRUE(fs::is_directory(dest / "N41.PVN"));

    // Names are names, not paths into other folders.
    EXPECT_EQ(install("..\\public\\p17.bmp"), static_cast<DWORD>(VIF_CANNOTREADSRC));
    EXPECT_EQ(install("P17.BMP", "../P41.BMP"), static_cast<DWORD>(VIF_CANNOTCREATE));
    EXPECT_EQ(install("P17.BMP", ".."), static_cast<DWORD>(VIF_CANNOTCREATE));
    EXPECT_FALSE(fs::exists(dir.path() / "P41.BMP"));
    EXPECT_EQ(destination(), std::string(300000, 'o'));
}

TEST_F(Install, ATemporaryNameThatDoesNotFitStopsBeforeAnything) {
    char small[12];
    UINT length = sizeof small;
    EXPECT_EQ(VerInstallFile(VIFF_FORCEINSTALL, "P17.BMP", "P41.BMP", src_dos.c_str(), dest_dos.c_str(),
                             nullptr, small, &length),
              static_cast<DWORD>(VIF_BUFFTOOSMALL));
    EXPECT_EQ(length, 13u) << "the room the name needs";
    EXPECT_EQ(destination(), std::string(300000, 'o'));
    EXPECT_EQ(files_in(dest), std::set<std::string>{"P41.BMP"});
}

TEST_F(Install, TheFileInTheCurrentFolderGoesUnlessItIsKept) {
    const fs::path old_home = dir.path() / "old";
    fs::create_directory(old_home);
    const std::string old_dos = dos_form(old_home);
    pvtest::write_file(old_home / "p41.bmp", "old");

    EXPECT_EQ(install("P17.BMP", "P41.BMP", old_dos.c_str(), VIFF_FORCEINSTALL | VIFF_DONTDELETEOLD), 0u);
    EXPECT_TRUE(fs::exists(old_home / "p41.bmp"));
    EXPECT_EQ(install("P17.BMP", "P41.BMP", old_dos.c_str()), 0u);
    EXPECT_FALSE(fs::exists(old_home / "p41.bmp"));

    // The destination folder spelled as its current folder: the file just installed stays.
    std::string same = dest_dos;
    for (char& c : same) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(install("P17.BMP", "P41.BMP", same.c_str()), 0u);
    EXPECT_EQ(destination(), picture);
}

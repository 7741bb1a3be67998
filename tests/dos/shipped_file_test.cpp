// Files shipped with the program: beside it first, else in the installed tree's shared data folder.
#include "dos/shipped_file.h"
#include "temp_dir.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A file of this test's own under `folder`, removed afterwards (with the folders made for it, when empty).
class PlacedFile {
  public:
    // The path is plain concatenation, so the folder must be passed with its trailing slash.
    PlacedFile(const std::string& folder, const std::string& name, const std::string& body)
        : folder_(folder), path_(folder + name) {
        std::error_code ec;
        // True only when a directory was made, so a folder that was already there is left in place
        // by the destructor.
        made_folder_ = std::filesystem::create_directories(folder_, ec);
        pvtest::write_file(path_, body);
    }
    ~PlacedFile() {
        // The error_code overloads keep remove from throwing inside a destructor; a directory that
        // isn't empty simply stays.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        if (made_folder_) {
            std::filesystem::remove(folder_, ec);                             // share/pvwin
            std::filesystem::remove(folder_.parent_path().parent_path(), ec); // share, if empty
        }
    }
    // A copy would delete the file when it went out of scope, while the first object still counted
    // on it.
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;

  private:
    std::filesystem::path folder_;
    std::string path_;
    bool made_folder_ = false;
};

} // namespace

TEST(ShippedFile, FoldersFollowTheProgram) {
    const std::string beside = dos::program_folder();
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(beside.back(), '/');
    // The first parent_path only strips the trailing slash: /a/bin/ gives /a/bin, then /a. For
    // /bin/ the result is the root, which already ends in a slash, hence the case below.
    const std::filesystem::path parent = std::filesystem::path(beside).parent_path().parent_path();
    EXPECT_EQ(dos::shared_data_folder(), parent.string() + (parent == "/" ? "" : "/") + "share/pvwin/");
    EXPECT_EQ(dos::shipped_file_places(),
              "beside the program (" + beside + ") or in " + dos::shared_data_folder());
}

TEST(ShippedFile, BesideTheProgramWinsOverTheSharedDataFolder) {
    // The process id keeps the name apart from real shipped files and from parallel runs; the next
    // check confirms that it is unused.
    const std::string name = "SHIP" + std::to_string(::getpid()) + ".TXT";
    EXPECT_EQ(dos::find_shipped_file(name), "");

    PlacedFile shared(dos::shared_data_folder(), name, "shared");
    EXPECT_EQ(pvtest::read_file(dos::find_shipped_file(name)), "shared");
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(pvtest::read_file(dos::find_shipped_file(lower)), "shared"); // any spelling

    {
        // The inner scope matters: its end removes this copy, so the last lookup must fall back to
        // the shared one.
        PlacedFile beside(dos::program_folder(), name, "beside");
        EXPECT_EQ(pvtest::read_file(dos::find_shipped_file(name)), "beside");
    }
    EXPECT_EQ(pvtest::read_file(dos::find_shipped_file(name)), "shared");
}

// A drive, a separator of either kind or an empty name gives an empty result, even where such a
// path exists.
TEST(ShippedFile, OnlyBareNamesAreLookedFor) {
    for (const char* name : {"", "C:ALARM.WAV", "sub/ALARM.WAV", "SUB\\ALARM.WAV", "/etc/hostname"})
        EXPECT_EQ(dos::find_shipped_file(name), "") << name;
}

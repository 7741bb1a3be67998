// The old run-time's file calls on DOS names, and text-mode streams.
#include "dos/dos_file.h"
#include "temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

// Drives the dos file calls on real files in temporary folders. The first test takes one file
// through create, resize, reopen, rename and removal, each step relying on the name and size the
// last one left. The others check text-mode streams against the raw bytes of the same file, so an
// error in one direction of the translation can't hide one in the other.
TEST(DosFile, HandleCallsBehaveAsTheOldOnes) {
    pvtest::TempDir dir;
    std::string d = dir.path().string() + "\\";
    int fd = dos::creat(d + "Data.Bin");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::write(fd, "hello world", 11), 11);
    EXPECT_EQ(dos::filelength(fd), 11);
    EXPECT_EQ(dos::chsize(fd, 5), 0);
    EXPECT_EQ(dos::lseek(fd, 0, SEEK_END), 5);
    EXPECT_EQ(dos::close(fd), 0);

    fd = dos::open(d + "DATA.BIN", O_RDONLY); // another spelling finds the same file
    ASSERT_GE(fd, 0);
    // Zero-filled because read adds no terminator, and the string comparison needs one after the
    // five bytes left by chsize.
    char buf[16] = {};
    EXPECT_EQ(dos::read(fd, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    dos::close(fd);

    EXPECT_EQ(dos::open(d + "MISSING.BIN", O_RDONLY), -1);
    EXPECT_TRUE(dos::file_exists(d + "data.bin"));
    EXPECT_EQ(dos::rename(d + "DATA.BIN", d + "Other.bin"), 0);
    EXPECT_FALSE(dos::file_exists(d + "data.bin"));
    EXPECT_EQ(dos::remove(d + "OTHER.BIN"), 0);
    EXPECT_EQ(dos::remove(d + "OTHER.BIN"), -1);
    EXPECT_EQ(dos::mkdir(d + "Sub"), 0);
    EXPECT_EQ(dos::mkdir(d + "SUB"), -1); // exists already, whatever the spelling
    // The folder exists at this point, so false here means that only files count.
    EXPECT_FALSE(dos::file_exists(d + "sub"));
    EXPECT_EQ(dos::rmdir(d + "SUB"), 0);
}

TEST(DosFile, TextStreamsWriteCrLfAndReadBothLineEnds) {
    pvtest::TempDir dir;
    std::string path = dir / "netset.pvw";
    FILE* f = dos::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "0\nC:\\PVW50\\\n");
    std::fclose(f);
    EXPECT_EQ(pvtest::read_file(path), "0\r\nC:\\PVW50\\\r\n");

    // Mixes the cases: CR LF and a bare LF both end a line, a CR before other text stays, and byte
    // 1A ends the input.
    pvtest::write_file(path, "one\r\ntwo\nthree\rx\r\n\x1Aignored");
    f = dos::fopen(dir.path().string() + "/NETSET.PVW", "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    std::string all;
    while (std::fgets(line, sizeof line, f)) all += line;
    std::fclose(f);
    EXPECT_EQ(all, "one\ntwo\nthree\rx\n");

    f = dos::fopen(path, "rb"); // binary streams leave the bytes alone
    ASSERT_NE(f, nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\r\n");
    std::fclose(f);
}

TEST(DosFile, TextStreamCrLfSplitAcrossReadsIsOneNewline) {
    pvtest::TempDir dir;
    std::string path = dir / "long.txt";
    // Offsets 0 to 4094 hold the letters, so LF opens the second read; another length would no
    // longer test the split.
    std::string body(4095, 'a'); // the CR is the last byte of the first 4096-byte read
    pvtest::write_file(path, body + "\r\nend");
    FILE* f = dos::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string got;
    int c;
    while ((c = std::fgetc(f)) != EOF) got += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(got, body + "\nend");
}

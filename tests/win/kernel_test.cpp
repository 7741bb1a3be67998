// Libraries by name and ordinal with their entries; programs started without a shell.
#include "win/kernel.h"

#include "temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

TEST(Libraries, LoadBindFreeAsTheOldLoaderDid) {
    ::unsetenv("PVTESTDLL_LOADS");
    ::unsetenv("PVTESTDLL_WEP");
    HINSTANCE lib = LoadLibrary("C:\\PVW50\\PVTESTDLL.DLL"); // found beside the program, whatever the path
    ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
    EXPECT_STREQ(std::getenv("PVTESTDLL_LOADS"), "1");
    EXPECT_EQ(LoadLibrary("pvtestdll.dll"), lib); // loaded once, counted twice
    EXPECT_STREQ(std::getenv("PVTESTDLL_LOADS"), "1");
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(lib, MAKEORDINAL(1)));
    auto twice = reinterpret_cast<int (*)(int)>(GetProcAddress(lib, "TWICE"));
    auto plain = reinterpret_cast<int (*)(int)>(GetProcAddress(lib, "Plain"));
    ASSERT_TRUE(add && twice && plain);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(plain(1), 101);
    EXPECT_EQ(GetProcAddress(lib, MAKEORDINAL(2)), nullptr);
    EXPECT_EQ(GetModuleHandle("PVTESTDLL"), lib);
    FreeLibrary(lib);
    EXPECT_EQ(std::getenv("PVTESTDLL_WEP"), nullptr); // still used once
    FreeLibrary(lib);
    EXPECT_STREQ(std::getenv("PVTESTDLL_WEP"), "1");
    EXPECT_EQ(GetModuleHandle("PVTESTDLL"), nullptr);

    EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary("NOSUCH.DLL")), 2u);
    ::setenv("PVTESTDLL_REFUSE", "1", 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary("PVTESTDLL.DLL")), 20u); // its load entry said no
    ::unsetenv("PVTESTDLL_REFUSE");
    EXPECT_GE(reinterpret_cast<uintptr_t>(LoadLibrary("BWCC.DLL")), 32u); // built in
}

TEST(Programs, NotepadMeansTheUsersEditorGivenTheLinuxPath) {
    pvtest::TempDir dir;
    std::string script = dir / "editor.sh";
    pvtest::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    pvtest::write_file(dir / "N123.TXT", "notes");
    ::setenv("PARVELA_EDITOR", script.c_str(), 1);
    std::string dos_name = dir.path().string() + "\\n123.txt";
    EXPECT_GT(WinExec(("NOTEPAD.EXE " + dos_name).c_str(), SW_SHOW), 31u);
    std::string args;
    for (int i = 0; i < 200 && args.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        args = pvtest::read_file(dir / "args.txt");
    }
    EXPECT_EQ(args, dir.path().string() + "/N123.TXT\n");
    ::unsetenv("PARVELA_EDITOR");
    EXPECT_EQ(WinExec("NO-SUCH-PROGRAM-XYZ.EXE", SW_SHOW), 2u);
    EXPECT_EQ(WinExec("", SW_SHOW), 2u);
}

namespace {

// A short 8-bit mono wave file: 0.05 s of a square wave.
std::string wave_file() {
    const uint32_t rate = 8000, count = 400;
    std::string samples;
    for (uint32_t i = 0; i < count; ++i) samples += static_cast<char>(i / 10 % 2 ? 200 : 56);
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(count) + samples;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

} // namespace

TEST(Sound, WaveFilesPlayOrAreRefused) {
    pvtest::TempDir dir;
    pvtest::write_file(dir / "ALARM.WAV", wave_file());
    pvtest::write_file(dir / "BROKEN.WAV", "RIFF....WAVEjunk");
    std::string folder = dir.path().string() + "\\";
    EXPECT_TRUE(sndPlaySound((folder + "alarm.wav").c_str(), SND_SYNC)); // silent without a sound device
    EXPECT_TRUE(sndPlaySound((folder + "ALARM.WAV").c_str(), SND_ASYNC));
    EXPECT_TRUE(sndPlaySound(nullptr, 0)); // stops it
    EXPECT_FALSE(sndPlaySound((folder + "BROKEN.WAV").c_str(), SND_ASYNC));
    EXPECT_FALSE(sndPlaySound((folder + "MISSING.WAV").c_str(), SND_ASYNC));
}

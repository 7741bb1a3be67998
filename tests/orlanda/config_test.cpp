// STROBIXCF and orlanda.cfg: the variable's parse and its errors, and the file's load, save and
// conversions, byte for byte.
#include "config.h"

#include "temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orlanda::state;

class Config : public ::testing::Test {
  protected:
    void SetUp() override {
        state() = orlanda::State{};
        setenv("PARVELA_DRIVE_C", dir.path().c_str(), 1); // C:\ is this test's folder
        setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    }
    void TearDown() override {
        unsetenv("STROBIXCF");
        unsetenv("PARVELA_DRIVE_C");
    }
    std::string file() const { return dir / "orlanda.cfg"; }
    // A file: a header of 32 bytes, then `block_bytes` bytes of a block whose every byte is `fill`.
    void write(const std::string& header, size_t block_bytes, uint8_t fill) {
        std::string bytes(32, '\0');
        std::memcpy(bytes.data(), header.data(), std::min<size_t>(header.size(), 32));
        bytes += std::string(block_bytes, static_cast<char>(fill));
        pvtest::write_file(file(), bytes);
    }
    static std::string compatible(const char* version) {
        std::string h = "Strobix Configuration v";
        h += std::string(6, '\0');
        return h + version;
    }
    pvtest::TempDir dir;
};

} // namespace

TEST_F(Config, TheVariableIsParsedAsTheOldLibraryDid) {
    struct Case {
        const char* value; // null: unset
        orlanda::InitErrorCode error;
        uint16_t port, irq;
        const char* directory;
    } cases[] = {
        {"C:\\VIDEO A2AD6 I11", orlanda::kInitOk, 0x2AD6, 11, "C:\\VIDEO"},
        {" \tc:\\video a2ad6 i11", orlanda::kInitOk, 0x2AD6, 11, "C:\\VIDEO"}, // blanks skipped, upper-cased
        {nullptr, orlanda::kInitStrobixcfUnset, 0x2AD6, 0, ""},
        {"VIDEO A2AD6 I11", orlanda::kInitStrobixcfNoDrive, 0x2AD6, 0, ""},
        {"C:\\VIDEO", orlanda::kInitStrobixcfNoPort, 0x2AD6, 0, "C:\\VIDEO"},
        {"C:\\VIDEO A3000 I11", orlanda::kInitStrobixcfBadPort, 0, 0, "C:\\VIDEO"},
        {"C:\\VIDEO A2AD6", orlanda::kInitStrobixcfNoIrq, 0x2AD6, 0, "C:\\VIDEO"},
        {"C:\\VIDEO A2AD6 I7", orlanda::kInitStrobixcfBadIrq, 0x2AD6, 0, "C:\\VIDEO"},
        {"C:\\VIDEO I5 A2A00", orlanda::kInitOk, 0x2A00, 5, "C:\\VIDEO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        state() = orlanda::State{};
        if (c.value)
            setenv("STROBIXCF", c.value, 1);
        else
            unsetenv("STROBIXCF");
        std::string directory;
        EXPECT_EQ(orlanda::read_strobixcf(directory), c.error);
        EXPECT_EQ(state().InitError, c.error);
        EXPECT_EQ(state().config.PortAddress, c.port);
        EXPECT_EQ(state().VideoIrq, c.irq);
        EXPECT_EQ(directory, c.directory);
    }
    unsetenv("STROBIXCF");
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), -3);
    EXPECT_EQ(state().InitError, orlanda::kInitStrobixcfUnset);
}

TEST_F(Config, SaveThenLoadGivesTheSameBlockAndTheFileIsExact) {
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 0); // no file yet
    EXPECT_EQ(state().InitError, orlanda::kInitConfigNotOpened);
    orlanda::ConfigBlock& c = state().config;
    for (size_t i = 0; i < sizeof c; ++i)
        reinterpret_cast<uint8_t*>(&c)[i] = static_cast<uint8_t>(i * 13 + 1);
    state().ModeIndex = 4;
    state().CurrentMode = c.ModeTable[4];
    state().CurrentMode.DisplayWidth = 1024;
    EXPECT_EQ(orlanda::ORL_SAVECONFIGURATION(), 1);
    const orlanda::ConfigBlock saved = c;
    EXPECT_EQ(saved.ModeTable[4].DisplayWidth, 1024); // the current mode went back into its slot
    const std::string bytes = pvtest::read_file(file());
    ASSERT_EQ(bytes.size(), 1324u);
    EXPECT_EQ(bytes.substr(0, 32), compatible("1.1"));
    EXPECT_EQ(std::memcmp(bytes.data() + 32, &saved, sizeof saved), 0);
    state().config = orlanda::ConfigBlock{};
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 1);
    EXPECT_EQ(std::memcmp(&state().config, &saved, sizeof saved), 0);
}

TEST_F(Config, HeadersAndTheirConversions) {
    // Capitals are the same signature; version 1.0 resets the crop records; 2.0 is like 1.1.
    write("STROBIX CONFIGURATION V" + std::string(6, '\0') + "1.0", 1292, 0x11);
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 1);
    for (auto& record : state().config.CropSettings)
        EXPECT_EQ(std::vector<uint16_t>(record, record + 5), (std::vector<uint16_t>{6, 16, 32, 685, 461}));
    write(compatible("2.0"), 1292, 0x11);
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 1);
    EXPECT_EQ(state().config.CropSettings[0][0], 0x1111);

    // Native: colour bytes scaled up, byte 3 first raised by 0x20; mixer and options to their defaults.
    std::string native = "Orlanda Configuration File v1.7";
    native += '\0';
    std::string bytes = native + std::string(1292, '\0');
    const uint8_t colours[] = {0x3F, 0x10, 0x20, 0x20};
    std::memcpy(bytes.data() + 40, colours, sizeof colours);
    pvtest::write_file(file(), bytes);
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 1);
    EXPECT_EQ(std::vector<uint8_t>(state().config.ColorSettings, state().config.ColorSettings + 4),
              (std::vector<uint8_t>{0xFC, 0x40, 0x80, 0x00}));
    EXPECT_EQ(state().config.MixerLeft[0], 0xC0);
    EXPECT_EQ(state().config.MixerRight[2], 0x70);
    EXPECT_EQ(state().config.SourceOptions[1], 0x0B);
    EXPECT_EQ(state().config.DefaultReg40High, 2);

    write("Something else entirely", 1292, 0);
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), -2);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigHeaderUnknown);
}

TEST_F(Config, TheSignatureEndsWhereBothSidesHaveAZeroByte) {
    // After the "v" both sides hold a zero byte, which ends the comparison: the rest of the compatible
    // signature field may hold anything. Before that point every character counts.
    const std::string signature = "Strobix Configuration v";
    struct Case {
        std::string header;
        int16_t result;
        bool crop_reset; // loaded as version 1.0
    } cases[] = {
        {signature + std::string(1, '\0') + "ABCDE" + "1.0", 1, true},
        {signature + std::string(1, '\0') + "\x01\x02\x03\x04\x05" + "1.1", 1, false},
        {signature + "X" + std::string(5, '\0') + "1.1", -2, false},        // no zero byte after the "v"
        {"Strobix Configuration" + std::string(8, '\0') + "1.1", -2, false}, // the "v" is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        state().config.CropSettings[0][0] = 0;
        write(c.header, 1292, 0x11);
        EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), c.result);
        if (c.result == 1) {
            EXPECT_EQ(state().config.CropSettings[0][0], c.crop_reset ? 6 : 0x1111);
        }
    }
}

TEST_F(Config, ShortFiles) {
    state().config.CropSettings[2][4] = 0x7777;
    write(compatible("1.1"), 1300 - 32, 0x22); // the last 24 bytes of the block are missing
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), 1);
    EXPECT_EQ(state().config.PortAddress, 0x2222);
    EXPECT_EQ(state().config.CropSettings[2][4], 0x7777); // kept
    write(compatible("1.1"), 1000 - 32, 0x22);
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), -1);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigTooShort);
    pvtest::write_file(file(), "Strobix");
    EXPECT_EQ(orlanda::ORL_LOADCONFIGURATION(), -1);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigTooShort);
    // Without a path (STROBIXCF missing at load) nothing can be saved.
    state().ConfigPath[0] = '\0';
    EXPECT_EQ(orlanda::ORL_SAVECONFIGURATION(), 0);
}

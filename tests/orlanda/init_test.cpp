// Initialization and exit through the simulated card: the traffic in its order, each initialization
// error, the display-mode table, and what exit saves.
#include "card_fixture.h"
#include "colors.h"
#include "config.h"
#include "init.h"
#include "mixer.h"
#include "registers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using machine::card::I2cWrite;
using machine::card::kI2cColorControl;
using machine::card::kI2cColorTable;
using machine::card::kI2cDecoder;
using orlanda::state;
using Write = std::pair<uint8_t, uint8_t>;

class Init : public pvtest::OnCard {
  protected:
    // The card's register writes without the I2C line changes on register 0x18.
    static std::vector<Write> register_writes() {
        std::vector<Write> writes;
        for (const Write& w : machine::card::write_log())
            if (w.first != 0x18) writes.push_back(w);
        return writes;
    }
    // Where `w` is first written at or after `from`, counting all register writes; npos when never.
    static size_t find_write(const Write& w, size_t from = 0) {
        const auto& log = machine::card::write_log();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i] == w) return i;
        return std::string::npos;
    }
    static std::vector<I2cWrite> i2c_to(uint8_t device) {
        std::vector<I2cWrite> writes;
        for (const I2cWrite& w : machine::card::i2c_log())
            if (w.device == device) writes.push_back(w);
        return writes;
    }
    // A saved configuration with one 16-bit value of the file changed.
    void save_with_word(size_t offset, uint16_t value) {
        ASSERT_EQ(orlanda::ORL_SAVECONFIGURATION(), 1);
        std::string bytes = pvtest::read_file(config_file());
        ASSERT_EQ(bytes.size(), 1324u);
        bytes[offset] = static_cast<char>(value);
        bytes[offset + 1] = static_cast<char>(value >> 8);
        pvtest::write_file(config_file(), bytes);
    }
};

// The 43 register defaults of variant 0, as (register, value).
std::vector<Write> variant0_register_defaults() {
    const orlanda::State& s = state();
    std::vector<Write> pairs;
    for (int i = 0; i < s.config.register_count; ++i)
        pairs.emplace_back(s.config.RegisterDefaults[i][0], s.config.RegisterDefaults[i][1]);
    return pairs;
}

} // namespace

TEST_F(Init, Variant0WithoutAFileProgramsTheCardInOrder) {
    machine::trace_ports(true);
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    const orlanda::State& s = state();
    EXPECT_EQ(s.InitError, orlanda::kInitOk);
    EXPECT_EQ(s.CardVariant, 0);
    EXPECT_EQ(s.CardRevision, 1);
    EXPECT_EQ(s.ModeIndex, 0); // 640 x 480
    EXPECT_EQ(s.AcquisitionWidth, 685);
    EXPECT_EQ(s.AcquisitionHeight, 461);

    // The register defaults go out as 16-bit writes to the index port, one after the other.
    const std::vector<Write> defaults = variant0_register_defaults();
    ASSERT_EQ(defaults.size(), 43u);
    const auto& trace = machine::port_trace();
    auto first_word = std::find_if(trace.begin(), trace.end(), [](auto& a) { return a.word && a.write; });
    ASSERT_NE(first_word, trace.end());
    for (size_t i = 0; i < defaults.size(); ++i) {
        const machine::PortAccess& a = first_word[static_cast<std::ptrdiff_t>(i)];
        EXPECT_TRUE(a.word && a.write && a.port == 0x2AD6) << i;
        EXPECT_EQ(a.value, defaults[i].first | defaults[i].second << 8) << i;
    }

    // Then 0x4C, 0x40's high bits, the 0x12 pair under 0x13 = 0 and 1 -- in this order.
    size_t at = find_write(defaults.back());
    for (const Write& w : {Write{0x4C, 0x12}, Write{0x40, 0xA3}, Write{0x13, 0x00}, Write{0x12, 0x1B},
                           Write{0x13, 0x01}, Write{0x12, 0xA3}}) {
        at = find_write(w, at + 1);
        ASSERT_NE(at, std::string::npos) << int(w.first);
    }
    const size_t pair_written = at;

    // The decoder defaults, then the colours (hue with its offset), then source and input format.
    const std::vector<I2cWrite> expected_i2c = {
        {kI2cDecoder, 0x00, 0x64},      {kI2cDecoder, 0x01, 0x35},
        {kI2cDecoder, 0x02, 0x0A},      {kI2cDecoder, 0x03, 0xF8},
        {kI2cDecoder, 0x04, 0xCD},      {kI2cDecoder, 0x05, 0xFE},
        {kI2cDecoder, 0x06, 0x22},      {kI2cDecoder, 0x07, 0x00},
        {kI2cDecoder, 0x08, 0x77},      {kI2cDecoder, 0x09, 0xE0},
        {kI2cDecoder, 0x0A, 0x42},      {kI2cDecoder, 0x0B, 0x00},
        {kI2cColorControl, 0x00, 0x3F}, {kI2cColorControl, 0x01, 0x12},
        {kI2cColorControl, 0x02, 0x16}, {kI2cColorControl, 0x03, 0x22},
        {kI2cColorControl, 0x04, 0x20}, {kI2cColorControl, 0x05, 0x20},
        {kI2cColorControl, 0x06, 0x20}, {kI2cColorControl, 0x07, 0x20},
        {kI2cColorControl, 0x08, 0x20}, {kI2cColorControl, 0x09, 0x20},
        {kI2cColorControl, 0x0A, 0x3F}, {kI2cColorControl, 0x0B, 0x00},
        {kI2cColorControl, 0x0C, 0x81}, {kI2cColorControl, 0x0D, 0x10},
        {kI2cColorControl, 0x0E, 0x00}, {kI2cColorControl, 0x0F, 0x00},
        {kI2cColorControl, 0x00, 0x3F}, {kI2cColorControl, 0x01, 0x12},
        {kI2cColorControl, 0x02, 0x20}, {kI2cDecoder, 0x07, 0x00}, // colours 0..3
        {kI2cColorControl, 0x04, 0x20}, {kI2cColorControl, 0x05, 0x20},
        {kI2cColorControl, 0x06, 0x20},                             // colours 4..6
        {kI2cDecoder, 0x0A, 0x42},                                  // source 0
        {kI2cDecoder, 0x06, 0x22},      {kI2cDecoder, 0x08, 0x77},  // its input format (option bit 0)
        {kI2cDecoder, 0x06, 0x22},      {kI2cDecoder, 0x08, 0x77}}; // the input format of the configuration
    const auto& i2c = machine::card::i2c_log();
    EXPECT_EQ(i2c, expected_i2c);
    ASSERT_FALSE(i2c.empty());
    EXPECT_GT(i2c.front().at, pair_written);

    // The source's options and crop window (registers 0x20, 0x30, 0x22..0x29), then 0x06's megabyte.
    const size_t source_selected = i2c[35].at;
    EXPECT_NE(find_write({0x30, 0x06}, source_selected), std::string::npos);
    for (const Write& w : {Write{0x22, 16}, Write{0x23, 0}, Write{0x24, 32}, Write{0x25, 0},
                           Write{0x26, 0xBC}, Write{0x27, 2}, Write{0x28, 0xEC}, Write{0x29, 1}})
        EXPECT_NE(find_write(w, source_selected), std::string::npos) << int(w.first);
    EXPECT_EQ(machine::card::register_value(0x20) & 0xB0, 0x20); // options 0x0B: bit 7 off, 5 on, 4 off
    const auto writes = register_writes();
    EXPECT_EQ(writes.back(), (Write{0x06, 0x1F})) << "the memory's megabyte comes last";
    EXPECT_EQ(machine::card::register_value(0x50) & 1, 0); // no interlace in this mode
    EXPECT_EQ(s.SettingsSnapshot.VideoAddress, 15);
    EXPECT_EQ(std::memcmp(s.SettingsSnapshot.ColorSettings, s.config.ColorSettings, 8), 0);
}

TEST_F(Init, Variant1TakesItsOwnDefaultsAndColourTable) {
    use_card(1, 0);
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    const orlanda::State& s = state();
    EXPECT_EQ(s.CardVariant, 1);
    EXPECT_EQ(s.CardRevision, 0);
    EXPECT_EQ(machine::card::register_value(0x4C), 0x13); // entry 0's value for variant 1
    EXPECT_EQ(find_write({0x13, 0x00}), std::string::npos) << "no 0x12 pair on variant 1";
    EXPECT_EQ(machine::card::register_value(0x12), 0x2A); // variant 1's default, no pair written after

    const auto decoder = i2c_to(kI2cDecoder);
    ASSERT_GE(decoder.size(), 25u);
    EXPECT_EQ(decoder[0], (I2cWrite{kI2cDecoder, 0x00, 0x50}));
    EXPECT_EQ(decoder[24], (I2cWrite{kI2cDecoder, 0x18, 0xF3}));
    EXPECT_EQ(decoder[25], (I2cWrite{kI2cDecoder, 0x07, 0x80})); // hue 0x00 sent with its offset
    EXPECT_EQ(decoder[26], (I2cWrite{kI2cDecoder, 0x0E, 0x78})); // source 0

    // Colour 0 (0x80, device value 0x20) rewrites the table: update bit off, 256 entries, back on.
    const auto table = i2c_to(kI2cColorTable);
    ASSERT_EQ(table.size(), 1u + 1 + 256 + 1);
    EXPECT_EQ(table[0], (I2cWrite{kI2cColorTable, 0x00, 0x6A})); // the decoder default
    EXPECT_EQ(table[1], (I2cWrite{kI2cColorTable, 0x00, 0x2A}));
    for (int e = 0; e < 256; ++e) ASSERT_EQ(table[2 + e].data, std::max(e - 96, 0)) << e;
    EXPECT_EQ(table.back(), (I2cWrite{kI2cColorTable, 0x00, 0x6A}));
}

TEST_F(Init, EachFailureHasItsCode) {
    struct Case {
        const char* strobixcf; // null: unset
        orlanda::InitErrorCode error;
    } cases[] = {
        {nullptr, orlanda::kInitStrobixcfUnset},      {"VIDEO A2AD6 I11", orlanda::kInitStrobixcfNoDrive},
        {"C:\\", orlanda::kInitStrobixcfNoPort},      {"C:\\ A3000 I11", orlanda::kInitStrobixcfBadPort},
        {"C:\\ A2AD6", orlanda::kInitStrobixcfNoIrq}, {"C:\\ A2AD6 I7", orlanda::kInitStrobixcfBadIrq},
        {"C:\\ A2A00 I11", orlanda::kInitNoCard}, // nobody answers at 0x2A00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strobixcf ? c.strobixcf : "(unset)");
        state() = orlanda::State{};
        if (c.strobixcf)
            setenv("STROBIXCF", c.strobixcf, 1);
        else
            unsetenv("STROBIXCF");
        machine::card::clear_write_log();
        EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
        EXPECT_EQ(orlanda::SKXGETDLLINITERROR(), c.error);
        if (c.error != orlanda::kInitNoCard) {
            EXPECT_TRUE(machine::card::write_log().empty()) << "the card was touched";
        }
    }
    EXPECT_EQ(state().config.PortAddress, 0x2A00);

    setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    machine::card::remove();
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitNoCard);
}

TEST_F(Init, TheCardSitsWhereTheLibraryLooksForIt) {
    // The card takes its port from STROBIXCF by the library's own rules, so every value the library
    // accepts finds the card: any case in the name, leading blanks and tabs, the old digit values.
    struct Case {
        const char* name;
        const char* value;
        uint16_t port;
    } cases[] = {
        {"STROBIXCF", " C:\\tmp\\data A2AB6 I11", 0x2AB6}, // a leading blank; not the default port
        {"STROBIXCF", "\t C:\\ a2a40 i11", 0x2A40},
        {"strobixcf", "C:\\ A2A40 I11", 0x2A40},
        {"STROBIXCF", "C:\\ A2A:0 I11", 0x2AA0}, // ':' counts 10, as the old reader had it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        unsetenv("STROBIXCF");
        setenv(c.name, c.value, 1);
        machine::card::install_from_environment();
        state() = orlanda::State{};
        EXPECT_EQ(orlanda::ORL_INITIALIZE(), 1);
        EXPECT_EQ(orlanda::SKXGETDLLINITERROR(), orlanda::kInitOk);
        EXPECT_EQ(state().config.PortAddress, c.port);
        unsetenv(c.name);
    }
}

TEST_F(Init, TheInterruptMustComeFromTheCardAndOnlyWhenAsked) {
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1) << "line 11 answers";
    EXPECT_EQ(machine::get_vector(11 + 0x68), nullptr) << "the vector is put back";
    EXPECT_EQ(machine::inp(0xA1), 0x00) << "the mask is put back";
    EXPECT_EQ(machine::card::register_value(0x82), 0x04); // line 11 is third in 5, 10, 11, 12

    // An interrupt already waiting on the line arrives while the card's request is off.
    machine::outp(0xA1, 0x08);
    machine::raise_irq(11);
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitNoInterrupt);
    EXPECT_EQ(machine::inp(0xA1), 0x08);

    // A line held in service by another device never lets the card's interrupt through.
    machine::reset();
    machine::use_manual_clock(true);
    use_card(0, 1);
    machine::set_vector(10 + 0x68, [] {}); // takes the interrupt, never ends it
    machine::raise_irq(10);
    setenv("STROBIXCF", "C:\\ A2AD6 I10", 1);
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitNoInterrupt);
}

TEST_F(Init, TheDisplayModeChoosesTheAlignmentRecord) {
    struct Case {
        int width, height;
        bool eight_bit;
        int index;
        orlanda::InitErrorCode error;
    } cases[] = {
        {640, 480, false, 0, orlanda::kInitOk},
        {1024, 768, false, 4, orlanda::kInitOk},
        {800, 600, true, 8, orlanda::kInitOk},
        {640, 240, false, 11, orlanda::kInitOk},
        {1280, 1024, false, 15, orlanda::kInitModeNotInTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        state() = orlanda::State{};
        std::filesystem::remove(config_file());
        machine::set_vga_mode(c.width, c.height, c.eight_bit);
        EXPECT_EQ(orlanda::ORL_INITIALIZE(), 1); // an unknown mode does not stop initialization
        EXPECT_EQ(state().InitError, c.error);
        EXPECT_EQ(state().ModeIndex, c.index);
        EXPECT_EQ(state().CurrentMode.DisplayWidth, c.width);
        EXPECT_EQ(state().CurrentMode.DisplayHeight, c.height);
        EXPECT_EQ(machine::card::register_value(0x50) & 1, c.index == 11 ? 1 : 0); // interlaced modes
    }
    // The new mode is kept in entry 15, saved with it, and found there next time.
    const orlanda::ModeRecord& spare = state().config.ModeTable[15];
    EXPECT_EQ(spare.flags, 0);
    EXPECT_EQ(spare.register_40_high, 2);
    ASSERT_EQ(orlanda::ORL_SAVECONFIGURATION(), 1);
    state() = orlanda::State{};
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 1);
    EXPECT_EQ(state().InitError, orlanda::kInitOk);
    EXPECT_EQ(state().ModeIndex, 15);
}

TEST_F(Init, FileFaultsStopItAndNoFileMeansDefaults) {
    ASSERT_FALSE(std::filesystem::exists(config_file()));
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 1);
    EXPECT_EQ(state().InitError, orlanda::kInitOk) << "a missing file is no error";

    pvtest::write_file(config_file(), std::string(1000, 'x'));
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigHeaderUnknown);
    pvtest::write_file(config_file(), std::string("Strobix Configuration v") + std::string(6, '\0') + "1.1");
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigTooShort);
    std::filesystem::remove(config_file());
    std::filesystem::create_directory(config_file()); // opens, but cannot be read
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitConfigReadError);
}

TEST_F(Init, AnEmptyAcquisitionWindowStopsIt) {
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    constexpr size_t kCropWidth = 1294 + 6, kCropHeight = 1294 + 8; // source 0's record
    save_with_word(kCropWidth, 1);
    state() = orlanda::State{};
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    EXPECT_EQ(state().InitError, orlanda::kInitAcquisitionNoWidth);

    std::filesystem::remove(config_file());
    state() = orlanda::State{};
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    save_with_word(kCropHeight, 0);
    state() = orlanda::State{};
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0) << "a crop height of 0 is taken as 1";
    EXPECT_EQ(state().InitError, orlanda::kInitAcquisitionNoHeight);
    EXPECT_EQ(state().AcquisitionWidth, 685);
}

TEST_F(Init, ExitSavesWhatChangedButTheColoursAndAddress) {
    ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
    orlanda::ORL_SETCOLOR(2, 0x10);
    state().config.VideoAddress = 3;
    orlanda::SKXSETLINEINVOL(0x4040);
    machine::card::install(0x2AD6, 0, 1); // registers as a fresh card, to see what exit writes
    orlanda::write_register(0x40, 0xA3);
    orlanda::write_mixer(0x22, 0xCC);
    orlanda::ORL_EXIT();
    EXPECT_EQ(machine::card::register_value(0x40), 0xA0) << "overlay off";
    EXPECT_EQ(machine::card::mixer_value(0x22), 0x00) << "master muted";

    const std::string saved = pvtest::read_file(config_file());
    ASSERT_EQ(saved.size(), 1324u);
    orlanda::ConfigBlock block;
    std::memcpy(&block, saved.data() + 32, sizeof block);
    EXPECT_EQ(block.VideoAddress, 15) << "put back from the snapshot";
    EXPECT_EQ(block.ColorSettings[2], 0x80);
    EXPECT_EQ(block.MixerLeft[2], 0x40) << "other settings are saved as they stand";
    EXPECT_EQ(block.MixerLeft[0], 0xC0) << "the master level is kept";
}

TEST_F(Init, ExitAfterAFailureSavesNothingButStillSilences) {
    machine::card::remove();
    EXPECT_EQ(orlanda::ORL_INITIALIZE(), 0);
    use_card(0, 1);
    orlanda::write_register(0x40, 0x03);
    orlanda::write_mixer(0x22, 0xCC);
    orlanda::ORL_EXIT();
    EXPECT_FALSE(std::filesystem::exists(config_file()));
    EXPECT_EQ(machine::card::register_value(0x40), 0x00);
    EXPECT_EQ(machine::card::mixer_value(0x22), 0x00);
}

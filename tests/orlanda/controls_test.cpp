// Colour controls, skew factors, mixer levels, source and crop, and the window registers, on an initialized
// card.
#include "card_fixture.h"
#include "colors.h"
#include "compatible.h"
#include "init.h"
#include "mixer.h"
#include "overlay.h"
#include "registers.h"
#include "skew.h"
#include "source.h"
#include "window.h"

#include <algorithm>
#include <vector>

namespace {

using machine::card::I2cWrite;
using machine::card::kI2cColorControl;
using machine::card::kI2cColorTable;
using machine::card::kI2cDecoder;
using orlanda::state;

class Controls : public pvtest::OnCard {
  protected:
    void initialize(int variant) {
        use_card(variant, 1);
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
        machine::card::clear_i2c_log();
        machine::card::clear_write_log();
    }
    static uint8_t reg(uint8_t r) { return machine::card::register_value(r); }
};

} // namespace

TEST_F(Controls, ColoursGoWhereTheVariantKeepsThem) {
    initialize(0);
    orlanda::SKXSETCOLOR(2, 0x1234); // only the low byte counts
    orlanda::ORL_SETCOLOR(3, 0x10);
    EXPECT_EQ(orlanda::ORL_GETCOLOR(2), 0x34);
    EXPECT_EQ(machine::card::i2c_log(),
              (std::vector<I2cWrite>{{kI2cColorControl, 0x02, 0x0D}, {kI2cDecoder, 0x07, 0x90}}));
    EXPECT_EQ(orlanda::ORL_GETCOLOR(8), 0);

    initialize(1);
    orlanda::ORL_SETCOLOR(5, 0x44);
    EXPECT_TRUE(machine::card::i2c_log().empty()) << "variant 1 keeps colour 5 only in the settings";
    EXPECT_EQ(orlanda::ORL_GETCOLOR(5), 0x44);
    orlanda::ORL_SETCOLOR(0, 0xFF); // device value 0x3F: every entry e becomes max(e - 65, 0)
    const auto& log = machine::card::i2c_log();
    ASSERT_EQ(log.size(), 258u);
    for (int e = 0; e < 256; ++e) ASSERT_EQ(log[1 + e].data, std::max(e - 65, 0)) << e;
    EXPECT_EQ(reg(0x20) & 1, 1) << "acquisition runs again";

    orlanda::ORL_RESETCOLORS();
    EXPECT_EQ(orlanda::ORL_GETCOLOR(0), 0x80);
    EXPECT_EQ(orlanda::ORL_GETCOLOR(5), 0x44) << "colours 1, 4, 5, 6 keep their values";
    const auto& reset = machine::card::i2c_log();
    ASSERT_GE(reset.size(), 2u);
    EXPECT_EQ(reset[reset.size() - 2], (I2cWrite{kI2cColorTable, 0x00, 0x6A}));
    EXPECT_EQ(reset.back(), (I2cWrite{kI2cDecoder, 0x07, 0x00})) << "the hue without its offset";
}

// Skew factors in a 640 x 480 mode (entry 0). The bits above a factor's mask come from the built-in
// record; a change lands in the current mode and its table slot, and the window is laid out with it.
TEST_F(Controls, SkewFactors) {
    initialize(0);
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 0);
    EXPECT_EQ(orlanda::SKXGETSKEWFACTOR(0), 0x2D);
    orlanda::SKXSETSKEWFACTOR(0, 0x30);
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(0), 0x30);
    EXPECT_EQ(state().CurrentMode.display_x_offset, 0x30);
    EXPECT_EQ(state().config.ModeTable[0].display_x_offset, 0x30) << "saved with the mode table";
    EXPECT_EQ(reg(0x41), 0x30) << "the display window moved with it";

    orlanda::ORL_SETSKEWFACTOR(4, 0x05);
    EXPECT_EQ(reg(0x4C), 0x05);
    orlanda::ORL_SETSKEWFACTOR(5, 1);
    EXPECT_EQ(reg(0x40) & 0xC0, 0x40);
    machine::card::clear_write_log();
    orlanda::ORL_SETSKEWFACTOR(6, 0x155); // built-in pair 0xA31B: 0xA000 kept above the mask
    const auto& log = machine::card::write_log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(
        std::vector(log.begin(), log.begin() + 4),
        (std::vector<std::pair<uint8_t, uint8_t>>{{0x13, 0x01}, {0x12, 0xA1}, {0x13, 0x00}, {0x12, 0x55}}));
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(6), 0x155);
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(7), 0);

    // A loaded file may hold other values; the reset takes the built-in ones.
    state().config.ModeTable[0].display_y_offset = state().CurrentMode.display_y_offset = 0x99;
    orlanda::SKXRESETSKEWFACTORS();
    const uint16_t builtin[7] = {0x2D, 0x20, 0x3FE, 0x20, 0x12, 2, 0x31B};
    for (uint16_t k = 0; k < 7; ++k) EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(k), builtin[k]) << k;
    EXPECT_EQ(reg(0x4C), 0x12);
    EXPECT_EQ(reg(0x40) & 0xC0, 0x80);
    EXPECT_EQ(reg(0x12), 0x1B);
    EXPECT_EQ(reg(0x41), 0x2D);
}

TEST_F(Controls, SkewFactorsOfTheZoomIndexAndOfVariant1) {
    initialize(1); // entry 0 of variant 1: zoom x offsets 0xC, 0xA, 5, 2
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(2), 0xC);
    orlanda::ORL_HORIZONTALZOOM(1);
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(2), 0xA);
    orlanda::ORL_SETSKEWFACTOR(2, 0x7);
    EXPECT_EQ(state().CurrentMode.zoom_x_offset[1], 0x7);
    EXPECT_EQ(state().CurrentMode.zoom_x_offset[0], 0xC);

    // Variant 1 has no register 0x12 pair: nothing stored or written but the window laid out again.
    machine::card::clear_write_log();
    orlanda::ORL_SETSKEWFACTOR(6, 0x155);
    EXPECT_EQ(orlanda::ORL_GETSKEWFACTOR(6), 0);
    bool pair_written = false, window_written = false;
    for (const auto& [r, value] : machine::card::write_log()) {
        pair_written = pair_written || r == 0x12 || r == 0x13;
        window_written = window_written || r == 0x41;
    }
    EXPECT_FALSE(pair_written);
    EXPECT_TRUE(window_written);
}

TEST_F(Controls, ServiceEntry) {
    initialize(0);
    const auto* block = reinterpret_cast<const uint16_t*>(orlanda::SKXDOUNDOCFUNCTION(0, -4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, orlanda::SKXGETPORTADDRESS()) << "the configuration block, port first";

    struct Case {
        uint16_t value;
        int16_t code;
        uint8_t reg, mask, bits;
    } cases[] = {
        {3, -6, 0x40, 0xC0, 0xC0}, {7, -6, 0x40, 0xC0, 0xC0}, // 7 is not a value for the two bits
        {1, -6, 0x40, 0xC0, 0x40}, {0x0100, -3, 0x20, 0x30, 0x20}, {0x0001, -3, 0x20, 0x30, 0x10},
        {0, -2, 0x20, 0x80, 0x80}, {5, -2, 0x20, 0x80, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(orlanda::SKXDOUNDOCFUNCTION(c.value, c.code), 0);
        EXPECT_EQ(reg(c.reg) & c.mask, c.bits) << c.value;
    }
    orlanda::SKXDOUNDOCFUNCTION(0, -1);
    EXPECT_EQ(orlanda::SKXGETINPUTFORMAT(), 0);

    orlanda::ORL_SETCOLOR(1, 0x11);
    EXPECT_EQ(state().SettingsSnapshot.ColorSettings[1], 0x48);
    orlanda::SKXDOUNDOCFUNCTION(0, -5);
    EXPECT_EQ(state().SettingsSnapshot.ColorSettings[1], 0x11) << "saved at exit from now on";

    state().InitError = orlanda::kInitNoInterrupt;
    EXPECT_EQ(orlanda::SKXDOUNDOCFUNCTION(0, -9), 0);
    EXPECT_EQ(orlanda::SKXGETDLLINITERROR(), 0);
}

TEST_F(Controls, MixerLevelsAreStoredAndSentAsOneValue) {
    initialize(0);
    struct Case {
        int16_t (*set)(uint16_t);
        uint16_t (*get)();
        uint16_t level;
        uint8_t mixer_register, sent;
    } cases[] = {
        {orlanda::SKXSETMASTERVOL, orlanda::SKXGETMASTERVOL, 0xF0F0, 0x22, 0xFF},
        {orlanda::SKXSETMASTERVOL, orlanda::SKXGETMASTERVOL, 0x1234, 0x22, 0x13},
        {orlanda::SKXSETMICVOL, orlanda::SKXGETMICVOL, 0xFFFF, 0x0A, 0x07},
        {orlanda::SKXSETLINEINVOL, orlanda::SKXGETLINEINVOL, 0x7070, 0x2E, 0x77},
        {orlanda::SKXSETFMVOL, orlanda::SKXGETFMVOL, 0x8000, 0x26, 0x80},
        {orlanda::SKXSETLINE2VOL, orlanda::SKXGETLINE2VOL, 0x0010, 0x28, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(c.set(c.level), 0);
        EXPECT_EQ(machine::card::mixer_value(c.mixer_register), c.sent);
        EXPECT_EQ(c.get(), c.level);
    }
}

TEST_F(Controls, SourceAndCropWindow) {
    initialize(1);
    state().config.SourceOptions[1] = 0x06;       // format 0, bit 7 off, bit 5 off, bit 4 on
    EXPECT_EQ(orlanda::ORL_SETVIDEOSOURCE(5), 1); // taken AND 3
    EXPECT_EQ(orlanda::ORL_GETVIDEOSOURCE(), 1);
    const std::vector<I2cWrite> expected = {
        {kI2cDecoder, 0x0E, 0x7D}, {kI2cDecoder, 0x06, 0x32}, {kI2cDecoder, 0x08, 0x38}};
    EXPECT_EQ(machine::card::i2c_log(), expected);
    EXPECT_EQ(orlanda::ORL_GETINPUTFORMAT(), 0);
    EXPECT_EQ(reg(0x20) & 0xB0, 0x10);

    orlanda::SKXSETCROPWINSIZE(0, 0);
    EXPECT_EQ(orlanda::SKXGETCROPFACTOR(3), 1);
    EXPECT_EQ(orlanda::SKXGETCROPFACTOR(4), 1);
    EXPECT_EQ(state().AcquisitionWidth, 1);
    EXPECT_EQ(reg(0x26), 16) << "the end is the start for one pixel";
    orlanda::SKXSETVIDEOINPUTSTART(0x47);
    EXPECT_EQ(orlanda::SKXGETCROPFACTOR(0), 0x07);
    EXPECT_EQ(reg(0x30), 0x07);
    orlanda::SKXRESETCROPFACTORS();
    const uint16_t defaults[5] = {6, 16, 32, 685, 461};
    for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(orlanda::SKXGETCROPFACTOR(i), defaults[i]);
    EXPECT_EQ(orlanda::SKXGETCROPFACTOR(5), 0);

    // Source 3 has no stored record: its crop changes stay out of the saved settings.
    orlanda::ORL_SETVIDEOSOURCE(3);
    orlanda::SKXSETCROPWINPOSITION(40, 50);
    EXPECT_EQ(orlanda::SKXGETCROPFACTOR(1), 40);
    for (const auto& record : state().config.CropSettings) EXPECT_NE(record[1], 40);
}

TEST_F(Controls, WindowRegisters) {
    initialize(0);
    orlanda::capture_address(10, 7);
    EXPECT_EQ(reg(0x2A), 0x10);
    EXPECT_EQ(reg(0x2B), 0x18);
    EXPECT_EQ(reg(0x2C), 0x00);

    // Scaled 320 x 240 from 685 x 461: factors 30 and 34 (two fields, as 34 > 32).
    orlanda::scale_factors(320, 240);
    EXPECT_EQ(reg(0x21) & 0x0C, 0x0C);
    EXPECT_EQ(reg(0x2D), 30);
    EXPECT_EQ(reg(0x2E), 34);
    EXPECT_EQ(reg(0x2F), 34);
    EXPECT_EQ(reg(0x20) & 0x04, 0);
    orlanda::scale_factors(160, 120);
    EXPECT_EQ(reg(0x2E), 17);
    EXPECT_EQ(reg(0x20) & 0x04, 0x04) << "single field";

    // Unscaled and wider than acquired: clamped to 685; partly off screen: the start is the offset alone.
    orlanda::display_window(-20, -10, 800, 100);
    const int dx = 0x2D, dy = 0x20; // entry 0's display offsets
    EXPECT_EQ(reg(0x41) | reg(0x42) << 8, dx);
    EXPECT_EQ(reg(0x43) | reg(0x44) << 8, dy);
    EXPECT_EQ(reg(0x45) | reg(0x46) << 8, -20 + 685 - 1 + dx);
    EXPECT_EQ(reg(0x47) | reg(0x48) << 8, -10 + 100 - 1 + dy);
}

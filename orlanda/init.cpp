// init.cpp: initialization and exit. Initialization reads the configuration, makes sure a card answers
// at the port and that its interrupt arrives, recognises the VGA mode (the overlay's alignment depends on
// it), and programs the card: register defaults, decoder defaults, colours, source, interlace and the
// video memory's address. Exit saves what the user changed and leaves the card quiet.
#include "init.h"

#include "colors.h"
#include "config.h"
#include "defaults.h"
#include "machine/card/card_map.h"
#include "machine/machine.h"
#include "mixer.h"
#include "registers.h"
#include "source.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <cstring>

namespace orlanda {

namespace {

namespace card = machine::card;

volatile bool g_interrupt_seen = false;

// The line test's handler: it notes the interrupt, ends it at the controllers, and stops the card asking.
void line_test_handler() {
    g_interrupt_seen = true;
    if ((state().VideoIrq & 0x0F) >= 8) machine::outp(0xA0, 0x20);
    machine::outp(0x20, 0x20);
    write_register(card::kRegIrqTest, 0x00);
}

// Waits until the tick count has moved on by `ticks`. The machine's clock moves on to the next tick when
// a reading shows the same count as the one before, so the wait costs no wall time and needs no sleep.
void wait_ticks(uint32_t ticks) {
    const uint32_t start = machine::bios_ticks();
    while (machine::bios_ticks() - start < ticks) {
    }
}

// The mixer keeps what is written to it: five registers changed, read back and restored.
bool mixer_answers() {
    const uint8_t regs[5] = {0x22, 0x0A, 0x26, 0x2E, 0x28};
    uint8_t saved[5];
    for (int i = 0; i < 5; ++i) saved[i] = read_mixer(regs[i]);
    const struct {
        uint8_t reg, value;
    } test_writes[5] = {{0x22, 0x11}, {0x26, 0xFF}, {0x28, 0x33}, {0x2E, 0x99}, {0x0A, 0x15}},
      checks[5] = {{0x26, 0xFF}, {0x0A, 0x15}, {0x28, 0x33}, {0x2E, 0x99}, {0x22, 0x11}};
    for (const auto& w : test_writes) write_mixer(w.reg, w.value);
    for (const auto& c : checks)
        if (read_mixer(c.reg) != c.value) return false;
    const int restore_order[5] = {1, 2, 3, 4, 0}; // 0x0A, 0x26, 0x2E, 0x28, 0x22
    for (int i : restore_order) write_mixer(regs[i], saved[i]);
    return true;
}

// Zero width or height of the acquisition window read back from its registers ends initialization.
InitErrorCode read_acquisition_window() {
    State& s = state();
    auto ten_bits = [](uint8_t low_reg) { // low byte first, then bits 8-9 from the register after it
        const int low = read_register(low_reg);
        return low | (read_register(static_cast<uint8_t>(low_reg + 1)) & 3) << 8;
    };
    const int x_start = ten_bits(card::kRegCropXStart), x_end = ten_bits(card::kRegCropXEnd);
    const int y_start = ten_bits(card::kRegCropYStart), y_end = ten_bits(card::kRegCropYEnd);
    if (x_end == x_start) return kInitAcquisitionNoWidth;
    s.AcquisitionWidth = static_cast<uint16_t>(x_end - x_start + 1);
    if (y_end == y_start) return kInitAcquisitionNoHeight;
    s.AcquisitionHeight = static_cast<uint16_t>(y_end - y_start + 1);
    return kInitOk;
}

void use_variant_defaults() {
    State& s = state();
    load_variant_defaults(s.config, s.CardVariant);
    set_mixer_and_source_defaults(s.config);
}

// The card programmed from the configuration, in the order the card needs it.
void program_card() {
    State& s = state();
    ConfigBlock& c = s.config;
    for (int i = 0; i < std::min<int>(c.register_count, 64); ++i)
        write_register_word(c.RegisterDefaults[i][0], c.RegisterDefaults[i][1]);
    write_register(0x4C, static_cast<uint8_t>(s.CurrentMode.register_4c[0]));
    if (c.DefaultReg40High < 4)
        change_register_bits(0x40, 0xC0, static_cast<uint8_t>(c.DefaultReg40High << 6));
    if (s.CardVariant == 0) {
        write_register(0x13, 0x00);
        write_register(0x12, s.CurrentMode.register_12_pair[0]);
        write_register(0x13, 0x01);
        write_register(0x12, s.CurrentMode.register_12_pair[1]);
    }
    for (int g = 0; g < std::min<int>(c.decoder_count, 4); ++g) {
        const DecoderGroup& group = c.DecoderDefaults[g];
        for (int p = 0; p < std::min<int>(group.count, 32); ++p)
            i2c_write(static_cast<uint8_t>(group.device), group.pairs[p][0], group.pairs[p][1]);
    }
    for (int i = 0; i < 7; ++i) apply_color_control(i);
    ORL_SETVIDEOSOURCE(c.VideoSource);
    ORL_SETINPUTFORMAT(c.InputFlags & 1);
    if (s.CurrentMode.flags & 0x02) change_register_bits(card::kRegFieldMode, 0, card::kFieldInterlace);
    change_register_bits(card::kRegVideoAddress, 0x0F, static_cast<uint8_t>(c.VideoAddress & 0x0F));
}

int16_t fail(InitErrorCode code) {
    state().InitError = code;
    return 0;
}

} // namespace

bool detect_card() {
    const uint16_t index_port = state().config.PortAddress;
    write_register(static_cast<uint8_t>(index_port), 0x00);
    write_register(card::kRegControl, card::kControlNormal);
    uint8_t kept[81];
    bool all_ones = true;
    for (int r = 0; r <= 80; ++r) {
        kept[r] = read_register(static_cast<uint8_t>(r));
        all_ones = all_ones && kept[r] == 0xFF;
    }
    if (all_ones) return false;
    write_register(card::kRegControl, card::kControlAllOnes);
    for (int r = 81; r >= 1; --r)
        if (read_register(static_cast<uint8_t>(r)) != 0xFF) return false;
    write_register(card::kRegControl, card::kControlNormal);
    int equal = 0;
    for (int r = 80; r >= 0; --r) equal += read_register(static_cast<uint8_t>(r)) == kept[r];
    if (equal < 80) return false;
    for (int r = 81; r >= 1; --r) { // the index port reads back what was written to it
        machine::outp(index_port, static_cast<uint8_t>(r));
        if (machine::inp(index_port) != r) return false;
    }
    return mixer_answers();
}

bool test_interrupt_line() {
    const int line = state().VideoIrq & 0x0F;
    for (int k = 0; k < 4; ++k)
        if (card::kIrqLines[k] == line) write_register(card::kRegIrqRoute, static_cast<uint8_t>(1 << k));
    const int vector = line < 8 ? line + 8 : line + 0x68;
    const uint16_t mask_port = line < 8 ? 0x21 : 0xA1;
    const uint8_t mask_bit = static_cast<uint8_t>(1 << (line & 7));

    write_register(card::kRegIrqTest, 0x00);
    g_interrupt_seen = false;
    const machine::InterruptHandler saved_vector = machine::get_vector(vector);
    machine::set_vector(vector, line_test_handler);
    const uint8_t saved_mask = machine::inp(mask_port);
    machine::outp(mask_port, saved_mask & ~mask_bit);
    machine::enable_interrupts();

    wait_ticks(10);
    bool arrived = false;
    if (!g_interrupt_seen) { // nothing may come while the card's request is off
        write_register(card::kRegIrqTest, 0x01);
        wait_ticks(10);
        write_register(card::kRegIrqTest, 0x00);
        arrived = g_interrupt_seen;
    }
    machine::outp(mask_port, saved_mask);
    machine::set_vector(vector, saved_vector);
    return arrived;
}

bool identify_display_mode() {
    State& s = state();
    machine::outp(0x3D4, 0x01);
    int width = (machine::inp(0x3D5) + 1) * 8;
    machine::outp(0x3D4, 0x12);
    const int vertical_end = machine::inp(0x3D5);
    machine::outp(0x3D4, 0x07);
    const int overflow = machine::inp(0x3D5);
    const int height = vertical_end + 256 * ((overflow >> 1) & 1) + 512 * ((overflow >> 6) & 1) + 1;
    machine::inp(0x3DA);
    machine::outp(0x3C0, 0x30); // mode control, with the palette-access bit so the screen stays on
    const uint16_t eight_bit = machine::inp(0x3C1) & 0x40;
    if (eight_bit) width /= 2; // 8-bit pixels take two clocks each

    for (int i = 0; i < 16; ++i) {
        const ModeRecord& m = s.config.ModeTable[i];
        if (m.DisplayWidth == width && m.DisplayHeight == height && (m.flags & 0x40) == eight_bit) {
            s.ModeIndex = static_cast<uint16_t>(i);
            s.CurrentMode = m;
            return true;
        }
    }
    ModeRecord& spare = s.config.ModeTable[15];
    spare.DisplayWidth = static_cast<uint16_t>(width);
    spare.DisplayHeight = static_cast<uint16_t>(height);
    spare.flags = eight_bit;
    spare.register_40_high = s.config.DefaultReg40High;
    s.ModeIndex = 15;
    s.CurrentMode = spare;
    return false;
}

extern "C" {

int16_t ORL_INITIALIZE() {
    State& s = state();
    s.InitError = kInitOk;
    const int loaded = ORL_LOADCONFIGURATION();
    if (loaded < 0) return 0;
    s.InitError = kInitOk; // a missing file only means the defaults
    machine::outp(s.config.PortAddress, static_cast<uint8_t>(s.config.PortAddress));
    if (!detect_card()) return fail(kInitNoCard);
    if (!test_interrupt_line()) return fail(kInitNoInterrupt);
    const uint16_t data_port = static_cast<uint16_t>(s.config.PortAddress + 1);
    write_register(card::kRegControl, card::kControlNormal);
    s.CardRevision = machine::inp(data_port) >> 4;
    write_register(0x12, 0x26);
    write_register(0x13, 0x01);
    const int probe = machine::inp(data_port) & 3;
    s.CardVariant = probe == 1 || probe == 2 ? 1 : 0;
    if (loaded == 0) use_variant_defaults();
    if (!identify_display_mode()) s.InitError = kInitModeNotInTable; // it goes on with the new entry
    program_card();
    if (const InitErrorCode error = read_acquisition_window(); error != kInitOk) return fail(error);
    s.HalfWidthMode = (s.CurrentMode.flags & 0x80) ? 1 : 0;
    s.SettingsSnapshot.VideoAddress = s.config.VideoAddress;
    std::memcpy(s.SettingsSnapshot.ColorSettings, s.config.ColorSettings, 8);
    return 1;
}

void ORL_EXIT() {
    State& s = state();
    if (s.InitError == kInitOk) {
        s.config.VideoAddress = s.SettingsSnapshot.VideoAddress;
        std::memcpy(s.config.ColorSettings, s.SettingsSnapshot.ColorSettings, 8);
        ORL_SAVECONFIGURATION();
    }
    change_register_bits(0x40, 0x03, 0); // overlay off
    mute_master();
}

int16_t SKXINITIALIZE() {
    return ORL_INITIALIZE();
}

void SKXEXIT() {
    ORL_EXIT();
}

int16_t SKXGETDLLINITERROR() {
    return state().InitError;
}

} // extern "C"

} // namespace orlanda

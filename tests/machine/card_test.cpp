// The simulated card as the library's detection, probes and sequences see it.
#include "machine/card/card.h"
#include "machine/machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Talks to the simulated card through its I/O ports and checks what comes back: register contents,
// I2C traffic, interrupts, status bits and mapped video memory. Nearly all traffic goes through an
// index port at kPort and a data port one above it, so each access first selects a register. The
// fixture gives its tests a freshly reset machine with a card of variant 0, revision 1; the
// environment test stands outside it and does its own reset and cleanup.
constexpr uint16_t kPort = 0x2AD6;

uint8_t get(uint8_t reg) {
    machine::outp(kPort, reg);
    return machine::inp(kPort + 1);
}

// One word write does both steps: the low byte goes to the index port and the high byte to the
// data port, so the register stays selected afterwards.
void set(uint8_t reg, uint8_t value) {
    machine::outpw(kPort, static_cast<uint16_t>(reg | value << 8));
}

// The I2C lines through register 0x18, one change per write, as the library drives them.
void lines(int clock, int data) {
    uint8_t v = get(0x18);
    // Only bits 0 (clock) and 1 (data) are replaced; the register's other bits are written back as
    // read.
    v = static_cast<uint8_t>((v & ~3) | (clock ? 1 : 0) | (data ? 2 : 0));
    set(0x18, v);
}
// Sends three bytes, highest bit first. Data changes only while the clock is low, because a change
// while it is high means start or stop.
void i2c_write(uint8_t device, uint8_t sub, uint8_t data) {
    lines(1, 1);
    lines(1, 0); // start
    lines(0, 0);
    for (uint8_t byte : {device, sub, data}) {
        for (int b = 7; b >= 0; --b) {
            lines(0, (byte >> b) & 1);
            lines(1, (byte >> b) & 1);
            lines(0, (byte >> b) & 1);
        }
        // Data is let go high for the ninth clock, so a low bit 2 can only come from the addressed
        // device.
        lines(0, 1);
        lines(1, 1);
        EXPECT_EQ(get(0x18) & 4, 0); // acknowledged
        lines(0, 1);
    }
    // Data must be low before the clock rises, or there would be no rising edge left to signal the
    // stop.
    lines(0, 0);
    lines(1, 0);
    lines(1, 1); // stop
}

int g_seen = 0;
void handler() {
    ++g_seen;
    machine::outp(0xA0, 0x20);
    machine::outp(0x20, 0x20);
    set(0x83, 0x00);
}

class Card : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::reset();
        machine::card::install(kPort, 0, 1);
    }
    void TearDown() override { machine::reset(); }
};

} // namespace

TEST_F(Card, DetectionSeesItsRegisterFileAndIndexPort) {
    set(0xFF, 0x03);
    std::vector<uint8_t> first;
    bool all_ones = true;
    for (int r = 0; r <= 80; ++r) {
        first.push_back(get(static_cast<uint8_t>(r)));
        all_ones = all_ones && first.back() == 0xFF;
    }
    EXPECT_FALSE(all_ones);
    set(0xFF, 0x00);
    // With 0 in register 0xFF the others read as all ones; writing 3 again must bring back the
    // earlier values.
    for (int r = 81; r >= 1; --r) EXPECT_EQ(get(static_cast<uint8_t>(r)), 0xFF) << r;
    set(0xFF, 0x03);
    for (int r = 80; r >= 0;
         --r) { // the status register moves with the video (the library allows one change)
        if (r != 0x09) {
            EXPECT_EQ(get(static_cast<uint8_t>(r)), first[static_cast<size_t>(r)]) << r;
        }
    }
    for (int r = 81; r >= 1; --r) {
        machine::outp(kPort, static_cast<uint8_t>(r));
        EXPECT_EQ(machine::inp(kPort), r);
    }
    EXPECT_EQ(get(0xFF) >> 4, 1); // the revision
}

TEST_F(Card, TheVariantProbeAndTheMixer) {
    for (int variant : {0, 1}) {
        machine::card::install(kPort, variant, 2);
        set(0x12, 0x26);
        set(0x13, 0x01);
        // Register 0x13 is still selected by the write before, so this reads it back; 1 or 2 means
        // variant 1, 0 or 3 variant 0.
        const int bits = machine::inp(kPort + 1) & 3;
        EXPECT_EQ(bits == 1 || bits == 2 ? 1 : 0, variant);
        EXPECT_EQ(get(0xFF) >> 4, 2);
    }
    set(0x80, 0x26);
    set(0x81, 0x99);
    set(0x80, 0x22);
    set(0x81, 0x11);
    set(0x80, 0x26);
    // Reads 0x99 only if the write to mixer entry 0x22 left entry 0x26 alone.
    EXPECT_EQ(get(0x81), 0x99);
    EXPECT_EQ(machine::card::mixer_value(0x22), 0x11);
}

TEST_F(Card, I2cWritesAreDecodedAndLogged) {
    using machine::card::kI2cColorControl, machine::card::kI2cDecoder;
    i2c_write(kI2cDecoder, 0x07, 0x80);
    i2c_write(kI2cColorControl, 0x00, 0x3F);
    EXPECT_EQ(machine::card::i2c_log(), (std::vector<machine::card::I2cWrite>{
                                            {kI2cDecoder, 0x07, 0x80}, {kI2cColorControl, 0x00, 0x3F}}));
}

TEST_F(Card, TheInterruptTestRaisesTheRoutedLine) {
    g_seen = 0;
    machine::set_vector(11 + 0x68, handler);
    set(0x83, 0x01); // not routed yet: nothing
    EXPECT_EQ(g_seen, 0);
    set(0x82, 1 << 2); // the third line of 5, 10, 11, 12
    set(0x83, 0x01);
    EXPECT_EQ(g_seen, 1);
    EXPECT_EQ(machine::card::register_value(0x83), 0x00); // the handler cleared the request
}

TEST_F(Card, StatusBitsMoveAndVideoMemoryFollowsRegister6) {
    // Every poll of the library ends within its first few hundred reads.
    for (int bit : {0x04, 0x08, 0x10}) {
        // The cap of 1000 ends the loop even if a bit never moves, so the test fails instead of
        // hanging.
        int reads = 0;
        const int start = get(0x09) & bit;
        while ((get(0x09) & bit) == start && reads < 1000) ++reads;
        EXPECT_LT(reads, 300) << bit;
    }
    set(0x06, 0x1E); // megabyte 14
    uint16_t base = 0;
    ASSERT_TRUE(machine::allocate_descriptors(1, base));
    uint32_t linear = 0;
    // Maps 64 KB at physical 0xE00000 (14 << 20); the limit 0xFFFF below covers exactly that span.
    ASSERT_TRUE(machine::map_physical(14u << 20, 0x10000, linear));
    ASSERT_TRUE(machine::set_segment_base(base, linear));
    ASSERT_TRUE(machine::set_segment_limit(base, 0xFFFF));
    uint8_t* memory = machine::selector_memory(base);
    ASSERT_NE(memory, nullptr);
    memory[100] = 0x42;
    EXPECT_EQ(machine::card::video_memory()[100], 0x42);
}

TEST(CardFromEnvironment, PortVariantAndAbsence) {
    machine::reset();
    setenv("STROBIXCF", "C:\\VIDEO A2A40 I11", 1);
    setenv("PARVELA_CARD_VARIANT", "1", 1);
    machine::card::install_from_environment();
    machine::outp(0x2A40, 0xFF);
    machine::outp(0x2A41, 0x03);
    machine::outp(0x2A40, 0xFF);
    EXPECT_EQ(machine::inp(0x2A41) >> 4, 1);
    setenv("PARVELA_CARD", "none", 1);
    // Installing again with "none" must remove the card already there, after which its port reads
    // 0xFF.
    machine::card::install_from_environment();
    EXPECT_FALSE(machine::card::installed());
    EXPECT_EQ(machine::inp(0x2A41), 0xFF);
    // Environment variables outlive the test within the process, so they are removed here.
    unsetenv("PARVELA_CARD");
    unsetenv("PARVELA_CARD_VARIANT");
    unsetenv("STROBIXCF");
    machine::reset();
}

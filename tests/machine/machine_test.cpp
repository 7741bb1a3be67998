// The simulated PC: ports and the devices behind them, the interrupt controllers and vectors, the tick
// count, the protected-mode services and the VGA registers.
#include "machine/machine.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A device with a register file behind an index port and a data port, which logs what it is sent.
class Registers final : public machine::PortDevice {
  public:
    uint8_t index = 0;
    uint8_t values[256] = {};
    std::vector<int> log;
    uint8_t read(uint16_t port) override { return port == 0x300 ? index : values[index]; }
    void write(uint16_t port, uint8_t value) override {
        // Port and value share one number: 0x40 sent to port 0x300 is logged as 0x30040.
        log.push_back(port << 8 | value);
        if (port == 0x300)
            index = value;
        else
            values[index] = value;
        if (port == 0x301 && index == 0x83 && value == 1) machine::raise_irq(11);
    }
};

// A plain function has no fixture to count in, so the count is global and SetUp zeroes it for each
// test.
int g_interrupts = 0;
void handler() {
    ++g_interrupts;
    machine::outp(0xA0, 0x20); // end of interrupt on both controllers
    machine::outp(0x20, 0x20);
}

class Machine : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::reset();
        machine::attach(0x300, 2, &device);
        g_interrupts = 0;
    }
    void TearDown() override { machine::reset(); }
    Registers device;
};

} // namespace

TEST_F(Machine, PortsReachTheirDevicesAndWordsGoLowByteFirst) {
    EXPECT_EQ(machine::inp(0x250), 0xFF); // nobody there
    machine::outpw(0x300, 0x5A40);        // register 0x40 = 0x5A in one word
    EXPECT_EQ(device.values[0x40], 0x5A);
    EXPECT_EQ(device.log, (std::vector<int>{0x30040, 0x3015A}));
    EXPECT_EQ(machine::inp(0x300), 0x40); // the index port reads back
    EXPECT_EQ(machine::inpw(0x300), 0x5A40);
    machine::detach(&device);
    EXPECT_EQ(machine::inp(0x301), 0xFF);
}

TEST_F(Machine, InterruptsFollowTheControllersMasksAndEnds) {
    machine::set_vector(11 + 0x68, handler);
    machine::outp(0xA1, 0x08); // line 11 masked
    machine::outpw(0x300, 0x0183);
    EXPECT_EQ(g_interrupts, 0);
    machine::outp(0xA1, 0x00); // unmasked: the waiting interrupt comes
    EXPECT_EQ(g_interrupts, 1);
    // This one arrives only if the handler ended the previous interrupt.
    machine::outpw(0x300, 0x0183);
    EXPECT_EQ(g_interrupts, 2);
    machine::disable_interrupts();
    machine::outpw(0x300, 0x0183);
    EXPECT_EQ(g_interrupts, 2);
    machine::enable_interrupts();
    EXPECT_EQ(g_interrupts, 3);
    EXPECT_EQ(machine::get_vector(11 + 0x68), handler);
    EXPECT_EQ(machine::inp(0xA1), 0x00);
}

TEST_F(Machine, TheManualClockMovesOneTickPerReading) {
    machine::use_manual_clock(true);
    const uint32_t first = machine::bios_ticks();
    EXPECT_EQ(machine::bios_ticks(), first + 1);
    machine::use_manual_clock(false);
    // Read in its own statement, since the order in which arguments are evaluated is not fixed.
    // The real clock may stand still between readings, hence less or equal.
    const uint32_t a = machine::bios_ticks();
    EXPECT_LE(a, machine::bios_ticks());
}

TEST_F(Machine, DescriptorsMapADevicesMemory) {
    std::vector<uint8_t> video(0x100000, 0);
    machine::provide_memory(15u << 20, static_cast<uint32_t>(video.size()), video.data());
    EXPECT_EQ(machine::multiplex_1686(), 0);
    uint16_t base = 0;
    ASSERT_TRUE(machine::allocate_descriptors(16, base));
    const uint16_t step = machine::selector_increment();
    for (int i = 0; i < 16; ++i) {
        uint32_t linear = 0;
        // Sixteen pieces of 64 KB cover the megabyte at 15 MB; i = 1 gives physical 0xF10000.
        ASSERT_TRUE(machine::map_physical((15u * 16 + static_cast<uint32_t>(i)) * 0x10000, 0x10000, linear));
        ASSERT_TRUE(machine::set_segment_base(static_cast<uint16_t>(base + i * step), linear));
        // A limit is the last valid offset, not the size.
        ASSERT_TRUE(machine::set_segment_limit(static_cast<uint16_t>(base + i * step), 0xFFFF));
    }
    uint8_t* second = machine::selector_memory(static_cast<uint16_t>(base + step));
    ASSERT_NE(second, nullptr);
    second[2] = 0x7E;
    EXPECT_EQ(video[0x10000 + 2], 0x7E);
    machine::free_descriptor(base);
    EXPECT_EQ(machine::selector_memory(base), nullptr);
    // One service fails per round, so the chain of calls below must break at some point.
    for (const char* which : {"1686", "allocate", "map"}) {
        machine::fail_service(which);
        uint16_t b = 0;
        uint32_t l = 0;
        EXPECT_FALSE(machine::multiplex_1686() == 0 && machine::allocate_descriptors(1, b) &&
                     machine::map_physical(0, 0x10000, l))
            << which;
    }
    machine::fail_service("");
}

TEST_F(Machine, TheVgaReportsItsModeAndKeepsTheBorderColour) {
    struct Case {
        int width, height;
        bool eight_bit;
    } cases[] = {{640, 480, false}, {800, 600, true}, {1024, 768, false}, {640, 400, true}};
    for (const Case& c : cases) {
        machine::set_vga_mode(c.width, c.height, c.eight_bit);
        machine::outp(0x3D4, 0x01);
        // The register holds the character columns less one: 640 pixels read as 79, and (79 + 1) *
        // 8 = 640.
        int width = (machine::inp(0x3D5) + 1) * 8;
        machine::outp(0x3D4, 0x12);
        const int end = machine::inp(0x3D5);
        machine::outp(0x3D4, 0x07);
        const int overflow = machine::inp(0x3D5);
        // The last line needs ten bits, with bits 8 and 9 kept in the overflow register. For 600
        // lines it is 599 = 87 + 512, so bit 6 is set and bit 1 clear.
        const int height = end + 256 * ((overflow >> 1) & 1) + 512 * ((overflow >> 6) & 1) + 1;
        // Reading 0x3DA makes the next write to 0x3C0 an index; index and data share that port.
        machine::inp(0x3DA);
        machine::outp(0x3C0, 0x30);
        // With bit 6 set each pixel takes two clocks, so the 800-wide mode first computes as 1600.
        if (machine::inp(0x3C1) & 0x40) width /= 2;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    // The loop's last write to 0x3C0 was an index, so without this read 0x31 would be taken as
    // data.
    machine::inp(0x3DA);
    machine::outp(0x3C0, 0x31);
    machine::outp(0x3C0, 0x04);
    EXPECT_EQ(machine::vga_overscan(), 0x04);
}

// The card's registers, I2C bus and video memory as the library drives them through the simulated card.
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/machine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orlanda::state;

class Registers : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::reset();
        machine::card::install(0x2AD6, 0, 1);
        state() = orlanda::State{};
        state().config.PortAddress = 0x2AD6;
        state().config.VideoAddress = 15;
        orlanda::write_register(0x06, 0x0F); // the card's memory at megabyte 15
    }
    void TearDown() override { machine::reset(); }
};

} // namespace

TEST_F(Registers, RawAccessKeepsTheIndexAndReachesTheI2cBus) {
    machine::outp(0x2AD6, 0x33);            // a selection in progress
    orlanda::ORL_SETREGISTER(0x8A07, 0x80); // device 0x8A, subaddress 0x07
    orlanda::ORL_SETREGISTER(0x40, 0x03);
    EXPECT_EQ(machine::inp(0x2AD6), 0x33);
    EXPECT_EQ(machine::card::i2c_log(),
              (std::vector<machine::card::I2cWrite>{{machine::card::kI2cDecoder, 0x07, 0x80}}));
    EXPECT_EQ(machine::card::register_value(0x40), 0x03);
    EXPECT_EQ(orlanda::ORL_GETREGISTER(0x40), 0x03);
    machine::card::clear_write_log();
    EXPECT_EQ(orlanda::ORL_GETREGISTER(0x100), 0xFF);
    EXPECT_TRUE(machine::card::write_log().empty()); // the card was not touched
    EXPECT_EQ(orlanda::ORL_SETPORTADDRESS(0x2A00), 0);
    EXPECT_EQ(orlanda::ORL_GETPORTADDRESS(), 0x2AD6);
    orlanda::ORL_SETWRITEPROTECTMASK(0x1234);
    EXPECT_EQ(machine::card::register_value(0x07), 0x34);
    EXPECT_EQ(machine::card::register_value(0x08), 0x12);
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(9), 0);
}

TEST_F(Registers, ClearingTheVideoMemoryAcrossSelectorsAndInHalfWidth) {
    ASSERT_TRUE(orlanda::map_video_memory());
    uint8_t* memory = machine::card::video_memory();
    std::memset(memory, 0xAB, 0x100000);
    EXPECT_EQ(orlanda::ORL_CLEARVIDEORECT(0, 30, 1024, 4), 1);
    auto line_cleared = [&](int y, int pixels) {
        for (int x = 0; x < pixels; ++x)
            if (memory[static_cast<size_t>(y) * 2048 + 2 * x] != 0) return false;
        return true;
    };
    EXPECT_FALSE(line_cleared(29, 1));
    EXPECT_TRUE(line_cleared(30, 1024));
    EXPECT_TRUE(line_cleared(31, 1024)); // the last line of selector 0
    EXPECT_TRUE(line_cleared(32, 1024)); // the first of selector 1
    EXPECT_TRUE(line_cleared(33, 1024));
    EXPECT_FALSE(line_cleared(34, 1));
    std::memset(memory, 0xAB, 0x100000);
    state().HalfWidthMode = 1;
    orlanda::ORL_CLEARVIDEORECT(0, 0, 640, 1);
    EXPECT_TRUE(line_cleared(0, 320));
    EXPECT_EQ(memory[2 * 320], 0xAB); // 320 pixels, not 640
    EXPECT_EQ(orlanda::VideoLineSkip(320), 2048 - 640);
}

TEST_F(Registers, TheVideoAddressAndMappingFailures) {
    state().config.register_count = 2;
    state().config.RegisterDefaults[0][0] = 0x01;
    state().config.RegisterDefaults[1][0] = 0x06;
    state().config.RegisterDefaults[1][1] = 0x19;
    EXPECT_EQ(orlanda::ORL_SETVIDEOADDRESS(0x1E), 1);
    EXPECT_EQ(orlanda::ORL_GETVIDEOADDRESS(), 14);
    EXPECT_EQ(state().config.RegisterDefaults[1][1], 0x1E);
    EXPECT_EQ(machine::card::register_value(0x06) & 0x0F, 14);
    EXPECT_NE(orlanda::video_pixel_address(0, 40), nullptr);
    for (const auto& [service, border] : std::vector<std::pair<const char*, int>>{
             {"1686", 1}, {"allocate", 2}, {"map", 3}, {"base", 4}, {"limit", 5}}) {
        machine::fail_service(service);
        EXPECT_EQ(orlanda::ORL_SETVIDEOADDRESS(14), 0) << service;
        EXPECT_EQ(machine::vga_overscan(), border) << service;
        EXPECT_FALSE(orlanda::video_memory_mapped());
        EXPECT_EQ(orlanda::ORL_CLEARVIDEORECT(0, 0, 10, 10), 1); // nothing to clear, still 1
    }
    machine::fail_service("");
}

namespace {

// A card whose input's vertical sync follows a script, a level per read of the status register, the
// script repeating; it counts those reads until acquisition is first switched off.
class ScriptedSync : public machine::PortDevice {
  public:
    explicit ScriptedSync(const char* levels) : levels_(levels) {}
    int reads_before_stop = -1;

    uint8_t read(uint16_t port) override {
        if (port == 0x2AD6) return index_;
        if (index_ != machine::card::kRegStatus) return regs_[index_];
        const bool high = levels_[reads_++ % levels_.size()] == '1';
        return high ? machine::card::kStatusVerticalSync : 0;
    }
    void write(uint16_t port, uint8_t value) override {
        if (port == 0x2AD6) {
            index_ = value;
            return;
        }
        if (index_ == machine::card::kRegAcquisition && !(value & machine::card::kAcquisitionLive) &&
            reads_before_stop < 0)
            reads_before_stop = static_cast<int>(reads_);
        regs_[index_] = value;
    }

  private:
    std::string levels_;
    size_t reads_ = 0;
    uint8_t index_ = 0;
    uint8_t regs_[256] = {};
};

} // namespace

TEST_F(Registers, StoppingWaitsForTheSyncToRiseHoldAndRiseAgain) {
    // A rising edge, then the sync high, then one more rising edge; each wait gives up after 65535 reads.
    struct Case {
        const char* levels;
        int revision;
        int reads;
    } cases[] = {
        {"1100", 1, 3 + 2 + 1 + 1 + 2}, // the usual sync: high when the first edge's wait ends
        {"01", 1, 1 + 1 + 2 + 1 + 1},   // a pulse of one read: the sync has fallen again and is awaited
        {"0", 1, 1 + 65535 + 65535 + 1 + 65535}, // no input signal: three waits give up
        {"1", 1, 65535 + 1 + 1 + 65535 + 1},
        {"0", 0, 0}, // revision 0 does not wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.levels) + " revision " + std::to_string(c.revision));
        machine::card::remove();
        ScriptedSync card(c.levels);
        machine::attach(0x2AD6, 2, &card);
        state().CardRevision = static_cast<uint16_t>(c.revision);
        orlanda::write_register(machine::card::kRegAcquisition, machine::card::kAcquisitionLive);
        orlanda::VideoStop();
        EXPECT_EQ(card.reads_before_stop, c.reads);
        machine::detach(&card);
    }
}

TEST_F(Registers, StoppingAndResumingAcquisition) {
    state().CardRevision = 1;
    orlanda::write_register(0x20, 0x21);
    orlanda::VideoStop();
    EXPECT_EQ(machine::card::register_value(0x20), 0x20);
    orlanda::VideoResume();
    EXPECT_EQ(machine::card::register_value(0x20), 0x21);
    orlanda::wait_retrace_end(); // ends: the status bits move
}

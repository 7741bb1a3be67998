// The overlay window and the acquisition through their operations, on an initialized card (variant 0 in a
// 640 x 480 mode: display offsets 0x2D, 0x20; zoom x offset -2; zoom y offset 0x20; 685 x 461 acquired):
// the registers each operation programs and those it leaves alone, the waits it makes, the colour key
// through the VGA palette, and the acquisition window.
#include "card_fixture.h"
#include "compatible.h"
#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "source.h"

#include <set>
#include <vector>

namespace {

using orlanda::state;

// status_reads pairs these two: a byte written to the index port selects the register that the
// next access to the data port reaches.
constexpr uint16_t kIndexPort = 0x2AD6, kDataPort = 0x2AD7;

// Each test starts on variant 0, revision 1; a test of the older behaviour calls initialize again
// with revision 0, which replaces the card, the write log and the port trace.
class Overlay : public pvtest::OnCard {
  protected:
    void SetUp() override {
        OnCard::SetUp();
        initialize(0, 1);
    }
    void initialize(int variant, int revision) {
        use_card(variant, revision);
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
        // The log and the trace start after the library's own start-up, so its register writes and
        // waits do not count against the operation under test.
        machine::card::clear_write_log();
        machine::trace_ports(true);
    }
    static uint8_t reg(uint8_t r) { return machine::card::register_value(r); }
    // A 16-bit value lies in two neighbouring registers, low byte first: word(0x41) joins 0x41 and
    // 0x42.
    static int word(uint8_t low_reg) { return reg(low_reg) | reg(static_cast<uint8_t>(low_reg + 1)) << 8; }
    // The registers written since the log was cleared.
    static std::set<int> written() {
        // A set drops order and repeats; tests that care about either compare write_log itself.
        std::set<int> regs;
        for (const auto& [r, value] : machine::card::write_log()) regs.insert(r);
        return regs;
    }
    // Reads of the status register (sync, field, retrace) since tracing began: the waits made.
    static int status_reads() {
        // No register is selected until the trace shows an index write, so -1 keeps an earlier
        // data read from being counted.
        int index = -1, reads = 0;
        for (const machine::PortAccess& a : machine::port_trace()) {
            // Only the low byte is the index; a word write to this port carries more than that in
            // its value.
            if (a.port == kIndexPort && a.write) index = a.value & 0xFF;
            if (a.port == kDataPort && !a.write && !a.word && index == machine::card::kRegStatus) ++reads;
        }
        return reads;
    }
};

} // namespace

TEST_F(Overlay, DisplayWindowFollowsTheWindowClampedWhenUnscaled) {
    // The end registers hold the last pixel, not one past it: 100 + 320 - 1 = 419 before dx. A
    // window starting at -20 and 200 wide starts at 0 but still ends at 179.
    constexpr int dx = 0x2D, dy = 0x20;
    struct Case {
        const char* what;
        int16_t x, y;
        uint16_t width, height, scaling, horizontal_zoom;
        int start_x, start_y, end_x, end_y;
    } cases[] = {
        {"inside the screen", 100, 50, 320, 240, 0, 0, 100 + dx, 50 + dy, 419 + dx, 289 + dy},
        {"off the left and top edge", -20, -10, 200, 100, 0, 0, dx, dy, 179 + dx, 89 + dy},
        {"unscaled, wider than acquired", 0, 0, 800, 500, 0, 0, dx, dy, 684 + dx, 460 + dy},
        {"zoomed: not clamped in width", 0, 0, 800, 500, 0, 1, dx, dy, 799 + dx, 460 + dy},
        {"scaled: never clamped", 0, 0, 800, 500, 1, 0, dx, dy, 799 + dx, 499 + dy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zoom goes first because the window's layout depends on it, and it is set in every
        // case so that the zoomed case does not leak into the scaled one after it.
        orlanda::ORL_HORIZONTALZOOM(c.horizontal_zoom);
        orlanda::SKXCREATEWINDOW(c.x, c.y, c.width, c.height, c.scaling);
        EXPECT_EQ(word(0x41), c.start_x);
        EXPECT_EQ(word(0x43), c.start_y);
        EXPECT_EQ(word(0x45), c.end_x);
        EXPECT_EQ(word(0x47), c.end_y);
    }
}

TEST_F(Overlay, ScaledWindowSetsTheScalerAndSingleField) {
    struct Case {
        uint16_t width, height;
        int hf, vf;
        bool single_field;
        int vertical_zoom; // register 0x4D bits 2-3: one extra step for a window taller than a field
    } cases[] = {
        {320, 240, 30, 34, false, 0}, // 20480 / 685 and 15360 / 461, rounded up
        {160, 120, 15, 17, true, 0},
        {640, 480, 60, 34, false, 1}, // 480 > 461 lines: zoomed, so half the lines are scaled
    };
    for (const Case& c : cases) {
        // Both factors are size x 64 over the acquired size, rounded up: 160 x 64 / 685 gives 15,
        // 120 x 64 / 461 gives 17. For 480 lines the halved 240 is scaled, hence 34 again.
        SCOPED_TRACE(c.width);
        orlanda::ORL_CREATEWINDOW(0, 0, c.width, c.height, 1);
        EXPECT_EQ(reg(0x21) & 0x0C, 0x0C);
        EXPECT_EQ(reg(0x2D), c.hf);
        EXPECT_EQ(reg(0x2E), c.vf);
        EXPECT_EQ(reg(0x2F), c.vf);
        EXPECT_EQ((reg(0x20) & 0x04) != 0, c.single_field);
        EXPECT_EQ((reg(0x4D) >> 2) & 3, c.vertical_zoom);
    }
    // Back to unscaled: the scaler off, both fields.
    orlanda::ORL_SETWINDOWSIZE(320, 240, 0);
    EXPECT_EQ(reg(0x21) & 0x0C, 0);
    EXPECT_EQ(reg(0x20) & 0x04, 0);
    EXPECT_EQ(reg(0x4D) & 0x0C, 0);
}

TEST_F(Overlay, VideoOffsetAndPanning) {
    orlanda::ORL_CREATEWINDOW(100, 50, 320, 240, 0);
    // x: -100 / 2 less the zoom x offset -2, even (variant 0): -48; y: -50 less the zoom y offset 0x20.
    EXPECT_EQ(reg(0x49), 0xD0);
    // Offsets are nine-bit two's complement: x -48 is 0x1D0 and y -82 is 0x1AE. The low bytes go
    // to 0x49 and 0x4A, the two ninth bits to 0x4B.
    EXPECT_EQ(reg(0x4A), 0xAE);
    EXPECT_EQ(reg(0x4B), 0x11) << "bit 8 of both";

    machine::card::clear_write_log();
    machine::trace_ports(true);
    // Panning by (8, 4) works like a window 8 left and 4 up: x -(100 - 8) / 2 + 2 = -44 is 0x1D4,
    // y -(50 - 4) - 32 = -78 is 0x1B2.
    orlanda::SKXPANWINDOW(8, 4);
    const std::vector<std::pair<uint8_t, uint8_t>> pan = {{0x49, 0xD4}, {0x4A, 0xB2}, {0x4B, 0x11}};
    EXPECT_EQ(machine::card::write_log(), pan) << "panning writes the video offset and nothing else";
    EXPECT_GT(status_reads(), 0) << "after a retrace";

    machine::card::clear_write_log();
    orlanda::ORL_SETWINDOWPOSITION(101, 50);
    // The shift rounds -46.5 down to -47, and evening -45 also goes down, to -46, which is 0x1D2.
    EXPECT_EQ(reg(0x49), 0xD2) << "the pan stays: (-(101 - 8) >> 1) + 2 = -45, made even";
}

// The address is the line made even x 1024, plus twice x with its low three bits cleared. For (10,
// 7) that is 6144 + 16 = 0x1810, spread over 0x2A, 0x2B and 0x2C from the low byte up.
TEST_F(Overlay, CaptureAddressAndCropPhase) {
    struct Case {
        uint16_t x, y;
        uint8_t r2a, r2b, r2c, phase;
    } cases[] = {
        {10, 7, 0x10, 0x18, 0x00, 2}, // 6 x 1024 + 16; (16 - 10) mod 4
        {0, 300, 0x00, 0xB0, 0x04, 0},
        {515, 511, 0x00, 0xFC, 0x07, 1}, // x 515: 0x406 AND 0x7F8 = 0x400; 510 x 1024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        machine::card::clear_write_log();
        orlanda::SKXSETCAPTUREADDRESS(c.x, c.y);
        EXPECT_EQ(reg(0x2A), c.r2a);
        EXPECT_EQ(reg(0x2B), c.r2b);
        EXPECT_EQ(reg(0x2C), c.r2c);
        EXPECT_EQ(reg(0x38), 0x94 | c.phase) << "the other bits of 0x38 kept";
        EXPECT_EQ(written(), (std::set<int>{0x2A, 0x2B, 0x2C, 0x38}));
    }
    // Moving the crop window keeps the phase against the capture address.
    orlanda::SKXSETCAPTUREADDRESS(10, 0);
    orlanda::SKXSETCROPWINPOSITION(19, 32);
    // (16 - 19) mod 4 is 1: the address column 16 stays while the crop x changes.
    EXPECT_EQ(reg(0x38) & 3, 1);
}

TEST_F(Overlay, FrozenVideoStaysStoppedAndNothingWaits) {
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 1);
    EXPECT_GT(status_reads(), 0) << "live video: laid out between retrace and field";
    EXPECT_EQ(reg(0x20) & 1, 1);

    orlanda::SKXFREEZEVIDEO();
    EXPECT_EQ(reg(0x20) & 1, 0);
    // Restarting the trace drops the waits made while the video was live, so the count below
    // covers the frozen calls only.
    machine::trace_ports(true);
    orlanda::SKXCREATEWINDOW(10, 10, 160, 120, 1);
    orlanda::ORL_SETWINDOWPOSITION(20, 20);
    orlanda::ORL_VERTICALZOOM(1);
    EXPECT_EQ(status_reads(), 0) << "no retrace or field wait while frozen";
    EXPECT_EQ(reg(0x20) & 1, 0) << "acquisition stays stopped";
    EXPECT_EQ(reg(0x2D), 15) << "the window was still laid out";

    orlanda::SKXUNFREEZEVIDEO();
    EXPECT_EQ(reg(0x20) & 1, 1);
    EXPECT_EQ(state().window.Frozen, 0);
}

TEST_F(Overlay, OlderCardsStopAcquisitionInsteadOfWaiting) {
    initialize(0, 0);
    machine::card::clear_write_log();
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 0);
    EXPECT_EQ(status_reads(), 0);
    const auto& log = machine::card::write_log();
    // front and back need a log with at least one entry, so the test stops here if nothing was
    // written.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().first, 0x20);
    EXPECT_EQ(log.front().second & 1, 0) << "stopped first";
    EXPECT_EQ(log.back().first, 0x20);
    EXPECT_EQ(reg(0x20) & 1, 1) << "and running again";
}

TEST_F(Overlay, OverlayAndColourKeySwitches) {
    struct Step {
        void (*op)();
        uint8_t reg40;
    } steps[] = {
        {orlanda::SKXDISABLEVIDEO, 0xA0},    {orlanda::SKXENABLECOLORKEY, 0xB2},
        {orlanda::SKXDISABLECOLORKEY, 0xA8}, {orlanda::SKXENABLEVIDEO, 0xAB},
        {orlanda::SKXENABLECOLORKEY, 0xB3},
    };
    // Each step starts from the register the previous one left, so the whole table rests on this
    // value. The two key-on results, 0xB2 and 0xB3, differ only in bit 0, which the key leaves as
    // the overlay switch set it.
    ASSERT_EQ(reg(0x40), 0xA3);
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(reg(0x40), s.reg40);
    }
}

TEST_F(Overlay, ColourKeyThroughTheVgaPalette) {
    // Reading 0x3DA makes the next write to 0x3C0 an index; the one after it is then that entry's
    // data.
    machine::inp(0x3DA); // palette entry 5 maps to colour index 0x3D
    machine::outp(0x3C0, 0x05);
    machine::outp(0x3C0, 0x3D);
    struct Case {
        uint16_t colour;
        uint8_t key;
    } cases[] = {{5, 0x3D}, {0x1205, 0x3D}, {0xFD, 0xFD}, {0x10, 0x10}};
    // Only the low byte counts, so 0x1205 acts as 5. The palette has 16 entries, so 0x10 and 0xFD
    // pass through unchanged.
    for (const Case& c : cases) {
        orlanda::SKXSETCOLORKEY(c.colour);
        EXPECT_EQ(reg(0x4E), c.key) << c.colour;
    }
    // The screen is on again afterwards: the attribute index was written with bit 5.
    const auto& trace = machine::port_trace();
    // Index and data share port 0x3C0, so the last write alone tells the state the screen is left
    // in.
    std::vector<uint8_t> attribute_writes;
    for (const machine::PortAccess& a : trace)
        if (a.port == 0x3C0 && a.write) attribute_writes.push_back(static_cast<uint8_t>(a.value));
    EXPECT_EQ(attribute_writes.back(), 0x20);
}

TEST_F(Overlay, ZoomRegisters) {
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 0);
    orlanda::SKXHORIZONTALZOOM(1);
    EXPECT_EQ(reg(0x4D) & 3, 1);
    EXPECT_EQ(reg(0x4C), 0x00) << "the mode's register 0x4C value for zoom 1";
    orlanda::SKXHORIZONTALZOOM(0);
    EXPECT_EQ(reg(0x4C), 0x12);
    // The cap applies to the register field only; the y offset is still looked up with 3.
    orlanda::SKXVERTICALZOOM(3); // the register takes at most 1
    EXPECT_EQ(reg(0x4D) & 0x0C, 0x04);
    // Zoom y offset of index 3 is 0: -0 >> 1 less 0.
    EXPECT_EQ(reg(0x4A), 0x00);
}

TEST_F(Overlay, ScalingSwitchedAloneReprogramsOnlyTheScaler) {
    orlanda::ORL_CREATEWINDOW(100, 50, 320, 240, 0);
    machine::card::clear_write_log();
    orlanda::SKXSETVIDEOSCALING(320, 240, 1);
    EXPECT_EQ(state().window.ScalingOn, 1);
    EXPECT_EQ(reg(0x21) & 0x0C, 0x0C);
    EXPECT_EQ(reg(0x2D), 30);
    EXPECT_EQ(reg(0x2E), 34);
    // This is an upper bound: any of these registers may be left unwritten, but no position or
    // offset register may appear.
    for (int r : written())
        EXPECT_TRUE(r == 0x4C || r == 0x4D || r == 0x20 || r == 0x21 || r == 0x2D || r == 0x2E || r == 0x2F)
            << "register 0x" << std::hex << r << " is not the scaler's";

    orlanda::SKXSETVIDEOSCALING(320, 240, 0);
    EXPECT_EQ(state().window.ScalingOn, 0);
    EXPECT_EQ(reg(0x21) & 0x0C, 0);
}

TEST_F(Overlay, FieldReplicationAndInterlace) {
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 0);
    orlanda::SKXENABLEFIELDREPLICATION();
    EXPECT_EQ(reg(0x50) & 0x08, 0x08);
    EXPECT_EQ(reg(0x20) & 0x04, 0x04);
    // The metric returns the bit's mask in register 0x50, so on is 8, not 1.
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(5), 8);
    orlanda::ORL_SETWINDOWPOSITION(10, 10);
    EXPECT_EQ(reg(0x50) & 0x08, 0x08) << "kept by the unscaled layout";

    // Scaled, replication is the scaler's business: the bit in 0x50 goes off.
    orlanda::ORL_SETWINDOWSIZE(320, 240, 1);
    EXPECT_EQ(reg(0x50) & 0x08, 0);
    // The bit in 0x50 is already off here; the switch shows once the window is unscaled again and
    // the bit does not return.
    orlanda::SKXDISABLEFIELDREPLICATION();
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(5), 0);
    orlanda::ORL_SETWINDOWSIZE(320, 240, 0);
    EXPECT_EQ(reg(0x50) & 0x08, 0);
    EXPECT_EQ(reg(0x20) & 0x04, 0);

    orlanda::SKXENABLEINTERLACE();
    EXPECT_EQ(reg(0x50) & 0x01, 0x01);
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(4), 1);
    orlanda::SKXDISABLEINTERLACE();
    EXPECT_EQ(reg(0x50) & 0x01, 0);
}

TEST_F(Overlay, DisplayAndAcquisitionWindows) {
    orlanda::SKXSETDISPLAYWINDOW(10, 20, 100, 50);
    EXPECT_EQ(written(), (std::set<int>{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}));
    EXPECT_EQ(word(0x45), 109 + 0x2D);
    EXPECT_EQ(state().window.width, 100);

    // The last two arguments are the last column and line, inclusive: 339 - 20 + 1 = 320 and 269 -
    // 30 + 1 = 240.
    orlanda::SKXSETACQUISITIONWINDOW(20, 30, 339, 269);
    const uint16_t expected[5] = {6, 20, 30, 320, 240};
    for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(orlanda::SKXGETCROPFACTOR(i), expected[i]);
    EXPECT_EQ(word(0x22), 20);
    EXPECT_EQ(word(0x26), 339);
    EXPECT_EQ(word(0x28), 269);
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(0), 320);
    EXPECT_EQ(orlanda::ORL_GETSYSTEMMETRICS(1), 240);
    // The unscaled window is clamped to what is now acquired.
    orlanda::ORL_CREATEWINDOW(0, 0, 400, 300, 0);
    EXPECT_EQ(word(0x45), 319 + 0x2D);
}

TEST_F(Overlay, HalfWidthMode) {
    orlanda::SKXSETC800MODE(1);
    EXPECT_EQ(orlanda::SKXGETC800MODE(), 1);
    orlanda::ORL_CREATEWINDOW(0, 0, 320, 240, 0);
    EXPECT_EQ(reg(0x21) & 0x0C, 0x04) << "unscaled: the scaler halves each line";
    // A factor of 0x40 would be full width, so 0x20 is half.
    EXPECT_EQ(reg(0x2D), 0x20);
    orlanda::ORL_SETWINDOWSIZE(320, 240, 1);
    EXPECT_EQ(reg(0x2D), 15) << "10240 / 685, rounded up";
    // Leaving the mode reprograms the current scaled window by itself: the factor returns to 30
    // without another window call.
    orlanda::SKXSETC800MODE(0);
    EXPECT_EQ(orlanda::SKXGETC800MODE(), 0);
    EXPECT_EQ(reg(0x2D), 30);
}

TEST_F(Overlay, RetraceWaitOnlyOnNewerCards) {
    orlanda::SKXWAITVGARETRACE();
    EXPECT_GT(status_reads(), 0);
    // This also restarts the trace, so the reads of the first wait are gone before the second is
    // counted.
    initialize(0, 0);
    orlanda::SKXWAITVGARETRACE();
    EXPECT_EQ(status_reads(), 0);
}

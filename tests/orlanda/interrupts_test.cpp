// The vertical-sync interrupt for a caller's routine: the line's vector, controller mask and card routing
// for each line, the routine installed and the one before it put back, the card's interrupt acknowledged,
// and waiting for the sync of each field.
#include "card_fixture.h"
#include "init.h"
#include "interrupts.h"

#include <vector>

namespace {

using orlanda::state;
using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

// Both counters sit at file level because a vector holds a plain function with no argument through
// which a test could pass its own. g_calls counts runs of either installed routine.
int g_calls = 0;
int g_before_calls = 0;

// What a caller's routine does: acknowledge the card, then the controllers.
void caller_routine() {
    ++g_calls;
    orlanda::SKXCLEARINTERRUPT();
    if (state().VideoIrq >= 8) machine::outp(0xA0, 0x20);
    machine::outp(0x20, 0x20);
}
void other_routine() {
    ++g_calls;
}
void routine_before() {
    ++g_before_calls;
}

// Every test starts on an initialized card with an empty write log and zero counts, so the logs
// compared below hold only what the test itself caused.
class Interrupts : public pvtest::OnCard {
  protected:
    void SetUp() override {
        OnCard::SetUp();
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
        machine::card::clear_write_log();
        g_calls = g_before_calls = 0;
    }
    static uint8_t reg(uint8_t r) { return machine::card::register_value(r); }
};

} // namespace

TEST_F(Interrupts, BindingRoutesUnmasksAndPutsTheOldRoutineBack) {
    EXPECT_EQ(orlanda::SKXGETINTRNO(), 11);
    struct Case {
        uint16_t line;
        int vector;
        uint16_t mask_port;
        uint8_t mask_bit, route;
    } cases[] = {{11, 0x73, 0xA1, 0x08, 0x04}, {5, 0x0D, 0x21, 0x20, 0x01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        state().VideoIrq = c.line;
        machine::set_vector(c.vector, routine_before);
        machine::outp(c.mask_port, 0xFF);
        machine::card::clear_write_log();
        g_calls = g_before_calls = 0;

        orlanda::SKXSETVSYNCINTR(caller_routine, 1);
        EXPECT_EQ(machine::get_vector(c.vector), caller_routine);
        EXPECT_EQ(machine::inp(c.mask_port), 0xFF & ~c.mask_bit) << "the line unmasked, the others not";
        // The order matters as well as the values: register 0x09 is zero while the route is
        // written, and enabling comes last.
        EXPECT_EQ(machine::card::write_log(),
                  (Writes{{0x83, 0x00}, {0x09, 0x00}, {0x82, c.route}, {0x09, 0x01}}));

        // The card's interrupt reaches the routine, which acknowledges it: the next one comes too.
        machine::card::clear_write_log();
        machine::raise_irq(c.line);
        machine::raise_irq(c.line);
        EXPECT_EQ(g_calls, 2);
        const Writes& acknowledge = machine::card::write_log();
        ASSERT_EQ(acknowledge.size(), 4u);
        EXPECT_EQ(acknowledge[0].first, 0x09);
        EXPECT_EQ(acknowledge[0].second & 3, 0) << "enable bits off";
        EXPECT_EQ(acknowledge[1].second & 3, 1) << "and on again";

        machine::card::clear_write_log();
        orlanda::SKXREMOVEVSYNCINTR();
        EXPECT_EQ(machine::get_vector(c.vector), routine_before);
        EXPECT_EQ(machine::inp(c.mask_port), 0xFF) << "masked again";
        EXPECT_EQ(machine::card::write_log(), (Writes{{0x09, 0x00}}));
        // Removing masked the line, so it is opened by hand to let the interrupt reach the
        // restored routine.
        machine::outp(c.mask_port, 0x00);
        machine::raise_irq(c.line);
        EXPECT_EQ(g_before_calls, 1);
        if (c.line >= 8) machine::outp(0xA0, 0x20);
        machine::outp(0x20, 0x20);
    }
}

TEST_F(Interrupts, RemovingWithoutBindingDoesNothing) {
    machine::set_vector(0x73, routine_before);
    orlanda::SKXREMOVEVSYNCINTR();
    orlanda::SKXSETVSYNCINTR(nullptr, 1); // the same as removing
    EXPECT_TRUE(machine::card::write_log().empty());
    EXPECT_EQ(machine::get_vector(0x73), routine_before);
}

TEST_F(Interrupts, NullRoutineRemovesAndASecondBindingKeepsTheFirstOldRoutine) {
    machine::set_vector(0x73, nullptr); // nothing installed before: that is put back too
    orlanda::SKXSETVSYNCINTR(caller_routine, 1);
    // If this call saved the vector it found, removing would put back caller_routine instead of
    // null.
    orlanda::SKXSETVSYNCINTR(other_routine, 1);
    EXPECT_EQ(machine::get_vector(0x73), other_routine);
    orlanda::SKXSETVSYNCINTR(nullptr, 0);
    EXPECT_EQ(machine::get_vector(0x73), nullptr);
}

TEST_F(Interrupts, EnablingBeforeBindingOnlyProgramsTheCard) {
    const uint8_t mask = machine::inp(0xA1);
    // Only the low two bits of the argument reach register 0x09: 7 is written as 3.
    EXPECT_EQ(orlanda::SKXENABLEINTERRUPT(7), 0);
    EXPECT_EQ(machine::card::write_log(), (Writes{{0x82, 0x04}, {0x09, 0x03}}));
    EXPECT_EQ(machine::inp(0xA1), mask);
    orlanda::SKXSETVSYNCINTR(caller_routine, 0);
    EXPECT_EQ(machine::inp(0xA1) & 0x08, mask & 0x08) << "bound but switched off: still as it was";
    // With a routine bound, the same call now also unmasks the line.
    orlanda::SKXENABLEINTERRUPT(1);
    EXPECT_EQ(machine::inp(0xA1) & 0x08, 0);
    orlanda::SKXDISABLEINTERRUPT();
    EXPECT_EQ(reg(0x09) & 3, 0);
    EXPECT_EQ(machine::inp(0xA1) & 0x08, 0) << "switching off does not mask the line again";
    orlanda::SKXREMOVEVSYNCINTR();
}

TEST_F(Interrupts, WaitingForEachField) {
    for (uint16_t field = 0; field < 2; ++field) {
        machine::trace_ports(true);
        EXPECT_EQ(orlanda::SKXWAITVSYNC(field), 1);
        const auto& trace = machine::port_trace();
        ASSERT_FALSE(trace.empty());
        // After the shift, bit 0 is the sync and bit 1 the field, so field 0 ends on 1 and field 1
        // on 3.
        EXPECT_EQ((trace.back().value >> 2) & 3, field * 2 + 1) << "the last read saw the sync of the field";
    }
    // Switching the trace on also empties it; otherwise the reads of the loop above would still be
    // in it.
    machine::trace_ports(true);
    EXPECT_EQ(orlanda::SKXWAITVSYNC(2), 0);
    EXPECT_TRUE(machine::port_trace().empty()) << "no such field: nothing read";

    // Nothing answers at the port: every read is 0xFF, sync with field 1, never field 0.
    machine::card::remove();
    EXPECT_EQ(orlanda::SKXWAITVSYNC(1), 1);
    // 0xFF gives 3 after the shift, never the 1 that field 0 needs, so the wait has to give up by
    // itself and report 0.
    EXPECT_EQ(orlanda::SKXWAITVSYNC(0), 0);
}

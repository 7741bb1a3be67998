// interrupts.cpp: the card's vertical-sync interrupt. A caller installs its own routine on the card's
// line (from STROBIXCF); the library only routes the line on the card, switches the card's interrupt,
// unmasks the line at its controller and keeps the routine it replaced, to put it back on removal.
// Acknowledging the card (SKXCLEARINTERRUPT) and the controller is the caller's routine's task.
#include "interrupts.h"

#include "machine/card/card_map.h"
#include "machine/machine.h"
#include "registers.h"
#include "state.h"

namespace orlanda {

namespace {

namespace card = machine::card;

constexpr uint8_t kInterruptEnable = 0x03; // register 0x09 bits 0-1, written

// The line's vector, its controller's mask port and its bit there.
void compute_line(InterruptState& irq) {
    const int line = state().VideoIrq & 0x0F;
    irq.mask_bit = static_cast<uint8_t>(1 << (line & 7));
    irq.vector = static_cast<uint8_t>(line < 8 ? line + 8 : line + 0x68);
    irq.mask_port = line < 8 ? 0x21 : 0xA1;
}

} // namespace

extern "C" {

uint16_t SKXGETINTRNO() {
    return state().VideoIrq;
}

int16_t SKXENABLEINTERRUPT(uint16_t mode) {
    const InterruptState& irq = state().interrupt;
    for (int k = 0; k < 4; ++k)
        if (card::kIrqLines[k] == state().VideoIrq)
            write_register(card::kRegIrqRoute, static_cast<uint8_t>(1 << k));
    write_register(card::kRegStatus, static_cast<uint8_t>(mode & kInterruptEnable));
    // Switching on unmasks a bound line; switching off leaves the mask as it is.
    if ((mode & kInterruptEnable) && irq.bound)
        machine::outp(irq.mask_port, static_cast<uint8_t>(machine::inp(irq.mask_port) & ~irq.mask_bit));
    return 0;
}

void SKXDISABLEINTERRUPT() {
    SKXENABLEINTERRUPT(0);
}

// The card holds its request until its enable bits go off and on again.
void SKXCLEARINTERRUPT() {
    const uint8_t value = read_register(card::kRegStatus);
    write_register(card::kRegStatus, static_cast<uint8_t>(value & ~kInterruptEnable));
    write_register(card::kRegStatus, value);
}

void SKXSETVSYNCINTR(InterruptRoutine routine, uint16_t mode) {
    if (!routine) {
        SKXREMOVEVSYNCINTR();
        return;
    }
    InterruptState& irq = state().interrupt;
    compute_line(irq);
    write_register(card::kRegIrqTest, 0x00);
    write_register(card::kRegStatus, 0x00);
    // A routine of ours already installed is replaced without being kept: the one to put back stays
    // the one that was there before the first.
    if (!irq.bound) {
        irq.saved = machine::get_vector(irq.vector);
        irq.saved_any = true;
    }
    machine::set_vector(irq.vector, routine);
    irq.bound = true;
    SKXENABLEINTERRUPT(mode);
}

void SKXREMOVEVSYNCINTR() {
    InterruptState& irq = state().interrupt;
    if (!irq.saved_any) return;
    write_register(card::kRegStatus, 0x00);
    machine::outp(irq.mask_port, static_cast<uint8_t>(machine::inp(irq.mask_port) | irq.mask_bit));
    machine::set_vector(irq.vector, irq.saved);
    irq.bound = false;
}

// Waits for the sync of field 0 or 1 (status bits 2-3 read as sync with that field), at most 65536 reads.
int16_t SKXWAITVSYNC(uint16_t field) {
    if (field >= 2) return 0;
    const uint8_t wanted = static_cast<uint8_t>(field * card::kStatusField | card::kStatusVerticalSync);
    constexpr uint8_t kSyncAndField = card::kStatusVerticalSync | card::kStatusField;
    for (int reads = 0; reads < 65536; ++reads)
        if ((read_register(card::kRegStatus) & kSyncAndField) == wanted) return 1;
    return 0;
}

} // extern "C"

} // namespace orlanda

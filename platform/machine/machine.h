// machine.h: the simulated PC the video library programs, as the old library saw it: I/O ports with the
// devices behind them, the interrupt controllers and vectors, the BIOS tick count, the DOS multiplex
// query for protected mode, descriptor and physical-memory services, and the VGA registers. One machine
// per process (in libpvplatform, shared by the program and the library).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace machine {

// ---- ports

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// A word is the byte at the port and the byte at the port after it, low byte first.
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);

// What answers at a range of ports. A port nobody answers reads 0xFF.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
};
void attach(uint16_t first_port, uint16_t count, PortDevice* device); // null detaches
void detach(PortDevice* device);

// Every port access in order, while tracing is on (tests); a word access is one entry.
struct PortAccess {
    uint16_t port, value;
    bool write, word;
    bool operator==(const PortAccess&) const = default;
};
void trace_ports(bool on); // also clears the trace
const std::vector<PortAccess>& port_trace();

// ---- interrupts

using InterruptHandler = void (*)();
InterruptHandler get_vector(int vector);
void set_vector(int vector, InterruptHandler handler);
void enable_interrupts();
void disable_interrupts();
// A device asks for an interrupt on line 0..15. It is delivered (the vector's handler called) when the
// controllers leave the line unmasked, interrupts are enabled and no earlier one on the line awaits its
// end-of-interrupt -- after the port access in progress, never inside it.
void raise_irq(int line);
// The controllers' ports: 0x20/0xA0 (end of interrupt: 0x20) and 0x21/0xA1 (masks) are built in.

// ---- time

// The machine's clock in microseconds: the wall time since the machine started plus whatever busy waits
// skipped, so it never falls behind the wall clock. With the manual clock (tests) the wall time does not
// count: only skips and advance_clock move it.
uint64_t clock_us();
// A busy wait found nothing new: the clock moves on to `us` at once instead of the caller spinning until
// then (nothing happens when it is already there).
void skip_clock_to(uint64_t us);
void advance_clock(uint64_t us); // tests: time passes
// The BIOS tick count at 0040:006C (18.2 a second), from the machine's clock. A reading that would show
// the same count as the reading before moves the clock on to the next tick, so a wait for ticks costs no
// wall time. With the manual clock every reading moves it on by one tick, the same way every time.
uint32_t bios_ticks();
void use_manual_clock(bool manual);

// ---- protected-mode services

// The multiplex query 0x1686: 0 when running in protected mode.
int multiplex_1686();
// Descriptors: allocate `count` consecutive ones (the first in `base`); the step between them.
bool allocate_descriptors(int count, uint16_t& base);
uint16_t selector_increment();
void free_descriptor(uint16_t selector);
// Physical memory: map a range into the linear address space; set a descriptor's base and limit.
bool map_physical(uint32_t physical, uint32_t size, uint32_t& linear);
bool set_segment_base(uint16_t selector, uint32_t linear);
bool set_segment_limit(uint16_t selector, uint32_t limit);
// Where a selector's memory is, for reading and writing through it; null for a selector not set up or
// memory nobody provides.
uint8_t* selector_memory(uint16_t selector);
// A device's memory at a physical address (the card's video memory); null removes it.
void provide_memory(uint32_t physical, uint32_t size, uint8_t* memory);
// Tests make one service fail: "1686", "allocate", "map", "base", "limit"; empty: none.
void fail_service(const char* which);

// ---- the VGA

// The display mode the VGA registers report: the real display's by default, or one set for a test.
void set_vga_mode(int width, int height, bool eight_bit_pixels);
uint8_t vga_overscan(); // the border colour last set through the attribute controller

// Back to power-on: no devices but the built-in ones, no vectors, unmasked lines, the real clock.
void reset();

} // namespace machine

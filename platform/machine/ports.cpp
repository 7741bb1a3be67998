// ports.cpp: the I/O port bus, the two interrupt controllers behind 0x20/0x21 and 0xA0/0xA1, the
// interrupt vectors, and the delivery of the interrupts devices raise.
#include "machine/machine.h"

#include "machine/state.h"

#include <map>
#include <vector>

namespace machine {

namespace {

struct Range {
    uint16_t first, count;
    PortDevice* device;
};

// The controllers: masks, lines waiting, lines in service until their end of interrupt.
struct Pic {
    uint16_t mask = 0;
    uint16_t pending = 0;
    uint16_t in_service = 0;
};

struct Bus {
    std::map<uint16_t, Range> ranges; // by first port
    Pic pic;
    InterruptHandler vectors[256] = {};
    bool enabled = true;
    int depth = 0; // port accesses in progress (a device may touch ports while answering one)
    bool tracing = false;
    bool in_word = false; // the two byte halves of a word access are traced as the word
    std::vector<PortAccess> trace;
};

Bus& bus() {
    static Bus b;
    return b;
}

void note(uint16_t port, uint16_t value, bool write, bool word) {
    Bus& b = bus();
    if (b.tracing && (word || !b.in_word)) b.trace.push_back(PortAccess{port, value, write, word});
}

PortDevice* device_at(uint16_t port) {
    Bus& b = bus();
    auto it = b.ranges.upper_bound(port);
    if (it == b.ranges.begin()) return nullptr;
    --it;
    const Range& r = it->second;
    return port < r.first + r.count ? r.device : nullptr;
}

int vector_of(int line) {
    return line < 8 ? line + 8 : line + 0x68;
}

// Interrupts waiting for delivery go now, lowest line first, when nothing holds them back.
void deliver() {
    Bus& b = bus();
    for (int line = 0; line < 16 && b.enabled; ++line) {
        const uint16_t bit = static_cast<uint16_t>(1u << line);
        if (!(b.pic.pending & bit) || (b.pic.mask & bit) || (b.pic.in_service & bit)) continue;
        if (line >= 8 && (b.pic.mask & 0x04)) continue; // the cascade line of the first controller
        b.pic.pending &= static_cast<uint16_t>(~bit);
        b.pic.in_service |= bit;
        if (InterruptHandler h = b.vectors[vector_of(line)])
            h();
        else
            b.pic.in_service &= static_cast<uint16_t>(~bit); // nobody listens: nothing to end
    }
}

// Around every port access: interrupts raised meanwhile are delivered when the outermost one ends.
struct Access {
    Access() { ++bus().depth; }
    ~Access() {
        if (--bus().depth == 0) deliver();
    }
};

// The controllers' own ports.
bool controller_read(uint16_t port, uint8_t& value) {
    Pic& pic = bus().pic;
    if (port == 0x21)
        value = static_cast<uint8_t>(pic.mask);
    else if (port == 0xA1)
        value = static_cast<uint8_t>(pic.mask >> 8);
    else if (port == 0x20)
        value = static_cast<uint8_t>(pic.in_service);
    else if (port == 0xA0)
        value = static_cast<uint8_t>(pic.in_service >> 8);
    else
        return false;
    return true;
}

// An end of interrupt (0x20) ends the highest-priority line in service on that controller.
void end_of_interrupt(bool second) {
    Pic& pic = bus().pic;
    for (int line = second ? 8 : 0; line < (second ? 16 : 8); ++line) {
        const uint16_t bit = static_cast<uint16_t>(1u << line);
        if (pic.in_service & bit) {
            pic.in_service &= static_cast<uint16_t>(~bit);
            return;
        }
    }
}

bool controller_write(uint16_t port, uint8_t value) {
    Pic& pic = bus().pic;
    if (port == 0x21)
        pic.mask = static_cast<uint16_t>((pic.mask & 0xFF00) | value);
    else if (port == 0xA1)
        pic.mask = static_cast<uint16_t>((pic.mask & 0x00FF) | value << 8);
    else if ((port == 0x20 || port == 0xA0) && value == 0x20)
        end_of_interrupt(port == 0xA0);
    else if (port != 0x20 && port != 0xA0)
        return false;
    return true;
}

} // namespace

uint8_t inp(uint16_t port) {
    Access access;
    uint8_t value = 0xFF;
    if (!controller_read(port, value))
        if (PortDevice* d = device_at(port)) value = d->read(port);
    note(port, value, false, false);
    return value;
}

void outp(uint16_t port, uint8_t value) {
    Access access;
    note(port, value, true, false);
    if (controller_write(port, value)) return;
    if (PortDevice* d = device_at(port)) d->write(port, value);
}

uint16_t inpw(uint16_t port) {
    Access access;
    bus().in_word = true;
    const uint8_t low = inp(port);
    const uint16_t value = static_cast<uint16_t>(low | inp(static_cast<uint16_t>(port + 1)) << 8);
    bus().in_word = false;
    note(port, value, false, true);
    return value;
}

void outpw(uint16_t port, uint16_t value) {
    Access access;
    note(port, value, true, true);
    bus().in_word = true;
    outp(port, static_cast<uint8_t>(value));
    outp(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    bus().in_word = false;
}

void trace_ports(bool on) {
    bus().tracing = on;
    bus().trace.clear();
}

const std::vector<PortAccess>& port_trace() {
    return bus().trace;
}

void attach(uint16_t first_port, uint16_t count, PortDevice* device) {
    Bus& b = bus();
    b.ranges.erase(first_port);
    if (device && count) b.ranges[first_port] = Range{first_port, count, device};
}

void detach(PortDevice* device) {
    Bus& b = bus();
    for (auto it = b.ranges.begin(); it != b.ranges.end();)
        it = it->second.device == device ? b.ranges.erase(it) : std::next(it);
}

InterruptHandler get_vector(int vector) {
    return vector >= 0 && vector < 256 ? bus().vectors[vector] : nullptr;
}

void set_vector(int vector, InterruptHandler handler) {
    if (vector >= 0 && vector < 256) bus().vectors[vector] = handler;
}

void enable_interrupts() {
    bus().enabled = true;
    if (bus().depth == 0) deliver();
}

void disable_interrupts() {
    bus().enabled = false;
}

void raise_irq(int line) {
    if (line < 0 || line > 15) return;
    bus().pic.pending |= static_cast<uint16_t>(1u << line);
    if (bus().depth == 0) deliver();
}

void reset_ports() {
    Bus& b = bus();
    b.ranges.clear();
    b.pic = Pic{};
    for (InterruptHandler& h : b.vectors) h = nullptr;
    b.enabled = true;
    b.tracing = false;
    b.trace.clear();
}

} // namespace machine

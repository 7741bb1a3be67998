// services.cpp: the BIOS tick count, the protected-mode query, and the descriptor and physical-memory
// services through which the library reaches the card's memory.
#include "machine/machine.h"

#include "machine/card/card.h"
#include "machine/state.h"

#include <chrono>
#include <map>
#include <string>

namespace machine {

namespace {

constexpr uint16_t kFirstSelector = 0x0107;
constexpr uint16_t kIncrement = 8;

struct Descriptor {
    uint32_t base = 0;
    uint32_t limit = 0;
    bool base_set = false;
};

struct Provided {
    uint32_t size;
    uint8_t* memory;
};

// The BIOS's tick: 18.2 a second.
constexpr uint64_t kTicksPerTenSeconds = 182;
constexpr uint64_t kMicrosecondsPerTenSeconds = 10'000'000;

uint32_t ticks_at(uint64_t us) {
    return static_cast<uint32_t>(us * kTicksPerTenSeconds / kMicrosecondsPerTenSeconds);
}
// When tick `tick` begins (the first microsecond whose count shows it).
uint64_t tick_start(uint64_t tick) {
    return (tick * kMicrosecondsPerTenSeconds + kTicksPerTenSeconds - 1) / kTicksPerTenSeconds;
}

struct Services {
    bool manual_clock = false;
    uint64_t manual_us = 0;
    uint64_t skipped_us = 0; // what busy waits skipped of the real clock
    bool ticks_read = false;
    uint32_t last_ticks = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::map<uint16_t, Descriptor> descriptors;
    uint16_t next_selector = kFirstSelector;
    std::map<uint32_t, Provided> memory;   // by physical address
    std::map<uint32_t, uint32_t> mappings; // linear -> physical (the linear address is the physical one)
    std::string failing;
};

Services& services() {
    static Services s;
    return s;
}

bool failing(const char* which) {
    return services().failing == which;
}

} // namespace

uint64_t clock_us() {
    Services& s = services();
    if (s.manual_clock) return s.manual_us;
    const auto elapsed = std::chrono::steady_clock::now() - s.start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) +
           s.skipped_us;
}

void skip_clock_to(uint64_t us) {
    const uint64_t now = clock_us();
    if (us > now) advance_clock(us - now);
}

void advance_clock(uint64_t us) {
    Services& s = services();
    (s.manual_clock ? s.manual_us : s.skipped_us) += us;
}

uint32_t bios_ticks() {
    Services& s = services();
    uint32_t ticks = ticks_at(clock_us());
    if (s.manual_clock || (s.ticks_read && ticks == s.last_ticks)) {
        skip_clock_to(tick_start(ticks + 1ull));
        ticks = ticks_at(clock_us());
    }
    s.ticks_read = true;
    s.last_ticks = ticks;
    return ticks;
}

void use_manual_clock(bool manual) {
    services().manual_clock = manual;
    services().ticks_read = false;
}

int multiplex_1686() {
    return failing("1686") ? 0x1686 : 0;
}

bool allocate_descriptors(int count, uint16_t& base) {
    Services& s = services();
    if (failing("allocate") || count <= 0) return false;
    base = s.next_selector;
    for (int i = 0; i < count; ++i)
        s.descriptors[static_cast<uint16_t>(base + i * kIncrement)] = Descriptor{};
    s.next_selector = static_cast<uint16_t>(base + count * kIncrement);
    return true;
}

uint16_t selector_increment() {
    return kIncrement;
}

void free_descriptor(uint16_t selector) {
    services().descriptors.erase(selector);
}

bool map_physical(uint32_t physical, uint32_t size, uint32_t& linear) {
    if (failing("map") || size == 0) return false;
    linear = physical; // one to one: the linear address names the physical range
    services().mappings[linear] = physical;
    return true;
}

bool set_segment_base(uint16_t selector, uint32_t linear) {
    auto it = services().descriptors.find(selector);
    if (failing("base") || it == services().descriptors.end()) return false;
    it->second.base = linear;
    it->second.base_set = true;
    return true;
}

bool set_segment_limit(uint16_t selector, uint32_t limit) {
    auto it = services().descriptors.find(selector);
    if (failing("limit") || it == services().descriptors.end()) return false;
    it->second.limit = limit;
    return true;
}

uint8_t* selector_memory(uint16_t selector) {
    Services& s = services();
    auto it = s.descriptors.find(selector);
    if (it == s.descriptors.end() || !it->second.base_set) return nullptr;
    const uint32_t physical = it->second.base;
    for (const auto& [start, provided] : s.memory)
        if (physical >= start && physical + it->second.limit < start + provided.size)
            return provided.memory + (physical - start);
    return nullptr;
}

void provide_memory(uint32_t physical, uint32_t size, uint8_t* memory) {
    if (memory)
        services().memory[physical] = Provided{size, memory};
    else
        services().memory.erase(physical);
}

void fail_service(const char* which) {
    services().failing = which ? which : "";
}

void reset_services() {
    Services& s = services();
    s.manual_clock = false;
    s.manual_us = 0;
    s.ticks_read = false;
    s.descriptors.clear();
    s.mappings.clear();
    s.memory.clear();
    s.failing.clear();
}

void reset() {
    card::remove();
    reset_ports();
    reset_services();
    reset_vga();
}

} // namespace machine

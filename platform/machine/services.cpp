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

struct Services {
    bool manual_clock = false;
    uint32_t manual_ticks = 0;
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

uint32_t bios_ticks() {
    Services& s = services();
    if (s.manual_clock) return ++s.manual_ticks;
    const auto elapsed = std::chrono::steady_clock::now() - s.start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() *
                                 182 / 10000);
}

void use_manual_clock(bool manual) {
    services().manual_clock = manual;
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
    s.manual_ticks = 0;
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

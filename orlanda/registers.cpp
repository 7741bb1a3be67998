// registers.cpp: card registers through the index and data ports, the I2C bus bit by bit, the video
// memory's mapping and addressing, stopping and resuming acquisition, and the small register operations.
#include "registers.h"

#include "machine/card/card_map.h"
#include "machine/machine.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <cstring>

namespace orlanda {

namespace {

namespace card = machine::card;

uint16_t index_port() {
    return state().config.PortAddress;
}
uint16_t data_port() {
    return static_cast<uint16_t>(state().config.PortAddress + 1);
}

// One line of the I2C bus, changed by read, change, write of its register.
void i2c_line(uint8_t bit, bool high) {
    change_register_bits(card::kRegI2c, high ? 0 : bit, high ? bit : 0);
}
void clock(bool high) {
    i2c_line(card::kI2cClock, high);
}
void data(bool high) {
    i2c_line(card::kI2cDataOut, high);
}

void send_byte(uint8_t byte) {
    for (int b = 7; b >= 0; --b) {
        data((byte >> b) & 1);
        clock(true);
        clock(false);
    }
    data(true); // the acknowledge clock; the answer is not checked
    clock(true);
    read_register(card::kRegI2c);
    clock(false);
}

// A failed mapping shows its step as the VGA's border colour.
bool mapping_failed(uint16_t step) {
    ORL_TURNBORDER(step);
    state().mapped = false;
    return false;
}

} // namespace

void wait_while_status(uint8_t bit, bool level) {
    for (int reads = 0; reads < 65535; ++reads)
        if (((read_register(card::kRegStatus) & bit) != 0) != level) return;
}

uint8_t read_register(uint8_t reg) {
    machine::outp(index_port(), reg);
    return machine::inp(data_port());
}

void write_register(uint8_t reg, uint8_t value) {
    machine::outp(index_port(), reg);
    machine::outp(data_port(), value);
}

void write_register_word(uint8_t reg, uint8_t value) {
    machine::outpw(index_port(), static_cast<uint16_t>(reg | value << 8));
}

void change_register_bits(uint8_t reg, uint8_t clear, uint8_t set) {
    write_register(reg, static_cast<uint8_t>((read_register(reg) & ~clear) | set));
}

void i2c_write(uint8_t device, uint8_t subaddress, uint8_t value) {
    data(true); // start
    clock(true);
    data(false);
    clock(false);
    send_byte(device);
    send_byte(subaddress);
    send_byte(value);
    data(false); // stop
    clock(true);
    data(true);
}

bool map_video_memory() {
    State& s = state();
    s.mapped = false;
    if (machine::multiplex_1686() != 0) return mapping_failed(1);
    if (!machine::allocate_descriptors(16, s.selector_base)) return mapping_failed(2);
    s.selector_step = machine::selector_increment();
    for (int i = 0; i < 16; ++i) {
        const uint16_t selector = video_selector(i);
        uint32_t linear = 0;
        const uint32_t physical =
            (static_cast<uint32_t>(s.config.VideoAddress) * 16 + static_cast<uint32_t>(i)) * 0x10000;
        int failure = 0;
        if (!machine::map_physical(physical, 0x10000, linear))
            failure = 3;
        else if (!machine::set_segment_base(selector, linear))
            failure = 4;
        else if (!machine::set_segment_limit(selector, 0xFFFF))
            failure = 5;
        if (failure) {
            for (int k = 0; k < 16; ++k) machine::free_descriptor(video_selector(k));
            return mapping_failed(static_cast<uint16_t>(failure));
        }
    }
    s.mapped = true;
    return true;
}

void release_video_memory() {
    State& s = state();
    if (s.selector_base)
        for (int k = 0; k < 16; ++k) machine::free_descriptor(video_selector(k));
    s.selector_base = 0;
    s.mapped = false;
}

bool video_memory_mapped() {
    return state().mapped;
}

uint16_t video_selector(int index) {
    return static_cast<uint16_t>(state().selector_base + index * state().selector_step);
}

uint8_t* video_pixel_address(int x, int y) {
    if (!state().mapped) return nullptr;
    uint8_t* memory = machine::selector_memory(video_selector((y & 0x1FF) >> 5));
    return memory ? memory + (y & 31) * 2048 + 2 * x : nullptr;
}

void VideoStop() {
    // Revision 1 and later stop between fields: a rising edge of the input's vertical sync, then the sync
    // high (at once unless it already fell again), then one more rising edge. Each wait gives up after
    // 65535 reads, so a card without an input signal still stops.
    if (state().CardRevision >= 1) {
        wait_while_status(card::kStatusVerticalSync, true);
        wait_while_status(card::kStatusVerticalSync, false);
        wait_while_status(card::kStatusVerticalSync, false);
        wait_while_status(card::kStatusVerticalSync, true);
        wait_while_status(card::kStatusVerticalSync, false);
    }
    for (int tries = 0; tries < 65536; ++tries) {
        const uint8_t value = read_register(card::kRegAcquisition);
        if (!(value & card::kAcquisitionLive)) break;
        write_register(card::kRegAcquisition, static_cast<uint8_t>(value & ~card::kAcquisitionLive));
    }
}

void VideoResume() {
    change_register_bits(card::kRegAcquisition, 0, card::kAcquisitionLive);
    if (state().PictureShown) { // a shown picture had the window unscaled: live video gets it back
        state().PictureShown = 0;
        apply_window();
    }
}

void wait_retrace_end() {
    wait_while_status(card::kStatusRetrace, false);
    wait_while_status(card::kStatusRetrace, true);
}

extern "C" {

uint16_t ORL_GETREGISTER(uint16_t reg) {
    if (reg > 0xFF) return 0xFF;
    const uint8_t saved = machine::inp(index_port()); // a selection in progress is put back
    const uint8_t value = read_register(static_cast<uint8_t>(reg));
    machine::outp(index_port(), saved);
    return value;
}

void ORL_SETREGISTER(uint16_t reg, uint16_t value) {
    const uint8_t saved = machine::inp(index_port());
    if (reg > 0xFF)
        i2c_write(static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
    else
        write_register(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
    machine::outp(index_port(), saved);
}

uint16_t ORL_GETPORTADDRESS() {
    return state().config.PortAddress;
}

int16_t ORL_SETPORTADDRESS(uint16_t) {
    return 0; // the port comes from STROBIXCF or orlanda.cfg
}

uint16_t ORL_GETVIDEOADDRESS() {
    return state().config.VideoAddress;
}

int16_t ORL_SETVIDEOADDRESS(uint16_t megabyte) {
    State& s = state();
    s.config.VideoAddress = megabyte & 0x0F;
    for (int i = 0; i < std::min<int>(s.config.register_count, 64); ++i)
        if (s.config.RegisterDefaults[i][0] == card::kRegVideoAddress) { // the saved defaults carry it
            s.config.RegisterDefaults[i][1] =
                static_cast<uint8_t>((s.config.RegisterDefaults[i][1] & 0xF0) | s.config.VideoAddress);
            break;
        }
    change_register_bits(card::kRegVideoAddress, 0x0F, static_cast<uint8_t>(s.config.VideoAddress));
    release_video_memory();
    return map_video_memory() ? 1 : 0;
}

void ORL_SETWRITEPROTECTMASK(uint16_t mask) {
    state().WriteProtectMask = mask;
    write_register(0x07, static_cast<uint8_t>(mask));
    write_register(0x08, static_cast<uint8_t>(mask >> 8));
}

void ORL_TURNBORDER(uint16_t colour) {
    machine::inp(0x3DA);
    machine::outp(0x3C0, 0x31);
    machine::outp(0x3C0, static_cast<uint8_t>(colour));
}

uint16_t ORL_GETSYSTEMMETRICS(uint16_t index) {
    const State& s = state();
    switch (index) {
    case 0: return s.AcquisitionWidth;
    case 1: return s.AcquisitionHeight;
    case 2: return s.CardVariant;
    case 3: return s.CardRevision;
    case 4: return read_register(card::kRegFieldMode) & card::kFieldInterlace;
    case 5: return s.config.InputFlags & 8;
    case 6: return s.LastImageWidth;
    case 7: return s.LastImageHeight;
    case 8: return s.LastImageType;
    default: return 0;
    }
}

int16_t ORL_CLEARVIDEORECT(int16_t x, int16_t y, int16_t width, int16_t height) {
    int w = state().HalfWidthMode ? width / 2 : width;
    const bool live = read_register(card::kRegAcquisition) & card::kAcquisitionLive;
    if (live) VideoStop();
    w = std::min(w, 1024);
    int h = std::min<int>(height, 512);
    int left = x, top = y;
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    w = std::min(w, 1024 - left);
    h = std::min(h, 512 - top);
    if (state().mapped && w > 0 && h > 0)
        for (int line = top; line < top + h; ++line)
            if (uint8_t* p = video_pixel_address(left, line)) std::memset(p, 0, static_cast<size_t>(w) * 2);
    if (live) VideoResume();
    return 1;
}

} // extern "C"

} // namespace orlanda

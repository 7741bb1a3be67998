// vga.cpp: the VGA registers the library reads and writes: the CRT controller (0x3D4 index, 0x3D5 data)
// reporting the display mode's size, and the attribute controller (0x3DA resets its flip-flop, 0x3C0
// index then data, 0x3C1 data read) with the mode control register, the palette and the overscan colour.
#include "machine/machine.h"

#include "machine/state.h"
#include "win/display.h"
#include "win/win16.h"

namespace machine {

namespace {

struct Mode {
    int width = 0, height = 0; // 0: the real display's
    bool eight_bit = false;
};

class Vga final : public PortDevice {
  public:
    Mode mode;
    uint8_t crtc_index = 0;
    uint8_t attribute_index = 0;
    bool attribute_expects_index = true;
    // The palette the BIOS sets for a 16-colour mode (entry 6 brown, 8..15 the bright colours); the
    // registers after it (mode control, overscan, ...) start at 0.
    uint8_t attributes[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

    uint8_t read(uint16_t port) override {
        switch (port) {
        case 0x3D4: return crtc_index;
        case 0x3D5: return crtc(crtc_index);
        case 0x3DA: attribute_expects_index = true; return 0x00;
        case 0x3C0: return attribute_index;
        case 0x3C1: return attribute_index < sizeof attributes ? attribute(attribute_index) : 0xFF;
        default: return 0xFF;
        }
    }

    void write(uint16_t port, uint8_t value) override {
        if (port == 0x3D4) crtc_index = value;
        if (port == 0x3C0) {
            if (attribute_expects_index)
                attribute_index = value & 0x1F; // bit 5 keeps the screen on
            else if (attribute_index < sizeof attributes)
                attributes[attribute_index] = value;
            attribute_expects_index = !attribute_expects_index;
        }
    }

  private:
    void size(int& width, int& height, bool& eight_bit) const {
        width = mode.width ? mode.width : GetSystemMetrics(SM_CXSCREEN);
        height = mode.height ? mode.height : GetSystemMetrics(SM_CYSCREEN);
        eight_bit = mode.width ? mode.eight_bit : win::display_depth() == 8;
    }

    // The registers that say the mode's size: horizontal display end in characters of 8 pixels (twice as
    // many pixels are shown per character with 8-bit pixels), vertical display end with its overflow bits.
    uint8_t crtc(uint8_t index) const {
        int width, height;
        bool eight_bit;
        size(width, height, eight_bit);
        const int characters = (eight_bit ? width * 2 : width) / 8 - 1;
        const int lines = height - 1;
        switch (index) {
        case 0x01: return static_cast<uint8_t>(characters);
        case 0x12: return static_cast<uint8_t>(lines);
        case 0x07: return static_cast<uint8_t>(((lines >> 8) & 1) << 1 | ((lines >> 9) & 1) << 6);
        default: return 0x00;
        }
    }

    uint8_t attribute(uint8_t index) const {
        if (index != 0x10) return attributes[index];
        int width, height;
        bool eight_bit;
        size(width, height, eight_bit);
        return static_cast<uint8_t>((attributes[0x10] & ~0x40) | (eight_bit ? 0x40 : 0x00)); // mode control
    }
};

Vga& vga() {
    static Vga v;
    static const bool attached = [] {
        attach(0x3C0, 2, &v);
        attach(0x3D4, 2, &v);
        attach(0x3DA, 1, &v);
        return true;
    }();
    (void)attached;
    return v;
}

// The VGA answers from the start.
const bool g_vga_present = (vga(), true);

} // namespace

void set_vga_mode(int width, int height, bool eight_bit_pixels) {
    vga().mode = Mode{width, height, eight_bit_pixels};
}

uint8_t vga_overscan() {
    return vga().attributes[0x11];
}

void reset_vga() {
    Vga& v = vga();
    v.mode = Mode{};
    v.crtc_index = 0;
    v.attribute_index = 0;
    v.attribute_expects_index = true;
    for (uint8_t& a : v.attributes) a = 0;
    attach(0x3C0, 2, &v);
    attach(0x3D4, 2, &v);
    attach(0x3DA, 1, &v);
}

} // namespace machine

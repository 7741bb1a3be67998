// card_map.h: the card's addresses as its driver and the simulated card both use them: the devices on
// its I2C bus, the registers the card answers to or that several parts of the driver use (with their
// bits), and the interrupt lines it can be routed to. Registers that are only written from the stored
// defaults, or whose values only the card understands, keep their numbers where they are used.
#pragma once

#include <cstdint>

namespace machine::card {

// Devices on the I2C bus, by the address byte that starts a write to them.
enum I2cDevice : uint8_t {
    kI2cDecoder = 0x8A,      // the video decoder: source, input format, hue (subaddress 0x07)
    kI2cColorControl = 0x88, // card variant 0's colour controls, one subaddress per control
    kI2cColorTable = 0xE0,   // card variant 1's 256-entry table that colour control 0 moves
};

// Registers, selected through the index port and reached through the data port (index port + 1).
enum Register : uint8_t {
    kRegVideoAddress = 0x06, // bits 0-3: the megabyte the video memory is placed at; bits 4-7 kept
    kRegStatus = 0x09,       // written: bits 0-1 interrupt enable; read: the kStatus bits below
    kRegI2c = 0x18,          // the I2C lines: the kI2c bits below
    kRegAcquisition = 0x20,  // the kAcquisition bits below; bits 4, 5 and 7: the source's options
    // The acquisition (crop) window: each a 10-bit value, low byte here, bits 8-9 in the next register.
    kRegCropXStart = 0x22,
    kRegCropYStart = 0x24,
    kRegCropXEnd = 0x26,
    kRegCropYEnd = 0x28,
    kRegFieldMode = 0x50,   // the kField bits below
    kRegMixerSelect = 0x80, // which mixer register kRegMixerData reaches
    kRegMixerData = 0x81,
    kRegIrqRoute = 0x82, // bit k routes the card's interrupt to kIrqLines[k]
    kRegIrqTest = 0x83,  // bit 0: raise the interrupt (the handler writes 0 to end it)
    kRegControl = 0xFF,  // kControlNormal in use; read: the revision in bits 4-7
};

// Register kRegStatus, read.
enum : uint8_t {
    kStatusVerticalSync = 0x04, // the input's vertical sync
    kStatusField = 0x08,        // the input's field, 0 or 1
    kStatusRetrace = 0x10,      // the VGA's vertical retrace
};

// Register kRegI2c: the clock and the data line the driver sets, and the data line it reads back (low
// while a device acknowledges).
enum : uint8_t {
    kI2cClock = 0x01,
    kI2cDataOut = 0x02,
    kI2cDataIn = 0x04,
};

// Register kRegAcquisition: acquiring at all, and one field of each frame only.
enum : uint8_t { kAcquisitionLive = 0x01, kAcquisitionSingleField = 0x04 };

// Register kRegFieldMode.
enum : uint8_t { kFieldInterlace = 0x01, kFieldReplication = 0x08 };

// Register kRegControl: normal use, and the value under which registers 1..81 read 0xFF (detection).
enum : uint8_t { kControlNormal = 0x03, kControlAllOnes = 0x00 };

// The index port the card answers at unless set otherwise (the data port is the one after it).
inline constexpr uint16_t kDefaultPort = 0x2AD6;

// The interrupt lines the card can use, in the order of kRegIrqRoute's bits.
inline constexpr int kIrqLines[4] = {5, 10, 11, 12};

} // namespace machine::card

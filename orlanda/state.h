// state.h: the video library's state, one set for the whole system: the persisted ConfigBlock (laid out
// exactly as orlanda.cfg holds it after its 32-byte header) and the run-time values beside it.
#pragma once

#include "init_error.h"
#include "machine/card/card_map.h"

#include <bit>
#include <cstdint>

namespace orlanda {

static_assert(std::endian::native == std::endian::little, "orlanda.cfg is little-endian, as this machine");

#pragma pack(push, 1)

// Overlay alignment for one VGA display mode (48 bytes).
struct ModeRecord {
    int16_t display_x_offset;
    int16_t display_y_offset;
    int16_t zoom_x_offset[4];
    int16_t zoom_y_offset[4];
    uint16_t register_4c[4];
    uint16_t register_40_high;
    uint16_t DisplayWidth;
    uint16_t DisplayHeight;
    uint8_t register_12_pair[2]; // written with register 0x13 = 0, then 1
    uint16_t flags;              // 0x40: 256 colours; 0x02: interlace; 0x80: half-width mode
    uint8_t reserved[10];
};
static_assert(sizeof(ModeRecord) == 48);

struct DecoderGroup { // 68 bytes
    uint16_t device;
    uint16_t count; // 0..32
    uint8_t pairs[32][2];
};
static_assert(sizeof(DecoderGroup) == 68);

struct ConfigBlock { // 1292 bytes: file offsets 32..1323
    uint16_t PortAddress;
    uint16_t VideoAddress;
    uint16_t InputFlags;
    uint16_t VideoSource;
    uint8_t ColorSettings[8];
    uint16_t register_count; // 0..64
    uint8_t RegisterDefaults[64][2];
    uint16_t decoder_count; // 0..4
    DecoderGroup DecoderDefaults[4];
    ModeRecord ModeTable[16];
    uint8_t reserved[60];
    uint8_t MixerLeft[5]; // master, microphone, line-in, FM, second line
    uint8_t MixerRight[5];
    uint8_t DefaultReg40High;
    uint8_t SourceOptions[3];
    uint16_t CropSettings[3][5]; // input start, crop x, crop y, crop width, crop height
};
static_assert(sizeof(ConfigBlock) == 1292);

#pragma pack(pop)

// What the block holds before anything is loaded: the card's usual port, its memory at megabyte 15,
// input format 1, source 0.
inline ConfigBlock initial_config() {
    ConfigBlock c{};
    c.PortAddress = machine::card::kDefaultPort;
    c.VideoAddress = 15;
    c.InputFlags = 1;
    return c;
}

// The overlay window and acquisition as last programmed (not persisted).
struct WindowState {
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    int16_t pan_x = 0, pan_y = 0;
    uint8_t horizontal_zoom = 0, vertical_zoom = 0;
    uint16_t ScalingOn = 0;
    uint16_t Frozen = 0;
    uint16_t capture_x = 0, capture_y = 0;
    uint8_t ExtraVerticalZoom = 0;
};

// The caller's vertical-sync routine as bound to the card's interrupt line (zero at load).
struct InterruptState {
    uint8_t mask_bit = 0;      // the line's bit in its controller's mask register
    uint8_t vector = 0;        // the line's interrupt vector
    uint16_t mask_port = 0;    // its controller's mask register
    void (*saved)() = nullptr; // the routine that was installed before (kept after removal)
    bool saved_any = false;    // whether `saved` holds one, also when it was none at all
    bool bound = false;        // the caller's routine is installed now
};

struct State {
    ConfigBlock config = initial_config();
    InitErrorCode InitError = kInitOk; // of the last initialization
    char ConfigPath[1025] = "";
    uint16_t VideoIrq = 0;
    uint16_t CardVariant = 0;
    uint16_t CardRevision = 0;
    ModeRecord CurrentMode{};
    uint16_t ModeIndex = 0;
    uint16_t AcquisitionWidth = 0;
    uint16_t AcquisitionHeight = 0;
    struct {
        uint16_t VideoAddress;
        uint8_t ColorSettings[8];
    } SettingsSnapshot{};
    uint8_t HalfWidthMode = 0;
    uint16_t WriteProtectMask = 0;
    // The video memory's mapping: the first of 16 selectors, the step between them, and whether it holds.
    uint16_t selector_base = 0;
    uint16_t selector_step = 0;
    bool mapped = false;
    uint8_t PictureShown = 0;
    WindowState window{};
    InterruptState interrupt{};
    // Crop settings while source 3 is selected: it has no stored record of its own.
    uint16_t source3_crop[5] = {6, 16, 32, 685, 461};
    // The base of card variant 1's 256-entry colour table: 0, 1, ..., 255.
    uint8_t TableBase[256] = {};
    State() {
        for (int e = 0; e < 256; ++e) TableBase[e] = static_cast<uint8_t>(e);
    }
    uint16_t LastImageWidth = 0, LastImageHeight = 0, LastImageType = 0;
};

State& state(); // the library's one set

} // namespace orlanda

// source.cpp: the video source, the input format and the crop window. The video decoder on the I2C bus
// selects the input and its format; the crop window is a rectangle of card registers, and its size is the
// size of the acquired picture that the window code scales and clamps against.
#include "source.h"

#include "machine/card/card_map.h"
#include "registers.h"
#include "state.h"
#include "window.h"

#include <algorithm>
#include <cstring>

namespace orlanda {

namespace {

namespace card = machine::card;

// A crop-window value: its low byte to `reg`, the byte above it to the register after.
void write_crop_value(uint8_t reg, int value) {
    write_register(reg, static_cast<uint8_t>(value));
    write_register(static_cast<uint8_t>(reg + 1), static_cast<uint8_t>(value >> 8));
}

const uint16_t kDefaultCrop[5] = {6, 16, 32, 685, 461};

void set_crop_size(uint16_t width, uint16_t height) {
    State& s = state();
    uint16_t* crop = crop_record();
    crop[3] = std::max<uint16_t>(width, 1);
    crop[4] = std::max<uint16_t>(height, 1);
    s.AcquisitionWidth = crop[3];
    s.AcquisitionHeight = crop[4];
    const int end_x = crop[1] + crop[3] - 1, end_y = crop[2] + crop[4] - 1;
    write_crop_value(card::kRegCropXEnd, end_x);
    write_crop_value(card::kRegCropYEnd, end_y);
    apply_window();
}

} // namespace

uint16_t* crop_record() {
    State& s = state();
    return s.config.VideoSource < 3 ? s.config.CropSettings[s.config.VideoSource] : s.source3_crop;
}

extern "C" {

uint16_t ORL_GETINPUTFORMAT() {
    return state().config.InputFlags & 1;
}

void ORL_SETINPUTFORMAT(uint16_t format) {
    uint16_t& flags = state().config.InputFlags;
    if (format == 1) {
        flags |= 1;
        i2c_write(card::kI2cDecoder, 0x06, 0x22);
        i2c_write(card::kI2cDecoder, 0x08, 0x77);
    } else {
        flags &= static_cast<uint16_t>(~1);
        i2c_write(card::kI2cDecoder, 0x06, 0x32);
        i2c_write(card::kI2cDecoder, 0x08, 0x38);
    }
}

uint16_t ORL_GETVIDEOSOURCE() {
    return state().config.VideoSource;
}

int16_t ORL_SETVIDEOSOURCE(uint16_t source) {
    State& s = state();
    s.config.VideoSource = source & 3;
    const uint16_t v = s.config.VideoSource;
    if (s.CardVariant == 0)
        i2c_write(card::kI2cDecoder, 0x0A, static_cast<uint8_t>(v * 8 | 0x42));
    else
        i2c_write(card::kI2cDecoder, 0x0E, static_cast<uint8_t>(v | (v == 1 ? 0x7D : 0x78)));
    if (v < 3) {
        const uint8_t o = s.config.SourceOptions[v];
        ORL_SETINPUTFORMAT(o & 1);
        change_register_bits(
            card::kRegAcquisition, 0xB0,
            static_cast<uint8_t>((o & 2 ? 0 : 0x80) | (o & 8 ? 0x20 : 0) | (o & 4 ? 0x10 : 0)));
        const uint16_t* crop = s.config.CropSettings[v];
        SKXSETVIDEOINPUTSTART(crop[0]);
        SKXSETCROPWINPOSITION(static_cast<int16_t>(crop[1]), static_cast<int16_t>(crop[2]));
        set_crop_size(crop[3], crop[4]);
    }
    return 1;
}

void SKXSETVIDEOINPUTSTART(uint16_t start) {
    crop_record()[0] = start & 0x3F;
    write_register(0x30, static_cast<uint8_t>(start & 0x3F));
}

void SKXSETCROPWINPOSITION(int16_t x, int16_t y) {
    const State& s = state();
    uint16_t* crop = crop_record();
    crop[1] = static_cast<uint16_t>(x);
    crop[2] = static_cast<uint16_t>(y);
    write_crop_value(card::kRegCropXStart, x);
    write_crop_value(card::kRegCropYStart, y);
    crop_phase(x, s.window.capture_x);
    if (crop[3] && crop[4])
        set_crop_size(crop[3], crop[4]);
    else
        apply_window();
}

void SKXSETCROPWINSIZE(uint16_t width, uint16_t height) {
    set_crop_size(width, height);
}

uint16_t SKXGETCROPFACTOR(uint16_t index) {
    return index < 5 ? crop_record()[index] : 0;
}

void SKXRESETCROPFACTORS() {
    std::memcpy(crop_record(), kDefaultCrop, sizeof kDefaultCrop);
    SKXSETVIDEOINPUTSTART(kDefaultCrop[0]);
    SKXSETCROPWINPOSITION(kDefaultCrop[1], kDefaultCrop[2]);
    set_crop_size(kDefaultCrop[3], kDefaultCrop[4]);
}

} // extern "C"

} // namespace orlanda

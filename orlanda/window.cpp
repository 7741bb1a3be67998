// window.cpp: the overlay window and the acquisition as register values. Two paths: scaled (the acquired
// picture is shrunk to the window by the card's scaler) and unscaled (the picture shown 1:1 or zoomed, and
// panned inside the window). On revision 1 and later cards the reprogramming is timed to the VGA retrace
// and the input field, so live video keeps running; older cards stop the acquisition meanwhile.
#include "window.h"

#include "machine/card/card_map.h"
#include "registers.h"
#include "source.h"
#include "state.h"

#include <algorithm>

namespace orlanda {

namespace {

namespace card = machine::card;

uint8_t low(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}
uint8_t high(int value) {
    return static_cast<uint8_t>((value >> 8) & 0xFF);
}
uint8_t bit_if(bool on, uint8_t bit) {
    return on ? bit : 0;
}

// A scale factor in 64ths: (size x 64 >> shift) / acquired size, rounded up; 64 or more is no scaling.
int factor(int size, int shift, int acquired) {
    if (acquired <= 0) return 64; // nothing acquired yet: leave the scaler off
    // A zoom is a byte, but a shift past the size's bits leaves nothing anyway (and may not pass 31).
    const int scaled = (size * 64) >> std::min(shift, 30);
    return (scaled + acquired - 1) / acquired;
}

} // namespace

void choose_extra_vertical_zoom() {
    const State& s = state();
    WindowState& w = state().window;
    if (!field_replication())
        w.ExtraVerticalZoom = w.height > s.AcquisitionHeight ? 1 : 0;
    else
        w.ExtraVerticalZoom = 2 * w.height > s.AcquisitionHeight ? 1 : 0;
}

int horizontal_zoom_index() {
    const State& s = state();
    return std::min(s.window.horizontal_zoom + s.HalfWidthMode, 3);
}

int vertical_zoom_index() {
    const WindowState& w = state().window;
    return std::min(w.vertical_zoom + w.ExtraVerticalZoom, 3);
}

bool field_replication() {
    return state().config.InputFlags & 0x08;
}

void horizontal_zoom_registers() {
    const int index = horizontal_zoom_index();
    change_register_bits(0x4D, 0x03, static_cast<uint8_t>(std::min(index, 1)));
    write_register(0x4C, low(state().CurrentMode.register_4c[index]));
}

void vertical_zoom_register(int zoom) {
    change_register_bits(0x4D, 0x0C, static_cast<uint8_t>(std::min(zoom, 1) << 2));
}

void scale_factors(int width, int height) {
    const State& s = state();
    const int shift = s.HalfWidthMode ? 1 : s.window.horizontal_zoom;
    const int hf = factor(width, shift, s.AcquisitionWidth);
    const int vf = factor(height, std::min(vertical_zoom_index(), 1), s.AcquisitionHeight);
    change_register_bits(0x21, 0x0C, static_cast<uint8_t>(bit_if(hf < 64, 0x04) | bit_if(vf < 64, 0x08)));
    change_register_bits(card::kRegAcquisition, card::kAcquisitionSingleField,
                         bit_if(vf <= 32, card::kAcquisitionSingleField));
    if (hf < 64) write_register(0x2D, low(hf));
    if (vf < 64) {
        write_register(0x2E, low(vf));
        write_register(0x2F, low(vf));
    }
}

void scaling_off() {
    const State& s = state();
    if (s.HalfWidthMode && s.window.horizontal_zoom == 0) { // half width: the scaler halves each line
        change_register_bits(0x21, 0x0C, 0x04);
        write_register(0x2D, 0x20);
    } else {
        change_register_bits(0x21, 0x0C, 0);
    }
    change_register_bits(card::kRegAcquisition, card::kAcquisitionSingleField, 0);
}

void crop_phase(int crop_x, int capture_x) {
    change_register_bits(0x38, 0x03, static_cast<uint8_t>((crop_x - capture_x) & 3));
}

void capture_address(int x, int y) {
    crop_phase(crop_record()[1], x);
    const int a = 2 * x;
    const int line = (y & 0xFFFE) * 4;
    write_register(0x2A, static_cast<uint8_t>(a & 0xF8));
    write_register(0x2B, static_cast<uint8_t>(((a >> 8) & 7) | low(line)));
    write_register(0x2C, high(line));
}

void video_offset(int x, int y) {
    const State& s = state();
    const int hzi = horizontal_zoom_index(), vzi = vertical_zoom_index();
    int ox = (-x >> (std::min(hzi, 1) + 1)) - s.CurrentMode.zoom_x_offset[hzi];
    if (s.CardVariant == 0) ox &= 0x1FE;
    const int oy = (-y >> std::min(vzi, 1)) - s.CurrentMode.zoom_y_offset[vzi];
    write_register(0x49, low(ox));
    write_register(0x4A, low(oy));
    write_register(0x4B, static_cast<uint8_t>(((ox >> 8) & 1) | ((oy >> 8) & 1) << 4));
}

void display_window(int x, int y, int width, int height) {
    const State& s = state();
    if (!s.PictureShown && !s.window.ScalingOn) { // unscaled video is no larger than what is acquired
        if (width > s.AcquisitionWidth && s.window.horizontal_zoom == 0) width = s.AcquisitionWidth;
        if (height > s.AcquisitionHeight && s.window.vertical_zoom == 0) height = s.AcquisitionHeight;
    }
    const int dx = s.CurrentMode.display_x_offset, dy = s.CurrentMode.display_y_offset;
    const int start_x = std::max(x, 0) + dx, start_y = std::max(y, 0) + dy;
    const int end_x = x + width - 1 + dx, end_y = y + height - 1 + dy;
    const int values[8] = {start_x, start_x >> 8, start_y, start_y >> 8,
                           end_x,   end_x >> 8,   end_y,   end_y >> 8};
    for (int i = 0; i < 8; ++i) write_register(static_cast<uint8_t>(0x41 + i), low(values[i]));
}

void field_replication_bits(bool on) {
    change_register_bits(card::kRegFieldMode, card::kFieldReplication, bit_if(on, card::kFieldReplication));
    change_register_bits(card::kRegAcquisition, card::kAcquisitionSingleField,
                         bit_if(on, card::kAcquisitionSingleField));
}

void wait_field_start() {
    wait_while_status(card::kStatusVerticalSync, false);
    wait_while_status(card::kStatusVerticalSync, true);
    wait_while_status(card::kStatusVerticalSync, false);
}

void apply_window() {
    State& s = state();
    WindowState& w = s.window;
    if (!w.Frozen) {
        if (s.CardRevision >= 1)
            wait_retrace_end();
        else
            VideoStop();
    }
    horizontal_zoom_registers();
    if (!s.PictureShown && w.ScalingOn) {
        bool zoom_chosen = true;
        if (!field_replication()) {
            choose_extra_vertical_zoom();
        } else {
            change_register_bits(card::kRegFieldMode, card::kFieldReplication, 0);
            change_register_bits(card::kRegAcquisition, card::kAcquisitionSingleField, 0);
            if (w.vertical_zoom == 3) {
                zoom_chosen = false; // the zoom stays as it is
            } else {
                change_register_bits(card::kRegAcquisition, 0, card::kAcquisitionSingleField);
                choose_extra_vertical_zoom();
            }
        }
        if (zoom_chosen) vertical_zoom_register(vertical_zoom_index());
        scale_factors(w.width, w.height);
        capture_address(w.capture_x, w.capture_y);
        video_offset(w.x, w.y);
        display_window(w.x, w.y, w.width, w.height);
    } else {
        w.ExtraVerticalZoom = 0;
        vertical_zoom_register(w.vertical_zoom);
        scaling_off();
        capture_address(w.capture_x, w.capture_y);
        display_window(w.x, w.y, w.width, w.height);
        video_offset(w.x - w.pan_x, w.y - w.pan_y);
        if (field_replication()) field_replication_bits(true);
    }
    if (!w.Frozen) {
        VideoResume();
        if (s.CardRevision >= 1) wait_field_start();
    }
}

} // namespace orlanda

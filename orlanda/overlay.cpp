// overlay.cpp: the operations on the overlay window and the acquisition. Most store what they are given
// and lay the whole window out again (window.cpp); panning, the display window, the capture address and
// scaling reprogram only their own registers, so that a dragged window or a moved picture follows
// smoothly.
#include "overlay.h"

#include "machine/card/card_map.h"
#include "machine/machine.h"
#include "registers.h"
#include "source.h"
#include "state.h"
#include "window.h"

namespace orlanda {

namespace {

namespace card = machine::card;

// Register 0x40: the overlay and its colour key.
constexpr uint8_t kRegOverlay = 0x40;
enum : uint8_t {
    kOverlayOn = 0x01,
    kOverlayShown = 0x02, // set by both the overlay and the colour key
    kColorKeyOff = 0x08,
    kColorKeyOn = 0x10,
};
constexpr uint8_t kRegColorKey = 0x4E;

// The VGA's attribute controller: 0x3DA resets its flip-flop, 0x3C0 takes an index (bit 5 keeps the
// screen on) and then data, 0x3C1 reads the selected register.
constexpr uint16_t kVgaStatus = 0x3DA, kVgaAttribute = 0x3C0, kVgaAttributeRead = 0x3C1;
constexpr uint8_t kPaletteEntries = 16;
constexpr uint8_t kScreenOn = 0x20;

bool newer_card() {
    return state().CardRevision >= 1;
}

// The colour index VGA palette entry `entry` maps to. The screen blanks while the palette is reached.
uint8_t palette_colour(uint8_t entry) {
    machine::inp(kVgaStatus);
    machine::outp(kVgaAttribute, entry);
    const uint8_t colour = machine::inp(kVgaAttributeRead);
    machine::inp(kVgaStatus);
    machine::outp(kVgaAttribute, kScreenOn);
    return colour;
}

} // namespace

extern "C" {

void ORL_CREATEWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t scaling) {
    WindowState& w = state().window;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.ScalingOn = scaling;
    apply_window();
}

void ORL_SETWINDOWPOSITION(int16_t x, int16_t y) {
    WindowState& w = state().window;
    w.x = x;
    w.y = y;
    apply_window();
}

void ORL_SETWINDOWSIZE(uint16_t width, uint16_t height, uint16_t scaling) {
    WindowState& w = state().window;
    w.width = width;
    w.height = height;
    w.ScalingOn = scaling;
    apply_window();
}

void ORL_PANWINDOW(int16_t pan_x, int16_t pan_y) {
    WindowState& w = state().window;
    if (newer_card()) wait_retrace_end();
    w.pan_x = pan_x;
    w.pan_y = pan_y;
    video_offset(w.x - w.pan_x, w.y - w.pan_y);
}

void ORL_SETDISPLAYWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    WindowState& w = state().window;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    if (newer_card()) wait_retrace_end();
    display_window(x, y, width, height);
}

void ORL_HORIZONTALZOOM(uint16_t zoom) {
    state().window.horizontal_zoom = static_cast<uint8_t>(zoom);
    horizontal_zoom_registers();
    apply_window();
}

void ORL_VERTICALZOOM(uint16_t zoom) {
    WindowState& w = state().window;
    w.vertical_zoom = static_cast<uint8_t>(zoom);
    vertical_zoom_register(w.vertical_zoom + w.ExtraVerticalZoom);
    apply_window();
}

// Scaling switched on or off without moving the window: only the zoom and the scaler are reprogrammed,
// between two fields on newer cards, with acquisition stopped on older ones.
void ORL_SETVIDEOSCALING(uint16_t width, uint16_t height, uint16_t on) {
    State& s = state();
    WindowState& w = s.window;
    if (newer_card()) {
        wait_while_status(card::kStatusVerticalSync, true); // a rising edge of the sync
        wait_while_status(card::kStatusVerticalSync, false);
    } else if (!w.Frozen) {
        VideoStop();
    }
    horizontal_zoom_registers();
    if (!s.PictureShown) w.ScalingOn = on;
    w.ExtraVerticalZoom = 0;
    if (s.PictureShown || !on) {
        vertical_zoom_register(w.vertical_zoom);
        scaling_off();
        if (field_replication()) field_replication_bits(true);
    } else {
        if (!field_replication()) {
            choose_extra_vertical_zoom();
        } else {
            field_replication_bits(false);
            if (w.vertical_zoom != 3) choose_extra_vertical_zoom();
        }
        vertical_zoom_register(vertical_zoom_index());
        scale_factors(width, height);
    }
    if (newer_card())
        wait_field_start();
    else if (!w.Frozen)
        VideoResume();
}

void ORL_SETCAPTUREADDRESS(uint16_t x, uint16_t y) {
    WindowState& w = state().window;
    w.capture_x = x;
    w.capture_y = y;
    capture_address(x, y);
}

void ORL_ENABLEFIELDREPLICATION() {
    State& s = state();
    s.config.InputFlags |= 0x08;
    if (!s.window.ScalingOn) field_replication_bits(true);
}

void ORL_DISABLEFIELDREPLICATION() {
    State& s = state();
    s.config.InputFlags &= static_cast<uint16_t>(~0x08);
    if (!s.window.ScalingOn) field_replication_bits(false);
    s.window.ExtraVerticalZoom = 0;
    vertical_zoom_register(s.window.vertical_zoom);
    apply_window();
}

void ORL_ENABLEINTERLACE() {
    change_register_bits(card::kRegFieldMode, 0, card::kFieldInterlace);
}

void ORL_DISABLEINTERLACE() {
    change_register_bits(card::kRegFieldMode, card::kFieldInterlace, 0);
}

void ORL_FREEZEVIDEO() {
    VideoStop();
    state().window.Frozen = 1;
}

void ORL_UNFREEZEVIDEO() {
    VideoResume(); // lays the window out again when a picture was shown
    state().window.Frozen = 0;
}

void ORL_ENABLEVIDEO() {
    change_register_bits(kRegOverlay, 0, kOverlayOn | kOverlayShown);
}

void ORL_DISABLEVIDEO() {
    change_register_bits(kRegOverlay, kOverlayOn | kOverlayShown, 0);
}

// Colours 0..15 name VGA palette entries and are keyed on the colour index the entry maps to; higher ones
// are colour indexes already.
void ORL_SETCOLORKEY(uint16_t colour) {
    const uint8_t k = static_cast<uint8_t>(colour);
    write_register(kRegColorKey, k < kPaletteEntries ? palette_colour(k) : k);
}

void ORL_ENABLECOLORKEY() {
    change_register_bits(kRegOverlay, kColorKeyOff, kOverlayShown | kColorKeyOn);
}

void ORL_DISABLECOLORKEY() {
    change_register_bits(kRegOverlay, kOverlayShown | kColorKeyOn, kColorKeyOff);
}

void ORL_WAITVGARETRACE() {
    if (newer_card()) wait_retrace_end();
}

void ORL_SETACQUISITIONWINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    SKXSETCROPWINPOSITION(left, top);
    SKXSETCROPWINSIZE(static_cast<uint16_t>(right - left + 1), static_cast<uint16_t>(bottom - top + 1));
}

} // extern "C"

} // namespace orlanda

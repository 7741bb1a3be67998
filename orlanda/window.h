// window.h: the overlay window and the acquisition as register values. Apply-window turns the window
// state into the zoom, scaling, capture-address, video-offset and display-window registers; the pieces
// are also used alone by the operations that change only one of them.
#pragma once

namespace orlanda {

void apply_window();

// Zoom indexes into the mode record's four-entry arrays (horizontal includes the half-width offset).
int horizontal_zoom_index();
int vertical_zoom_index();

void horizontal_zoom_registers();      // register 0x4D bits 0-1 and register 0x4C
void vertical_zoom_register(int zoom); // register 0x4D bits 2-3 = min(zoom, 1)
void scale_factors(int width, int height);
void scaling_off();
void capture_address(int x, int y);
// The crop phase: register 0x38 bits 0-1 = (crop x - capture x) mod 4.
void crop_phase(int crop_x, int capture_x);
void video_offset(int x, int y);
void display_window(int x, int y, int width, int height);
void field_replication_bits(bool on);
bool field_replication(); // InputFlags bit 3
void wait_field_start();  // register 0x09 bit 2 high, then its next rising edge
// The scaled path's extra vertical zoom: 1 when the window is taller than one field (two fields with
// field replication) of the acquired picture.
void choose_extra_vertical_zoom();

} // namespace orlanda

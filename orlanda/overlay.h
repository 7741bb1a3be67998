// overlay.h: the operations on the overlay window and the acquisition: where the window is and how big,
// panning and zoom, scaling, the capture address, field replication and interlace, freezing, switching
// the overlay and its colour key, and the acquisition (crop) window.
#pragma once

#include <cstdint>

namespace orlanda {

extern "C" {
void ORL_CREATEWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t scaling);
void ORL_SETWINDOWPOSITION(int16_t x, int16_t y);
void ORL_SETWINDOWSIZE(uint16_t width, uint16_t height, uint16_t scaling);
void ORL_PANWINDOW(int16_t pan_x, int16_t pan_y);
void ORL_SETDISPLAYWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height);
void ORL_HORIZONTALZOOM(uint16_t zoom);
void ORL_VERTICALZOOM(uint16_t zoom);
void ORL_SETVIDEOSCALING(uint16_t width, uint16_t height, uint16_t on);
void ORL_SETCAPTUREADDRESS(uint16_t x, uint16_t y);
void ORL_ENABLEFIELDREPLICATION();
void ORL_DISABLEFIELDREPLICATION();
void ORL_ENABLEINTERLACE();
void ORL_DISABLEINTERLACE();
void ORL_FREEZEVIDEO();
void ORL_UNFREEZEVIDEO();
void ORL_ENABLEVIDEO();
void ORL_DISABLEVIDEO();
void ORL_SETCOLORKEY(uint16_t colour);
void ORL_ENABLECOLORKEY();
void ORL_DISABLECOLORKEY();
void ORL_WAITVGARETRACE();
void ORL_SETACQUISITIONWINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom);
}

} // namespace orlanda

// compatible.cpp: the compatible family's members that forward to a native operation with the same
// arguments and give back its result, the half-width mode that only this family switches, and its
// service entry. The application binds these by ordinal.
#include "compatible.h"

#include "colors.h"
#include "config.h"
#include "images/load.h"
#include "images/save.h"
#include "overlay.h"
#include "registers.h"
#include "skew.h"
#include "source.h"
#include "state.h"
#include "window.h"

#include <cstring>

namespace orlanda {

extern "C" {

int16_t SKXCLEARVIDEORECT(int16_t x, int16_t y, int16_t width, int16_t height) {
    return ORL_CLEARVIDEORECT(x, y, width, height);
}
uint16_t SKXGETCOLOR(uint16_t index) {
    return ORL_GETCOLOR(index);
}
uint16_t SKXGETINPUTFORMAT() {
    return ORL_GETINPUTFORMAT();
}
uint16_t SKXGETPORTADDRESS() {
    return ORL_GETPORTADDRESS();
}
uint16_t SKXGETREGISTER(uint16_t reg) {
    return ORL_GETREGISTER(reg);
}
uint16_t SKXGETSYSTEMMETRICS(uint16_t index) {
    return ORL_GETSYSTEMMETRICS(index);
}
uint16_t SKXGETVIDEOADDRESS() {
    return ORL_GETVIDEOADDRESS();
}
uint16_t SKXGETVIDEOSOURCE() {
    return ORL_GETVIDEOSOURCE();
}
int16_t SKXLOADCONFIGURATION() {
    return ORL_LOADCONFIGURATION();
}
void SKXRESETCOLORS() {
    ORL_RESETCOLORS();
}
int16_t SKXSAVECONFIGURATION() {
    return ORL_SAVECONFIGURATION();
}
void SKXSETCOLOR(uint16_t index, uint16_t value) {
    ORL_SETCOLOR(index, static_cast<uint8_t>(value)); // only the low byte is passed on
}
void SKXSETREGISTER(uint16_t reg, uint16_t value) {
    ORL_SETREGISTER(reg, value & 0xFF);
}
int16_t SKXSETVIDEOADDRESS(uint16_t megabyte) {
    return ORL_SETVIDEOADDRESS(megabyte);
}
int16_t SKXSETVIDEOSOURCE(uint16_t source) {
    return ORL_SETVIDEOSOURCE(source);
}
void SKXSETWRITEPROTECTMASK(uint16_t mask) {
    ORL_SETWRITEPROTECTMASK(mask);
}
void SKXSETINPUTFORMAT(uint16_t format) {
    ORL_SETINPUTFORMAT(format);
}
int16_t SKXSAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height, uint16_t type,
                         uint16_t options) {
    return ORL_SAVEIMAGERECT(path, x, y, width, height, type, options);
}
int16_t SKXLOADIMAGERECT(const char* path, int16_t x, int16_t y) {
    return ORL_LOADIMAGERECT(path, x, y);
}

void SKXCREATEWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t scaling) {
    ORL_CREATEWINDOW(x, y, width, height, scaling);
}
void SKXSETWINDOWPOSITION(int16_t x, int16_t y) {
    ORL_SETWINDOWPOSITION(x, y);
}
void SKXSETWINDOWSIZE(uint16_t width, uint16_t height, uint16_t scaling) {
    ORL_SETWINDOWSIZE(width, height, scaling);
}
void SKXPANWINDOW(int16_t pan_x, int16_t pan_y) {
    ORL_PANWINDOW(pan_x, pan_y);
}
void SKXSETDISPLAYWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    ORL_SETDISPLAYWINDOW(x, y, width, height);
}
void SKXHORIZONTALZOOM(uint16_t zoom) {
    ORL_HORIZONTALZOOM(zoom);
}
void SKXVERTICALZOOM(uint16_t zoom) {
    ORL_VERTICALZOOM(zoom);
}
void SKXSETVIDEOSCALING(uint16_t width, uint16_t height, uint16_t on) {
    ORL_SETVIDEOSCALING(width, height, on);
}
void SKXSETCAPTUREADDRESS(uint16_t x, uint16_t y) {
    ORL_SETCAPTUREADDRESS(x, y);
}
void SKXENABLEFIELDREPLICATION() {
    ORL_ENABLEFIELDREPLICATION();
}
void SKXDISABLEFIELDREPLICATION() {
    ORL_DISABLEFIELDREPLICATION();
}
void SKXENABLEINTERLACE() {
    ORL_ENABLEINTERLACE();
}
void SKXDISABLEINTERLACE() {
    ORL_DISABLEINTERLACE();
}
void SKXFREEZEVIDEO() {
    ORL_FREEZEVIDEO();
}
void SKXUNFREEZEVIDEO() {
    ORL_UNFREEZEVIDEO();
}
void SKXENABLEVIDEO() {
    ORL_ENABLEVIDEO();
}
void SKXDISABLEVIDEO() {
    ORL_DISABLEVIDEO();
}
void SKXSETCOLORKEY(uint16_t colour) {
    ORL_SETCOLORKEY(colour);
}
void SKXENABLECOLORKEY() {
    ORL_ENABLECOLORKEY();
}
void SKXDISABLECOLORKEY() {
    ORL_DISABLECOLORKEY();
}
void SKXWAITVGARETRACE() {
    ORL_WAITVGARETRACE();
}
void SKXSETACQUISITIONWINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    ORL_SETACQUISITIONWINDOW(left, top, right, bottom);
}

// The mode's record carries the flag, so it comes back for this display mode at the next initialization.
void SKXSETC800MODE(uint16_t mode) {
    State& s = state();
    s.HalfWidthMode = static_cast<uint8_t>(mode);
    if (mode)
        s.CurrentMode.flags |= 0x80;
    else
        s.CurrentMode.flags &= static_cast<uint16_t>(~0x80);
    apply_window();
}
uint16_t SKXGETC800MODE() {
    return (state().CurrentMode.flags & 0x80) ? 1 : 0;
}

intptr_t SKXDOUNDOCFUNCTION(uint16_t value, int16_t code) {
    State& s = state();
    switch (code) {
    case -9: s.InitError = kInitOk; break;
    case -6:
        if (value < 4) change_register_bits(0x40, 0xC0, static_cast<uint8_t>(value << 6));
        break;
    case -5: // what is changed now is saved at exit
        s.SettingsSnapshot.VideoAddress = s.config.VideoAddress;
        std::memcpy(s.SettingsSnapshot.ColorSettings, s.config.ColorSettings, 8);
        break;
    case -4: return reinterpret_cast<intptr_t>(&s.config);
    case -3: // the source options of register 0x20: bit 5 from the high byte, bit 4 from the low byte
        change_register_bits(0x20, 0x30,
                             static_cast<uint8_t>((value >> 8 ? 0x20 : 0) | (value & 0xFF ? 0x10 : 0)));
        break;
    case -2: change_register_bits(0x20, 0x80, value == 0 ? 0x80 : 0); break;
    case -1: SKXSETINPUTFORMAT(value); break;
    default: break;
    }
    return 0;
}

uint16_t SKXGETSKEWFACTOR(uint16_t factor) {
    return ORL_GETSKEWFACTOR(factor);
}
void SKXSETSKEWFACTOR(uint16_t factor, uint16_t value) {
    ORL_SETSKEWFACTOR(factor, value);
}
void SKXRESETSKEWFACTORS() {
    ORL_RESETSKEWFACTORS();
}

} // extern "C"

} // namespace orlanda

// compatible.h: the compatible family of exports, which forward to the native operations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlanda {

extern "C" {
int16_t SKXCLEARVIDEORECT(int16_t x, int16_t y, int16_t width, int16_t height);
uint16_t SKXGETCOLOR(uint16_t index);
uint16_t SKXGETINPUTFORMAT();
uint16_t SKXGETPORTADDRESS();
uint16_t SKXGETREGISTER(uint16_t reg);
uint16_t SKXGETSYSTEMMETRICS(uint16_t index);
uint16_t SKXGETVIDEOADDRESS();
uint16_t SKXGETVIDEOSOURCE();
int16_t SKXLOADCONFIGURATION();
void SKXRESETCOLORS();
int16_t SKXSAVECONFIGURATION();
void SKXSETCOLOR(uint16_t index, uint16_t value);
void SKXSETREGISTER(uint16_t reg, uint16_t value);
int16_t SKXSETVIDEOADDRESS(uint16_t megabyte);
int16_t SKXSETVIDEOSOURCE(uint16_t source);
void SKXSETWRITEPROTECTMASK(uint16_t mask);
void SKXSETINPUTFORMAT(uint16_t format);
int16_t SKXSAVEIMAGERECT(const char* path, int16_t x, int16_t y, int16_t width, int16_t height, uint16_t type,
                         uint16_t options);
int16_t SKXLOADIMAGERECT(const char* path, int16_t x, int16_t y);
// The overlay window and the acquisition.
void SKXCREATEWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t scaling);
void SKXSETWINDOWPOSITION(int16_t x, int16_t y);
void SKXSETWINDOWSIZE(uint16_t width, uint16_t height, uint16_t scaling);
void SKXPANWINDOW(int16_t pan_x, int16_t pan_y);
void SKXSETDISPLAYWINDOW(int16_t x, int16_t y, uint16_t width, uint16_t height);
void SKXHORIZONTALZOOM(uint16_t zoom);
void SKXVERTICALZOOM(uint16_t zoom);
void SKXSETVIDEOSCALING(uint16_t width, uint16_t height, uint16_t on);
void SKXSETCAPTUREADDRESS(uint16_t x, uint16_t y);
void SKXENABLEFIELDREPLICATION();
void SKXDISABLEFIELDREPLICATION();
void SKXENABLEINTERLACE();
void SKXDISABLEINTERLACE();
void SKXFREEZEVIDEO();
void SKXUNFREEZEVIDEO();
void SKXENABLEVIDEO();
void SKXDISABLEVIDEO();
void SKXSETCOLORKEY(uint16_t colour);
void SKXENABLECOLORKEY();
void SKXDISABLECOLORKEY();
void SKXWAITVGARETRACE();
void SKXSETACQUISITIONWINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom);
// Half-width mode: the overlay shows video memory at half horizontal resolution.
void SKXSETC800MODE(uint16_t mode);
uint16_t SKXGETC800MODE();
// A service entry chosen by `code` (-9..-1); a pointer to the configuration block for -4, else 0. The
// result is as wide as a pointer.
intptr_t SKXDOUNDOCFUNCTION(uint16_t value, int16_t code);
// The skew factors.
uint16_t SKXGETSKEWFACTOR(uint16_t factor);
void SKXSETSKEWFACTOR(uint16_t factor, uint16_t value);
void SKXRESETSKEWFACTORS();
}

} // namespace orlanda

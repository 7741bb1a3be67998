// compatible.h: the compatible family of exports, which forward to the native operations.
#pragma once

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
}

} // namespace orlanda

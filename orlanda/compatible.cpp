// compatible.cpp: the compatible family's members that forward to a native operation with the same
// arguments and give back its result. The application binds these by ordinal.
#include "compatible.h"

#include "colors.h"
#include "config.h"
#include "registers.h"
#include "source.h"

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

} // extern "C"

} // namespace orlanda

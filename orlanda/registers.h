// registers.h: the three channels to the card -- its indexed registers behind two ports, the I2C bus
// driven through register 0x18, and its 1 MB of video memory mapped through 16 selectors -- and the small
// operations on them.
#pragma once

#include <cstdint>

namespace orlanda {

// Register access through the index and data ports; bit changes read, change and write back.
uint8_t read_register(uint8_t reg);
void write_register(uint8_t reg, uint8_t value);
void write_register_word(uint8_t reg, uint8_t value); // one 16-bit write: register low, value high
void change_register_bits(uint8_t reg, uint8_t clear, uint8_t set);
void i2c_write(uint8_t device, uint8_t subaddress, uint8_t data);

// Video memory: 16 selectors of 32 lines each. False (and the border colour 1..5) when mapping fails.
bool map_video_memory();
void release_video_memory();
bool video_memory_mapped();
uint16_t video_selector(int index);
// Where pixel (x, y) is: the selector's memory and the offset in it.
uint8_t* video_pixel_address(int x, int y);
inline int VideoLineSkip(int width) {
    return 2048 - 2 * width;
}

// Waits while the status register's `bit` (machine::card::kStatus...) is at `level`, at most 65535 reads.
void wait_while_status(uint8_t bit, bool level);
void VideoStop();
void VideoResume();
void wait_retrace_end();

// The exports that work on the registers, the port and the video memory (their ordinals: ordinals.h).
extern "C" {
uint16_t ORL_GETREGISTER(uint16_t reg);
void ORL_SETREGISTER(uint16_t reg, uint16_t value);
uint16_t ORL_GETPORTADDRESS();
int16_t ORL_SETPORTADDRESS(uint16_t port);
uint16_t ORL_GETVIDEOADDRESS();
int16_t ORL_SETVIDEOADDRESS(uint16_t megabyte);
void ORL_SETWRITEPROTECTMASK(uint16_t mask);
void ORL_TURNBORDER(uint16_t colour);
uint16_t ORL_GETSYSTEMMETRICS(uint16_t index);
int16_t ORL_CLEARVIDEORECT(int16_t x, int16_t y, int16_t width, int16_t height);
}

} // namespace orlanda

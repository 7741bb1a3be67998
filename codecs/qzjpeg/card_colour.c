/* card_colour.c: the card's colour arithmetic on exchange groups (see card_colour.h).
 *   chroma terms: Bt = (U x 456) >> 8, Rt = (V x 361) >> 8;
 *   B = clamp(Y + Bt), R = clamp(Y + Rt), G = clamp((Y x 436 >> 8) - (R x 130 >> 8) - (B x 50 >> 8));
 *   Y = (77 R + 150 G + 29 B + 128) >> 8 with bit 0 clear; U = (141 x (sum(B - Y) >> 2)) >> 8,
 *   V = (181 x (sum(R - Y) >> 2)) >> 8 over the four pixels of a group. */
#include "card_colour.h"

enum { GROUP_PIXELS = 4, GROUP_BYTES = 6, CHROMA_OFFSET = 128 };

static uint8_t clamp255(int v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static void pixel_to_rgb(int y, int bt, int rt, uint8_t* out) {
    const int b = clamp255(y + bt), r = clamp255(y + rt);
    out[0] = (uint8_t)r;
    out[1] = clamp255((y * 436 >> 8) - (r * 130 >> 8) - (b * 50 >> 8));
    out[2] = (uint8_t)b;
}

void qz_exchange_to_rgb(const uint8_t* exchange, uint8_t* rgb, int pixels) {
    for (int done = 0; done < pixels; done += GROUP_PIXELS, exchange += GROUP_BYTES) {
        const int v = exchange[2] - CHROMA_OFFSET, u = exchange[3] - CHROMA_OFFSET;
        const int bt = (u * 456) >> 8, rt = (v * 361) >> 8;
        const uint8_t y[GROUP_PIXELS] = {exchange[0], exchange[1], exchange[4], exchange[5]};
        const int count = pixels - done < GROUP_PIXELS ? pixels - done : GROUP_PIXELS;
        for (int i = 0; i < count; ++i, rgb += 3) pixel_to_rgb(y[i], bt, rt, rgb);
    }
}

static int luma(const uint8_t* p) {
    const int y = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
    return (y > 255 ? 255 : y) & 0xFE;
}

void qz_rgb_to_exchange(const uint8_t* rgb, uint8_t* exchange, int pixels) {
    for (int done = 0; done < pixels; done += GROUP_PIXELS, exchange += GROUP_BYTES) {
        int y[GROUP_PIXELS], blue = 0, red = 0;
        for (int i = 0; i < GROUP_PIXELS; ++i) {
            const int at = done + i < pixels ? done + i : pixels - 1;
            const uint8_t* p = rgb + 3 * at;
            y[i] = luma(p);
            blue += p[2] - y[i];
            red += p[0] - y[i];
        }
        const int8_t u = (int8_t)((141 * (blue >> 2)) >> 8), v = (int8_t)((181 * (red >> 2)) >> 8);
        exchange[0] = (uint8_t)y[0];
        exchange[1] = (uint8_t)y[1];
        exchange[2] = (uint8_t)((v & ~1) + CHROMA_OFFSET);
        exchange[3] = (uint8_t)((u & ~1) + CHROMA_OFFSET);
        exchange[4] = (uint8_t)y[2];
        exchange[5] = (uint8_t)y[3];
    }
}

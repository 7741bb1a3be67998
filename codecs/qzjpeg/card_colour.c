/* card_colour.c: the card's colour arithmetic on exchange groups (see card_colour.h).
 *   chroma terms: Bt = (U x 456) >> 8, Rt = (V x 361) >> 8;
 *   B = clamp(Y + Bt), R = clamp(Y + Rt), G = clamp((Y x 436 >> 8) - (R x 130 >> 8) - (B x 50 >> 8));
 *   Y = (77 R + 150 G + 29 B + 128) >> 8 with bit 0 clear; U = (141 x (sum(B - Y) >> 2)) >> 8,
 *   V = (181 x (sum(R - Y) >> 2)) >> 8 over the four pixels of a group.
 * Rows are taken a chunk of pixels at a time through flat arrays, so that the compiler runs the per-pixel
 * arithmetic over many pixels at once; only the groups' chroma is worked out one group at a time. */
#include "card_colour.h"

enum {
    GROUP_PIXELS = 4,
    GROUP_BYTES = 6,
    CHROMA_OFFSET = 128,
    CHUNK = 256 /* pixels a pass, a multiple of GROUP_PIXELS */
};

static inline int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

void qz_exchange_to_rgb(const uint8_t* exchange, uint8_t* rgb, int pixels) {
    int32_t y[CHUNK], bt[CHUNK], rt[CHUNK];
    uint8_t r[CHUNK], g[CHUNK], b[CHUNK];
    for (int done = 0; done < pixels; done += CHUNK) {
        const int n = pixels - done < CHUNK ? pixels - done : CHUNK;
        for (int i = 0; i < n; i += GROUP_PIXELS, exchange += GROUP_BYTES) {
            const int v = exchange[2] - CHROMA_OFFSET, u = exchange[3] - CHROMA_OFFSET;
            const int blue = (u * 456) >> 8, red = (v * 361) >> 8;
            y[i] = exchange[0];
            y[i + 1] = exchange[1];
            y[i + 2] = exchange[4];
            y[i + 3] = exchange[5];
            for (int k = 0; k < GROUP_PIXELS; ++k) {
                bt[i + k] = blue;
                rt[i + k] = red;
            }
        }
        for (int i = 0; i < n; ++i) {
            const int blue = clamp255(y[i] + bt[i]), red = clamp255(y[i] + rt[i]);
            g[i] = (uint8_t)clamp255((y[i] * 436 >> 8) - (red * 130 >> 8) - (blue * 50 >> 8));
            r[i] = (uint8_t)red;
            b[i] = (uint8_t)blue;
        }
        for (int i = 0; i < n; ++i, rgb += 3) {
            rgb[0] = r[i];
            rgb[1] = g[i];
            rgb[2] = b[i];
        }
    }
}

void qz_rgb_to_exchange(const uint8_t* rgb, uint8_t* exchange, int pixels) {
    int32_t r[CHUNK], g[CHUNK], b[CHUNK], y[CHUNK];
    for (int done = 0; done < pixels; done += CHUNK) {
        const int n = pixels - done < CHUNK ? pixels - done : CHUNK;
        const int padded = (n + GROUP_PIXELS - 1) / GROUP_PIXELS * GROUP_PIXELS;
        for (int i = 0; i < padded; ++i) { /* a last group short of pixels repeats its last */
            const uint8_t* p = rgb + 3 * (i < n ? i : n - 1);
            r[i] = p[0];
            g[i] = p[1];
            b[i] = p[2];
        }
        rgb += 3 * n;
        for (int i = 0; i < padded; ++i) {
            const int luma = (77 * r[i] + 150 * g[i] + 29 * b[i] + 128) >> 8;
            y[i] = (luma > 255 ? 255 : luma) & 0xFE;
        }
        for (int i = 0; i < padded; i += GROUP_PIXELS, exchange += GROUP_BYTES) {
            const int blue = b[i] + b[i + 1] + b[i + 2] + b[i + 3] - (y[i] + y[i + 1] + y[i + 2] + y[i + 3]);
            const int red = r[i] + r[i + 1] + r[i + 2] + r[i + 3] - (y[i] + y[i + 1] + y[i + 2] + y[i + 3]);
            const int8_t u = (int8_t)((141 * (blue >> 2)) >> 8), v = (int8_t)((181 * (red >> 2)) >> 8);
            exchange[0] = (uint8_t)y[i];
            exchange[1] = (uint8_t)y[i + 1];
            exchange[2] = (uint8_t)((v & ~1) + CHROMA_OFFSET);
            exchange[3] = (uint8_t)((u & ~1) + CHROMA_OFFSET);
            exchange[4] = (uint8_t)y[i + 2];
            exchange[5] = (uint8_t)y[i + 3];
        }
    }
}

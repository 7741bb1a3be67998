/* card_colour.c: the card's colour arithmetic on exchange groups (see card_colour.h).
 *   the card shows a group as: Bt = (U x 456) >> 8, Rt = (V x 361) >> 8, B = clamp(Y + Bt),
 *   R = clamp(Y + Rt), G = clamp((Y x 436 >> 8) - (R x 130 >> 8) - (B x 50 >> 8));
 *   it takes colours as: Y = (77 R + 150 G + 29 B + 128) >> 8 with bit 0 clear,
 *   U = (141 x (sum(B - Y) >> 2)) >> 8, V = (181 x (sum(R - Y) >> 2)) >> 8 over the four pixels of a
 *   group, bit 0 clear.
 * JPEG's Y is the card's (the same weights to within rounding), and its chroma is the card's on another
 * scale: Cb = 128 + (B - Y) / 1.772, Cr = 128 + (R - Y) / 1.402. So a group goes to Cb, Cr through B - Y
 * and R - Y as the card shows them, and comes back from the average Cb, Cr of its pixels through the card's
 * own U, V formulas; the tables hold both for every byte and every sum of four.
 * The exchange groups' bytes are packed into words in little-endian order, as on the machines the codec
 * is built for. */
#include "card_colour.h"

#include <string.h>

_Static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "exchange groups are packed little-endian");

enum {
    CHROMA_OFFSET = 128,
    CHUNK = 256, /* RGB pixels a pass, a multiple of QZ_GROUP_PIXELS */
    /* JPEG's chroma scales, in thousandths: B - Y = 1.772 (Cb - 128), R - Y = 1.402 (Cr - 128) */
    CB_SCALE = 1772,
    CR_SCALE = 1402,
    PER_MILLE = 1000,
    LUMA_BITS = 0xFE,
    CHROMA_MIN = -128, /* the card's signed chroma, bit 0 clear */
    CHROMA_MAX = 126
};

static inline int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

static int floor_div(long n, long d) { /* d > 0 */
    return (int)(n >= 0 ? n / d : -((-n + d - 1) / d));
}

static int round_div(long n, long d) { /* d > 0, halves away from zero */
    return (int)(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

/* The card's chroma byte for a summed colour difference (in thousandths) over a group's four pixels. */
static uint8_t card_chroma(long difference_sum_per_mille, int weight) {
    const int average = floor_div(difference_sum_per_mille, (long)QZ_GROUP_PIXELS * PER_MILLE);
    int c = floor_div((long)weight * average, 256) & ~1;
    c = c < CHROMA_MIN ? CHROMA_MIN : c > CHROMA_MAX ? CHROMA_MAX : c;
    return (uint8_t)(c + CHROMA_OFFSET);
}

void qz_chroma_tables_init(struct qz_chroma_tables* t) {
    for (int byte = 0; byte < 256; ++byte) {
        const int c = byte - CHROMA_OFFSET;
        const int blue = floor_div((long)c * 456, 256), red = floor_div((long)c * 361, 256);
        t->cb_of_u[byte] = (uint8_t)clamp255(CHROMA_OFFSET + round_div((long)blue * PER_MILLE, CB_SCALE));
        t->cr_of_v[byte] = (uint8_t)clamp255(CHROMA_OFFSET + round_div((long)red * PER_MILLE, CR_SCALE));
    }
    for (int sum = 0; sum < QZ_SUM_LEVELS; ++sum) {
        const long centred = sum - QZ_GROUP_PIXELS * CHROMA_OFFSET;
        t->u_of_cb_sum[sum] = card_chroma(centred * CB_SCALE, 141);
        t->v_of_cr_sum[sum] = card_chroma(centred * CR_SCALE, 181);
    }
}

/* Unaligned little-endian words: the groups are taken and made a word at a time rather than a byte. */
static inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}
static inline uint16_t load16(const uint8_t* p) {
    uint16_t w;
    memcpy(&w, p, sizeof w);
    return w;
}
static inline void store32(uint8_t* p, uint32_t w) {
    memcpy(p, &w, sizeof w);
}
static inline void store16(uint8_t* p, uint16_t w) {
    memcpy(p, &w, sizeof w);
}

void qz_exchange_to_planes(const uint8_t* exchange, int width, uint8_t* y, uint8_t* cb, uint8_t* cr,
                           const struct qz_chroma_tables* t) {
    const int whole = width / QZ_GROUP_PIXELS;
    for (int g = 0; g < whole; ++g, exchange += QZ_GROUP_BYTES, y += QZ_GROUP_PIXELS) {
        const uint32_t first = load32(exchange); /* Y0, Y1, V, U */
        store32(y, (first & 0xFFFFu) | (uint32_t)load16(exchange + 4) << 16);
        cr[g] = t->cr_of_v[(first >> 16) & 0xFF];
        cb[g] = t->cb_of_u[first >> 24];
    }
    const int rest = width - whole * QZ_GROUP_PIXELS;
    if (rest > 0) { /* a last group short of pixels: only its first ones are the picture's */
        static const int at[QZ_GROUP_PIXELS] = {0, 1, 4, 5};
        for (int i = 0; i < rest; ++i) y[i] = exchange[at[i]];
        cr[whole] = t->cr_of_v[exchange[2]];
        cb[whole] = t->cb_of_u[exchange[3]];
    }
}

/* Whole groups whose Y is sampled at every pixel and whose Cb and Cr at every `step`th (1, 2 or 4): the
 * usual files' 4:4:4, 4:2:2, 4:2:0 and 4:1:1. */
static inline void regular_to_exchange(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int step,
                                       int groups, uint8_t* exchange, const struct qz_chroma_tables* t) {
    for (int g = 0; g < groups; ++g, exchange += QZ_GROUP_BYTES, y += QZ_GROUP_PIXELS) {
        int cb_sum, cr_sum;
        if (step == 1) {
            const uint8_t *b = cb + 4 * g, *r = cr + 4 * g;
            cb_sum = b[0] + b[1] + b[2] + b[3];
            cr_sum = r[0] + r[1] + r[2] + r[3];
        } else if (step == 2) {
            cb_sum = 2 * (cb[2 * g] + cb[2 * g + 1]);
            cr_sum = 2 * (cr[2 * g] + cr[2 * g + 1]);
        } else {
            cb_sum = 4 * cb[g];
            cr_sum = 4 * cr[g];
        }
        const uint32_t luma = load32(y) & 0xFEFEFEFEu;
        store32(exchange, (luma & 0xFFFFu) | (uint32_t)t->v_of_cr_sum[cr_sum] << 16 |
                              (uint32_t)t->u_of_cb_sum[cb_sum] << 24);
        store16(exchange + 4, (uint16_t)(luma >> 16));
    }
}

void qz_regular_planes_to_exchange(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int step,
                                   int groups, uint8_t* exchange, const struct qz_chroma_tables* t) {
    if (step == 1)
        regular_to_exchange(y, cb, cr, 1, groups, exchange, t);
    else if (step == 2)
        regular_to_exchange(y, cb, cr, 2, groups, exchange, t);
    else
        regular_to_exchange(y, cb, cr, 4, groups, exchange, t);
}

void qz_planes_to_exchange(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint16_t* y_at,
                           const uint16_t* cb_at, const uint16_t* cr_at, int groups, uint8_t* exchange,
                           const struct qz_chroma_tables* t) {
    for (int g = 0; g < groups; ++g, exchange += QZ_GROUP_BYTES) {
        const int i = g * QZ_GROUP_PIXELS;
        const int cb_sum = cb[cb_at[i]] + cb[cb_at[i + 1]] + cb[cb_at[i + 2]] + cb[cb_at[i + 3]];
        const int cr_sum = cr[cr_at[i]] + cr[cr_at[i + 1]] + cr[cr_at[i + 2]] + cr[cr_at[i + 3]];
        exchange[0] = (uint8_t)(y[y_at[i]] & LUMA_BITS);
        exchange[1] = (uint8_t)(y[y_at[i + 1]] & LUMA_BITS);
        exchange[2] = t->v_of_cr_sum[cr_sum];
        exchange[3] = t->u_of_cb_sum[cb_sum];
        exchange[4] = (uint8_t)(y[y_at[i + 2]] & LUMA_BITS);
        exchange[5] = (uint8_t)(y[y_at[i + 3]] & LUMA_BITS);
    }
}

void qz_rgb_to_exchange(const uint8_t* rgb, uint8_t* exchange, int pixels) {
    int32_t r[CHUNK], g[CHUNK], b[CHUNK], y[CHUNK];
    for (int done = 0; done < pixels; done += CHUNK) {
        const int n = pixels - done < CHUNK ? pixels - done : CHUNK;
        const int padded = (n + QZ_GROUP_PIXELS - 1) / QZ_GROUP_PIXELS * QZ_GROUP_PIXELS;
        for (int i = 0; i < padded; ++i) { /* a last group short of pixels repeats its last */
            const uint8_t* p = rgb + 3 * (i < n ? i : n - 1);
            r[i] = p[0];
            g[i] = p[1];
            b[i] = p[2];
        }
        rgb += 3 * n;
        for (int i = 0; i < padded; ++i) {
            const int luma = (77 * r[i] + 150 * g[i] + 29 * b[i] + 128) >> 8;
            y[i] = (luma > 255 ? 255 : luma) & LUMA_BITS;
        }
        for (int i = 0; i < padded; i += QZ_GROUP_PIXELS, exchange += QZ_GROUP_BYTES) {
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

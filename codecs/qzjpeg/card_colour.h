/* card_colour.h: the video card's own colour arithmetic between its exchange form (luminance and one
 * chrominance pair shared by four pixels) and what libjpeg takes and gives: JPEG's Y, Cb, Cr planes for
 * the usual files, RGB rows for the rest. Integer only, as the card's software did. */
#ifndef QZJPEG_CARD_COLOUR_H
#define QZJPEG_CARD_COLOUR_H

#include <stdint.h>

enum {
    QZ_GROUP_PIXELS = 4, /* pixels sharing one chrominance in the exchange form */
    QZ_GROUP_BYTES = 6,  /* bytes of one exchange group */
    QZ_SUM_LEVELS = QZ_GROUP_PIXELS * 255 + 1
};

/* Between the card's chroma bytes (U + 128, V + 128) and JPEG's Cb, Cr. Writing: Cb and Cr of a group's
 * bytes, on the scale the card shows them at. Reading: the group's bytes from the sum of its four pixels'
 * Cb or Cr, as the card works them out from a picture's colours. */
struct qz_chroma_tables {
    uint8_t cb_of_u[256], cr_of_v[256];
    uint8_t u_of_cb_sum[QZ_SUM_LEVELS], v_of_cr_sum[QZ_SUM_LEVELS];
};

void qz_chroma_tables_init(struct qz_chroma_tables* tables);

/* One exchange row of `width` pixels to planes: `width` Y samples, one Cb and Cr a group. */
void qz_exchange_to_planes(const uint8_t* exchange, int width, uint8_t* y, uint8_t* cb, uint8_t* cr,
                           const struct qz_chroma_tables* tables);

/* Planes to `groups` exchange groups. Pixel i of the row takes y[y_at[i]], cb[cb_at[i]], cr[cr_at[i]]:
 * the columns of each plane's samples, four a group (a last group short of pixels repeats its last). */
void qz_planes_to_exchange(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint16_t* y_at,
                           const uint16_t* cb_at, const uint16_t* cr_at, int groups, uint8_t* exchange,
                           const struct qz_chroma_tables* tables);

/* The same for `groups` whole groups of planes whose Y has a sample for every pixel and whose Cb and Cr
 * one for every `step` pixels (1, 2 or 4), each plane's row starting at the first group's first pixel. */
void qz_regular_planes_to_exchange(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int step,
                                   int groups, uint8_t* exchange, const struct qz_chroma_tables* tables);

/* `pixels` RGB triples to exchange groups; a last group with fewer than four pixels repeats its last. */
void qz_rgb_to_exchange(const uint8_t* rgb, uint8_t* exchange, int pixels);

#endif

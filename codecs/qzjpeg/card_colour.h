/* card_colour.h: the video card's own colour arithmetic, which the codec uses between its exchange form
 * (luminance and shared chrominance) and the RGB rows libjpeg takes, so that a picture saved and loaded
 * again comes back as the card itself would convert it. Integer only, as the card's software did. */
#ifndef QZJPEG_CARD_COLOUR_H
#define QZJPEG_CARD_COLOUR_H

#include <stdint.h>

/* `pixels` pixels from exchange groups (six bytes each) to RGB triples. */
void qz_exchange_to_rgb(const uint8_t* exchange, uint8_t* rgb, int pixels);

/* `pixels` RGB triples to exchange groups; a last group with fewer than four pixels repeats its last. */
void qz_rgb_to_exchange(const uint8_t* rgb, uint8_t* exchange, int pixels);

#endif

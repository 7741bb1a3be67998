/* qzjpeg.h: the JPEG codec library's interface (libqzjpeg.so, loaded by the video library as
 * "qzjpeg.dll"). The codec writes and reads baseline JFIF files with libjpeg and exchanges the pixels with
 * its caller through a row callback, a band of rows at a time, in the card's own YUV form:
 *
 *   colour (mode 0): six bytes for each group of four pixels: Y0, Y1, V + 128, U + 128, Y2, Y3, the Y
 *                    values with bit 0 clear, U and V the group's signed chroma with bit 0 clear; a row
 *                    of width w holds (w + 3) / 4 groups, the last one padded when w is not a multiple
 *                    of four;
 *   grey   (mode 1): one byte a pixel, the luminance with bit 0 clear.
 *
 * The callback is called as (buffer, bottom, right, top, left, mode, 0, 0) for the rows top..bottom-1 and
 * the columns left..right-1; the buffer holds those rows one after another, each in the form above.
 *
 * Codec options of a write: bit 15 asks for a grey picture (the caller also passes it as `grey`); bits 0-6
 * are the quality 1..100 (0 means 75, above 100 means 100); bits 7-14 are not used.
 *
 * Results: 0 on success, else one of the QZ_ERR_ values with a zero-terminated text of at most
 * QZ_TEXT_SIZE bytes (ending included) in `text`. */
#ifndef QZJPEG_H
#define QZJPEG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZ_TEXT_SIZE 80

enum {
    QZ_OK = 0,
    QZ_ERR_OPEN = 1,       /* the file cannot be opened or made */
    QZ_ERR_DAMAGED = 2,    /* not a JPEG file, or a damaged or truncated one */
    QZ_ERR_RECTANGLE = 3,  /* the rectangle of a write is empty or too large, or the mode unknown */
    QZ_ERR_MEMORY = 4,     /* no memory for the rows */
    QZ_ERR_TOO_LARGE = 5,  /* the picture is larger than the codec takes */
    QZ_ERR_WRITE = 6,      /* the file could not be written whole */
    QZ_ERR_UNSUPPORTED = 7 /* a colour space the codec does not read (CMYK) */
};

#define QZ_OPTION_GREY 0x8000u
#define QZ_OPTION_QUALITY 0x007Fu
#define QZ_DEFAULT_QUALITY 75

/* The largest picture a read takes (larger ones are refused before anything is allocated). */
#define QZ_MAX_SIDE 16384
#define QZ_MAX_PIXELS (32L * 1024 * 1024)

/* The row callback, the caller's: fills (a write) or takes (a read) the buffer; returns 0. */
typedef int16_t (*QzRowProc)(uint8_t* buffer, int16_t bottom, int16_t right, int16_t top, int16_t left,
                             int16_t mode, uint16_t unused1, uint16_t unused2);

typedef int16_t (*QzWritePicProc)(const char* file, uint16_t options, int16_t bottom, int16_t right,
                                  int16_t top, int16_t left, int16_t grey, QzRowProc fetch,
                                  uint32_t reserved1, char* text, uint32_t reserved2);
typedef int16_t (*QzReadPicProc)(const char* file, int16_t x, int16_t y, QzRowProc store, uint32_t reserved1,
                                 char* text, uint32_t reserved2);
typedef int16_t (*QzIsImageCompressedProc)(const char* file);

/* Writes the rectangle left..right-1 x top..bottom-1, fetched through `fetch`, as a JPEG file. The file
 * is made under a temporary name beside its target and renamed over it only when whole. */
int16_t qz_jpegWritePic(const char* file, uint16_t options, int16_t bottom, int16_t right, int16_t top,
                        int16_t left, int16_t grey, QzRowProc fetch, uint32_t reserved1, char* text,
                        uint32_t reserved2);

/* Reads a JPEG file and hands its rows to `store` placed with the top left corner at (x, y): grey pictures
 * in mode 1, all others in mode 0. Columns and rows that would lie beyond 32767 are not handed over. */
int16_t qz_jpegReadPic(const char* file, int16_t x, int16_t y, QzRowProc store, uint32_t reserved1,
                       char* text, uint32_t reserved2);

/* 1 when the file is a JPEG file whose header reads, else 0. */
int16_t qz_jpegIsImageCompressed(const char* file);

#ifdef __cplusplus
}
#endif

#endif

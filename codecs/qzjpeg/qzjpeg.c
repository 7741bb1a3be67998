/* qzjpeg.c: the JPEG codec library on libjpeg (see qzjpeg.h). Written in C because libjpeg reports a
 * fatal error by a longjmp out of its own calls: here nothing between the setjmp and the libjpeg calls has
 * a destructor to skip, and everything a failure must release hangs off one heap-allocated job.
 *
 * libjpeg gets and gives the pixels as raw planes of samples, Y, Cb and Cr (or grey alone), so that
 * neither side converts to RGB: a colour file is written at 4:1:1, one Cb and Cr sample for each four
 * pixels of a row, which is exactly the card's own sharing of chroma, and a YCbCr or grey file is read at
 * whatever sampling it has. Only files in other colour spaces (RGB) are read as RGB rows.
 *
 * Rows pass in bands: a write's are one row group of libjpeg's (DCTSIZE rows), a read's one row group of
 * the file's (up to kMaxGroupRows) or kBandRows RGB rows; the codec never holds more than a band of the
 * picture, whatever its size. A read stops at the first warning libjpeg gives (damaged or truncated
 * data), so that a damaged file is reported as such rather than loaded with made-up rows. */
#include "qzjpeg.h"

#include "card_colour.h"

#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* libjpeg's headers need stdio's FILE and size_t first. */
#include <jerror.h>
#include <jpeglib.h>

#define QZ_EXPORT __attribute__((visibility("default")))

enum {
    kBandRows = 16,                            /* RGB rows exchanged with the caller at a time */
    kMaxGroupRows = MAX_SAMP_FACTOR * DCTSIZE, /* the most rows of one raw row group */
    kMaxComponents = 3,                        /* Y, Cb, Cr */
    kGroupPixels = QZ_GROUP_PIXELS,
    kGroupBytes = QZ_GROUP_BYTES,
    kModeColour = 0, /* exchange modes */
    kModeGrey = 1,
    kMaxScans = 500,         /* progressive files with more scans than this are refused as damaged */
    kCoordinateLimit = 32767 /* the callback's coordinates are 16-bit */
};
/* What libjpeg may allocate for one read (a progressive picture keeps all its coefficients). */
static const long kMaxLibjpegMemory = 512L * 1024 * 1024;

/* ---- One job: the libjpeg objects, the file and the buffers, released together */

struct error_state {
    struct jpeg_error_mgr manager;
    jmp_buf escape;
    int code; /* the QZ_ERR_ value to report */
};

struct job {
    struct error_state error;
    struct jpeg_progress_mgr progress;
    union {
        struct jpeg_compress_struct compress;
        struct jpeg_decompress_struct decompress;
    } codec;
    int compressing, created;
    FILE* file;
    char* temporary; /* a write's file under its temporary name, removed unless renamed */
    uint8_t *exchange, *rgb;
    uint8_t* planes;   /* the raw samples of one row group, all components */
    uint16_t* columns; /* a read's sample column of every pixel, for each component */
    struct qz_chroma_tables chroma;
    char* text;
};

static void set_text(char* text, const char* what, const char* detail) {
    if (!text) return;
    if (detail && *detail)
        snprintf(text, QZ_TEXT_SIZE, "%s: %s", what, detail);
    else
        snprintf(text, QZ_TEXT_SIZE, "%s", what);
}

static void fail_with_libjpeg_text(j_common_ptr cinfo, int code) {
    struct error_state* state = (struct error_state*)cinfo->err;
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    struct job* j = (struct job*)cinfo->client_data;
    const char* what = code == QZ_ERR_MEMORY  ? "out of memory"
                       : code == QZ_ERR_WRITE ? "cannot write the file"
                                              : "damaged JPEG data";
    set_text(j->text, what, message);
    state->code = code;
    longjmp(state->escape, 1);
}

static void on_error_exit(j_common_ptr cinfo) {
    const int memory =
        cinfo->err->msg_code == JERR_OUT_OF_MEMORY || cinfo->err->msg_code == JERR_NO_BACKING_STORE;
    fail_with_libjpeg_text(cinfo, memory                   ? QZ_ERR_MEMORY
                                  : cinfo->is_decompressor ? QZ_ERR_DAMAGED
                                                           : QZ_ERR_WRITE);
}

/* Warnings (level -1) mean damaged or missing data: the read stops there. Trace messages are dropped. */
static void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && !cinfo->is_decompressor) return;
    if (level < 0) fail_with_libjpeg_text(cinfo, QZ_ERR_DAMAGED);
}

static void on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = (j_decompress_ptr)cinfo;
    if (d->input_scan_number > kMaxScans) {
        struct job* j = (struct job*)cinfo->client_data;
        set_text(j->text, "damaged JPEG data", "too many scans");
        ((struct error_state*)cinfo->err)->code = QZ_ERR_DAMAGED;
        longjmp(((struct error_state*)cinfo->err)->escape, 1);
    }
}

static struct job* new_job(char* text) {
    struct job* j = calloc(1, sizeof *j);
    if (!j) {
        set_text(text, "out of memory", NULL);
        return NULL;
    }
    j->text = text;
    jpeg_std_error(&j->error.manager);
    j->error.manager.error_exit = on_error_exit;
    j->error.manager.emit_message = on_message;
    j->progress.progress_monitor = on_progress;
    return j;
}

static void end_job(struct job* j) {
    if (j->created) {
        if (j->compressing)
            jpeg_destroy_compress(&j->codec.compress);
        else
            jpeg_destroy_decompress(&j->codec.decompress);
    }
    if (j->file) fclose(j->file);
    if (j->temporary) {
        unlink(j->temporary);
        free(j->temporary);
    }
    free(j->exchange);
    free(j->rgb);
    free(j->planes);
    free(j->columns);
    free(j);
}

static int fail(struct job* j, int code, const char* what, const char* detail) {
    set_text(j->text, what, detail);
    return code;
}

static size_t exchange_row_bytes(int mode, int width) {
    return mode == kModeGrey ? (size_t)width
                             : (size_t)((width + kGroupPixels - 1) / kGroupPixels) * kGroupBytes;
}

/* ---- Writing */

/* A temporary file beside `target`, with the permissions a new file gets. */
static int create_temporary(struct job* j, const char* target) {
    const size_t length = strlen(target);
    j->temporary = malloc(length + sizeof ".XXXXXX");
    if (!j->temporary) return 0;
    memcpy(j->temporary, target, length);
    memcpy(j->temporary + length, ".XXXXXX", sizeof ".XXXXXX");
    const int fd = mkstemp(j->temporary);
    if (fd < 0) {
        free(j->temporary);
        j->temporary = NULL;
        return 0;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    j->file = fdopen(fd, "wb");
    if (!j->file) close(fd);
    return j->file != NULL;
}

/* Repeats the last of `filled` samples up to `padded`: libjpeg codes whole blocks, and the columns and
 * rows past the picture are best like its edge. */
static void pad_row(uint8_t* row, int filled, int padded) {
    memset(row + filled, row[filled - 1], (size_t)(padded - filled));
}

static int write_picture(struct job* j, const char* file, uint16_t options, int bottom, int right, int top,
                         int left, int grey, QzRowProc fetch) {
    const int width = right - left, height = bottom - top;
    const int mode = grey ? kModeGrey : kModeColour;
    if (!file || !*file) return fail(j, QZ_ERR_OPEN, "no file name", NULL);
    if (!fetch || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return fail(j, QZ_ERR_RECTANGLE, "the rectangle is empty", NULL);
    /* Planes of one row group: colour has a Y sample a pixel and a Cb and a Cr a group, each row padded to
     * whole MCUs (a group's width of blocks); grey has Y alone. */
    const int components = grey ? 1 : kMaxComponents;
    const int mcu_pixels = grey ? DCTSIZE : kGroupPixels * DCTSIZE;
    const int luma_width = (width + mcu_pixels - 1) / mcu_pixels * mcu_pixels;
    const int chroma_width = luma_width / kGroupPixels, groups = (width + kGroupPixels - 1) / kGroupPixels;
    j->exchange = malloc(exchange_row_bytes(mode, width) * DCTSIZE);
    j->planes = malloc((size_t)(luma_width + 2 * chroma_width) * DCTSIZE);
    if (!j->exchange || !j->planes) return fail(j, QZ_ERR_MEMORY, "out of memory", NULL);
    qz_chroma_tables_init(&j->chroma);
    JSAMPROW rows[kMaxComponents][DCTSIZE];
    JSAMPARRAY planes[kMaxComponents] = {rows[0], rows[1], rows[2]};
    for (int r = 0; r < DCTSIZE; ++r) {
        rows[0][r] = j->planes + (size_t)r * luma_width;
        rows[1][r] = j->planes + (size_t)DCTSIZE * luma_width + (size_t)r * chroma_width;
        rows[2][r] = rows[1][r] + (size_t)DCTSIZE * chroma_width;
    }
    if (!create_temporary(j, file)) return fail(j, QZ_ERR_OPEN, "cannot create the file", file);

    struct jpeg_compress_struct* c = &j->codec.compress;
    if (setjmp(j->error.escape)) return j->error.code;
    c->err = &j->error.manager;
    c->client_data = j;
    jpeg_create_compress(c);
    j->compressing = j->created = 1;
    jpeg_stdio_dest(c, j->file);
    c->image_width = (JDIMENSION)width;
    c->image_height = (JDIMENSION)height;
    c->input_components = components;
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(c);
    c->raw_data_in = TRUE;
    if (!grey) { /* 4:1:1 */
        c->comp_info[0].h_samp_factor = kGroupPixels;
        c->comp_info[0].v_samp_factor = 1;
        for (int ci = 1; ci < kMaxComponents; ++ci)
            c->comp_info[ci].h_samp_factor = c->comp_info[ci].v_samp_factor = 1;
    }
    int quality = options & QZ_OPTION_QUALITY;
    if (quality == 0) quality = QZ_DEFAULT_QUALITY;
    if (quality > 100) quality = 100;
    jpeg_set_quality(c, quality, TRUE);
    jpeg_start_compress(c, TRUE);

    const size_t exchange_bytes = exchange_row_bytes(mode, width);
    for (int row = top; row < bottom; row += DCTSIZE) {
        const int count = bottom - row < DCTSIZE ? bottom - row : DCTSIZE;
        fetch(j->exchange, (int16_t)(row + count), (int16_t)right, (int16_t)row, (int16_t)left, (int16_t)mode,
              0, 0);
        for (int r = 0; r < DCTSIZE; ++r) {
            if (r >= count) { /* below the picture: its last row again */
                for (int ci = 0; ci < components; ++ci)
                    memcpy(rows[ci][r], rows[ci][r - 1], (size_t)(ci == 0 ? luma_width : chroma_width));
                continue;
            }
            const uint8_t* from = j->exchange + (size_t)r * exchange_bytes;
            if (grey) {
                memcpy(rows[0][r], from, (size_t)width); /* the luminance is the grey level */
            } else {
                qz_exchange_to_planes(from, width, rows[0][r], rows[1][r], rows[2][r], &j->chroma);
                pad_row(rows[1][r], groups, chroma_width);
                pad_row(rows[2][r], groups, chroma_width);
            }
            pad_row(rows[0][r], width, luma_width);
        }
        jpeg_write_raw_data(c, planes, DCTSIZE);
    }
    jpeg_finish_compress(c);

    FILE* f = j->file;
    j->file = NULL;
    const int flushed = fflush(f) == 0 && !ferror(f);
    if (fclose(f) != 0 || !flushed) return fail(j, QZ_ERR_WRITE, "cannot write the file", file);
    if (rename(j->temporary, file) != 0) return fail(j, QZ_ERR_WRITE, "cannot replace the file", file);
    free(j->temporary);
    j->temporary = NULL;
    return QZ_OK;
}

QZ_EXPORT int16_t qz_jpegWritePic(const char* file, uint16_t options, int16_t bottom, int16_t right,
                                  int16_t top, int16_t left, int16_t grey, QzRowProc fetch,
                                  uint32_t reserved1, char* text, uint32_t reserved2) {
    (void)reserved1;
    (void)reserved2;
    struct job* j = new_job(text);
    if (!j) return QZ_ERR_MEMORY;
    const int result = write_picture(j, file, options, bottom, right, top, left, grey != 0, fetch);
    end_job(j);
    return (int16_t)result;
}

/* ---- Reading */

/* Opens the file and reads its header; 0 with the job's text set when it is no JPEG file. */
static int start_reading(struct job* j, const char* file) {
    if (!file || !*file) return fail(j, QZ_ERR_OPEN, "no file name", NULL);
    j->file = fopen(file, "rb");
    if (!j->file) return fail(j, QZ_ERR_OPEN, "cannot open the file", file);
    struct jpeg_decompress_struct* d = &j->codec.decompress;
    d->err = &j->error.manager;
    d->client_data = j;
    jpeg_create_decompress(d);
    j->created = 1;
    d->progress = &j->progress;
    d->mem->max_memory_to_use = kMaxLibjpegMemory;
    jpeg_stdio_src(d, j->file);
    jpeg_read_header(d, TRUE);
    return QZ_OK;
}

/* Reads the picture as RGB rows turned into exchange groups with the card's arithmetic: files whose
 * colour space has no raw YCbCr or grey planes. */
static void read_rgb_rows(struct job* j, int x, int y, QzRowProc store, int shown_width,
                          size_t exchange_bytes) {
    struct jpeg_decompress_struct* d = &j->codec.decompress;
    const int width = (int)d->image_width;
    d->out_color_space = JCS_RGB;
    jpeg_start_decompress(d);
    JSAMPROW rows[kBandRows];
    for (int r = 0; r < kBandRows; ++r) rows[r] = j->rgb + (size_t)r * width * 3;
    while (d->output_scanline < d->output_height) {
        const int row = y + (int)d->output_scanline;
        int count = 0;
        while (count < kBandRows && d->output_scanline < d->output_height)
            count += (int)jpeg_read_scanlines(d, rows + count, (JDIMENSION)(kBandRows - count));
        const int shown = kCoordinateLimit - row < count ? kCoordinateLimit - row : count;
        if (shown_width <= 0 || shown <= 0) continue;
        for (int r = 0; r < shown; ++r)
            qz_rgb_to_exchange(rows[r], j->exchange + (size_t)r * exchange_bytes, shown_width);
        store(j->exchange, (int16_t)(row + shown), (int16_t)(x + shown_width), (int16_t)row, (int16_t)x,
              kModeColour, 0, 0);
    }
}

/* Reads the picture as raw planes, Y, Cb, Cr or grey alone, at the file's own sampling: a component
 * sampled h times across for the largest factor's max_h holds the sample of pixel column c at
 * c * h / max_h, and likewise down. Each row group of the file's (max_v * DCTSIZE rows) is handed over as
 * one band. */
static int read_raw_planes(struct job* j, int x, int y, QzRowProc store, int grey, int shown_width,
                           size_t exchange_bytes) {
    struct jpeg_decompress_struct* d = &j->codec.decompress;
    const int components = grey ? 1 : kMaxComponents;
    d->raw_data_out = TRUE;
    jpeg_start_decompress(d);
    const int max_h = d->max_h_samp_factor, max_v = d->max_v_samp_factor;
    const int group_rows = max_v * DCTSIZE;
    /* Each plane is as wide as the MCUs that cover the picture. */
    const int mcu_columns = ((int)d->image_width + max_h * DCTSIZE - 1) / (max_h * DCTSIZE);
    int plane_width[kMaxComponents], plane_rows[kMaxComponents];
    size_t plane_bytes = 0;
    for (int ci = 0; ci < components; ++ci) {
        const jpeg_component_info* comp = &d->comp_info[ci];
        plane_width[ci] = mcu_columns * comp->h_samp_factor * DCTSIZE;
        plane_rows[ci] = comp->v_samp_factor * DCTSIZE;
        plane_bytes += (size_t)plane_width[ci] * (size_t)plane_rows[ci];
    }
    /* A pixel's column in each plane, for the shown pixels in whole groups (the last pixel repeated). */
    const int groups = (shown_width + kGroupPixels - 1) / kGroupPixels;
    const int mapped = grey ? shown_width : groups * kGroupPixels;
    j->planes = calloc(plane_bytes, 1);
    j->columns = malloc(sizeof *j->columns * (size_t)(mapped > 0 ? mapped : 1) * kMaxComponents);
    if (!j->planes || !j->columns) return fail(j, QZ_ERR_MEMORY, "out of memory", NULL);
    for (int ci = 0; ci < components; ++ci)
        for (int i = 0; i < mapped; ++i) {
            const int column = i < shown_width ? i : shown_width - 1;
            j->columns[(size_t)ci * mapped + (size_t)i] =
                (uint16_t)(column * d->comp_info[ci].h_samp_factor / max_h);
        }
    JSAMPROW rows[kMaxComponents][kMaxGroupRows];
    JSAMPARRAY planes[kMaxComponents] = {rows[0], rows[1], rows[2]};
    uint8_t* next = j->planes;
    for (int ci = 0; ci < components; ++ci)
        for (int r = 0; r < plane_rows[ci]; ++r, next += plane_width[ci]) rows[ci][r] = next;

    const uint16_t* at[kMaxComponents] = {j->columns, j->columns + mapped, j->columns + 2 * (size_t)mapped};
    /* The usual files (Y at every pixel, Cb and Cr alike at every first, second or fourth) take a quicker
     * way for their whole groups. */
    const int step = grey ? 0 : max_h / d->comp_info[1].h_samp_factor;
    const int regular = !grey && d->comp_info[0].h_samp_factor == max_h &&
                        d->comp_info[1].h_samp_factor == d->comp_info[2].h_samp_factor &&
                        max_h % d->comp_info[1].h_samp_factor == 0 && step != 3;
    const int quick_groups = regular ? shown_width / kGroupPixels : 0;
    const int quick_pixels = quick_groups * kGroupPixels;
    while (d->output_scanline < d->output_height) {
        const int first = (int)d->output_scanline;
        if (jpeg_read_raw_data(d, planes, (JDIMENSION)group_rows) == 0)
            return fail(j, QZ_ERR_DAMAGED, "damaged JPEG data", "no rows");
        const int in_file = (int)d->output_height - first;
        const int count = in_file < group_rows ? in_file : group_rows;
        const int row = y + first;
        const int shown = kCoordinateLimit - row < count ? kCoordinateLimit - row : count;
        if (shown_width <= 0 || shown <= 0) continue;
        for (int r = 0; r < shown; ++r) {
            uint8_t* to = j->exchange + (size_t)r * exchange_bytes;
            const uint8_t* luma = rows[0][r * d->comp_info[0].v_samp_factor / max_v];
            if (grey) {
                for (int i = 0; i < shown_width; ++i) to[i] = (uint8_t)(luma[at[0][i]] & 0xFE);
            } else {
                const uint8_t* cb = rows[1][r * d->comp_info[1].v_samp_factor / max_v];
                const uint8_t* cr = rows[2][r * d->comp_info[2].v_samp_factor / max_v];
                qz_regular_planes_to_exchange(luma, cb, cr, step, quick_groups, to, &j->chroma);
                qz_planes_to_exchange(luma, cb, cr, at[0] + quick_pixels, at[1] + quick_pixels,
                                      at[2] + quick_pixels, groups - quick_groups,
                                      to + (size_t)quick_groups * kGroupBytes, &j->chroma);
            }
        }
        store(j->exchange, (int16_t)(row + shown), (int16_t)(x + shown_width), (int16_t)row, (int16_t)x,
              (int16_t)(grey ? kModeGrey : kModeColour), 0, 0);
    }
    return QZ_OK;
}

static int read_picture(struct job* j, const char* file, int x, int y, QzRowProc store) {
    if (!store) return fail(j, QZ_ERR_RECTANGLE, "no row callback", NULL);
    if (setjmp(j->error.escape)) return j->error.code;
    const int opened = start_reading(j, file);
    if (opened != QZ_OK) return opened;
    struct jpeg_decompress_struct* d = &j->codec.decompress;
    if (d->image_width > QZ_MAX_SIDE || d->image_height > QZ_MAX_SIDE ||
        (long)d->image_width * (long)d->image_height > QZ_MAX_PIXELS)
        return fail(j, QZ_ERR_TOO_LARGE, "the picture is too large", NULL);
    const int grey = d->num_components == 1;
    const int ycc = d->num_components == kMaxComponents && d->jpeg_color_space == JCS_YCbCr;
    if (!grey && !ycc && d->jpeg_color_space != JCS_RGB)
        return fail(j, QZ_ERR_UNSUPPORTED, "the colour space is not supported", NULL);
    const int mode = grey ? kModeGrey : kModeColour;
    const int width = (int)d->image_width;
    /* What lies beyond the callback's 16-bit coordinates is decoded but not handed over. */
    const int shown_width = width < kCoordinateLimit - x ? width : kCoordinateLimit - x;
    const size_t exchange_bytes = exchange_row_bytes(mode, shown_width > 0 ? shown_width : 0);
    j->exchange = malloc(exchange_bytes * kMaxGroupRows + 1);
    if (!j->exchange) return fail(j, QZ_ERR_MEMORY, "out of memory", NULL);
    if (grey || ycc) {
        qz_chroma_tables_init(&j->chroma);
        const int result = read_raw_planes(j, x, y, store, grey, shown_width, exchange_bytes);
        if (result != QZ_OK) return result;
    } else {
        j->rgb = malloc((size_t)width * 3 * kBandRows);
        if (!j->rgb) return fail(j, QZ_ERR_MEMORY, "out of memory", NULL);
        read_rgb_rows(j, x, y, store, shown_width, exchange_bytes);
    }
    jpeg_finish_decompress(d);
    return QZ_OK;
}

QZ_EXPORT int16_t qz_jpegReadPic(const char* file, int16_t x, int16_t y, QzRowProc store, uint32_t reserved1,
                                 char* text, uint32_t reserved2) {
    (void)reserved1;
    (void)reserved2;
    struct job* j = new_job(text);
    if (!j) return QZ_ERR_MEMORY;
    const int result = read_picture(j, file, x, y, store);
    end_job(j);
    return (int16_t)result;
}

QZ_EXPORT int16_t qz_jpegIsImageCompressed(const char* file) {
    struct job* j = new_job(NULL);
    if (!j) return 0;
    volatile int result = 0;
    if (!setjmp(j->error.escape)) result = start_reading(j, file) == QZ_OK;
    end_job(j);
    return (int16_t)result;
}

// bench_image_load: loading a 640 x 480 picture from a file into the card's video memory (card variant 0),
// side by side with the usual libraries reading the same file into memory in the same process:
//   Gif   a GIF87a with a computed palette (our save's type 14): ORL_LOADIMAGERECT against giflib
//         (DGifOpenFileName, the records, DGifGetLine a row at a time into a buffer).
//   Tiff  an RGB TIFF (type 8): ORL_LOADIMAGERECT against libtiff (TIFFReadScanline a row at a time).
// Both files are written first by our own save from a photograph-like frame. Ours does more (the colour
// conversion into the card's words); the peers only decode into memory. After the runs: the ratios
// ours / peer.
#include "card_frame.h"
#include "images/image_types.h"
#include "images/load.h"
#include "images/pixels.h"
#include "images/save.h"
#include "ratio_reporter.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/machine.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = bench::kFrameWidth, kHeight = bench::kFrameHeight;

using bench::check;

// The card's frame saved as the two files once.
void make_files() {
    static const bool made = [] {
        bench::card_frame();
        check(orlanda::ORL_SAVEIMAGERECT("FRAME.GIF", 0, 0, kWidth, kHeight, orlanda::kGifPalette, 0) > 0,
              "the GIF saved");
        check(orlanda::ORL_SAVEIMAGERECT("FRAME.TIF", 0, 0, kWidth, kHeight, orlanda::kTiffRgb, 0) == 1,
              "the TIFF saved");
        return true;
    }();
    (void)made;
}

void load(const char* name) {
    check(orlanda::ORL_LOADIMAGERECT(name, 0, 0) == orlanda::kLoaded, "our load");
}

void BM_Gif_Ours(benchmark::State& state) {
    make_files();
    for (auto _ : state) load("FRAME.GIF");
}
BENCHMARK(BM_Gif_Ours)->Unit(benchmark::kMillisecond);

void BM_Gif_Peer(benchmark::State& state) {
    make_files();
    std::vector<GifPixelType> rows(size_t{kWidth} * kHeight);
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName("FRAME.GIF", &error);
        check(gif != nullptr, "giflib opens the file");
        GifRecordType record;
        bool image = false;
        do {
            check(DGifGetRecordType(gif, &record) == GIF_OK, "giflib's records");
            if (record == IMAGE_DESC_RECORD_TYPE) {
                check(DGifGetImageDesc(gif) == GIF_OK, "giflib's descriptor");
                for (int y = 0; y < kHeight; ++y)
                    check(DGifGetLine(gif, &rows[static_cast<size_t>(y) * kWidth], kWidth) == GIF_OK,
                          "giflib's rows");
                image = true;
            }
        } while (!image && record != TERMINATE_RECORD_TYPE);
        check(image, "giflib found the picture");
        DGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_Gif_Peer)->Unit(benchmark::kMillisecond);

void BM_Tiff_Ours(benchmark::State& state) {
    make_files();
    for (auto _ : state) load("FRAME.TIF");
}
BENCHMARK(BM_Tiff_Ours)->Unit(benchmark::kMillisecond);

void BM_Tiff_Peer(benchmark::State& state) {
    make_files();
    std::vector<uint8_t> rows(size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen("FRAME.TIF", "r");
        check(tiff != nullptr, "libtiff opens the file");
        for (uint32_t y = 0; y < kHeight; ++y)
            check(TIFFReadScanline(tiff, &rows[size_t{y} * kWidth * 3], y, 0) == 1, "libtiff's rows");
        TIFFClose(tiff);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_Tiff_Peer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr); // the resolutions' unit "none" is worth no message
    bench::working_folder();
    const int result =
        bench::run_with_ratios(argc, argv, bench::RatioReporter("_Ours", "_Peer", "giflib / libtiff"));
    bench::remove_working_folder();
    return result;
}

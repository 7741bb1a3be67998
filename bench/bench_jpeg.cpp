// bench_jpeg: a 640 x 480 colour frame of the card's video memory (card variant 0) saved and loaded as JPEG
// through the codec library, as the program does it (the SKX calls in this process: the codec loaded by
// name, the rows exchanged through the callbacks and converted with the card's arithmetic), side by side
// with libjpeg-turbo doing cjpeg's and djpeg's work on the same picture in the same process: the frame's
// RGB rows to a file at the same quality, and that file back to RGB rows.
// After the runs: the ratios ours / libjpeg-turbo, and our file's mean colour error against the frame and
// its size beside the peer's.
#include "card_frame.h"
#include "images/image_types.h"
#include "images/jpeg.h"
#include "images/pixels.h"
#include "qzjpeg.h"
#include "ratio_reporter.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/machine.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// libjpeg's header needs stdio first.
#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = bench::kFrameWidth, kHeight = bench::kFrameHeight;
constexpr int kQuality = 75;

using bench::check;

const std::vector<uint8_t>& frame() {
    return bench::card_frame();
}

// ---- libjpeg-turbo, as cjpeg and djpeg use it

void peer_compress(const std::vector<uint8_t>& rgb, const char* path) {
    FILE* out = std::fopen(path, "wb");
    check(out != nullptr, "the peer's file");
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t{c.next_scanline} * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    check(std::fclose(out) == 0, "the peer's file written");
}

std::vector<uint8_t> peer_decompress(const char* path) {
    FILE* in = std::fopen(path, "rb");
    check(in != nullptr, "a JPEG file to read");
    jpeg_decompress_struct d{};
    jpeg_error_mgr error{};
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> rgb(size_t{d.output_width} * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[size_t{d.output_scanline} * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(in);
    return rgb;
}

double mean_error(const std::vector<uint8_t>& got) {
    const std::vector<uint8_t>& want = frame();
    check(got.size() == want.size(), "a 640 x 480 picture to compare");
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) sum += std::abs(got[i] - want[i]);
    return sum / static_cast<double>(got.size());
}

// ---- the runs

void BM_Save_Ours(benchmark::State& state) {
    frame();
    char text[QZ_TEXT_SIZE] = "";
    for (auto _ : state)
        check(orlanda::SKXJPEGSAVEIMAGERECT("OURS.JPG", 0, 0, kWidth, kHeight, kQuality, text, 0, 0) == 0,
              text);
    state.counters["mean_error"] = mean_error(peer_decompress("OURS.JPG"));
    state.counters["bytes"] = static_cast<double>(fs::file_size("OURS.JPG"));
}
BENCHMARK(BM_Save_Ours)->Unit(benchmark::kMillisecond);

void BM_Save_Peer(benchmark::State& state) {
    const std::vector<uint8_t>& rgb = frame();
    for (auto _ : state) peer_compress(rgb, "PEER.JPG");
    state.counters["mean_error"] = mean_error(peer_decompress("PEER.JPG"));
    state.counters["bytes"] = static_cast<double>(fs::file_size("PEER.JPG"));
}
BENCHMARK(BM_Save_Peer)->Unit(benchmark::kMillisecond);

// Both read the same file, the peer's.
void BM_Load_Ours(benchmark::State& state) {
    peer_compress(frame(), "LOAD.JPG");
    char text[QZ_TEXT_SIZE] = "";
    for (auto _ : state) check(orlanda::SKXJPEGLOADIMAGERECT("LOAD.JPG", 0, 0, text) == 0, text);
    std::vector<uint8_t> loaded(frame().size());
    orlanda::ReadVideoRows(loaded.data(), 0, 0, kWidth, kHeight, orlanda::kTiffRgb, nullptr);
    state.counters["mean_error"] = mean_error(loaded);
    orlanda::WriteVideoRows(frame().data(), nullptr, 0, 0, kWidth, kHeight, orlanda::kTiffRgb); // as it was
}
BENCHMARK(BM_Load_Ours)->Unit(benchmark::kMillisecond);

void BM_Load_Peer(benchmark::State& state) {
    peer_compress(frame(), "LOAD.JPG");
    for (auto _ : state) benchmark::DoNotOptimize(peer_decompress("LOAD.JPG"));
}
BENCHMARK(BM_Load_Peer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::working_folder();
    const int result =
        bench::run_with_ratios(argc, argv, bench::RatioReporter("_Ours", "_Peer", "libjpeg-turbo"));
    bench::remove_working_folder();
    return result;
}

// bench_image_save: saving a 640 x 480 frame of the card's video memory (card variant 0) as image files,
// side by side with other programs doing the same job in the same process:
//   Palette  type 1: median cut to 236 colours and an 8-bit BMP; ImageMagick (Magick++) reducing the same
//            picture to 236 colours and writing an 8-bit BMP (BMP3), as `convert -colors 236 BMP3:`.
//   Gif      type 14: the same palette work and a GIF87a; giflib writing the same indices with the same
//            palette (EGifPutLine a row at a time), the palette already made.
//   GifCoder our LZW coder alone writing those indices as a GIF87a (no palette work, no working file, no
//            flush to the disk), against the same giflib run.
// After the runs: the ratios ours / peer, each BMP's mean colour error against the frame (so that speed is
// not bought with quality), and the file sizes.
#include "card_frame.h"
#include "images/coders.h"
#include "images/image_types.h"
#include "images/pixels.h"
#include "images/save.h"
#include "ratio_reporter.h"
#include "registers.h"
#include "state.h"

#include "machine/card/card.h"
#include "machine/machine.h"

#include <Magick++.h>
#include <gif_lib.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = bench::kFrameWidth, kHeight = bench::kFrameHeight;

using bench::check;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& frame() {
    return bench::card_frame();
}

// ---- the mean colour error of a saved picture against the frame, read back by ImageMagick (which also
// reads its own run-length coded BMP3)

double mean_error_of_file(const std::string& path) {
    Magick::Image saved(path);
    check(saved.columns() == kWidth && saved.rows() == kHeight, "a 640 x 480 picture to read back");
    std::vector<uint8_t> got(size_t{kWidth} * kHeight * 3);
    saved.write(0, 0, kWidth, kHeight, "RGB", Magick::CharPixel, got.data());
    const std::vector<uint8_t>& want = frame();
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) sum += std::abs(got[i] - want[i]);
    return sum / static_cast<double>(got.size());
}

// The palette and the top-down indices of our type-1 BMP, for giflib to write.
struct Indexed {
    ColorMapObject* map = nullptr;
    std::vector<GifPixelType> indices;
};

const Indexed& indexed() {
    static const Indexed result = [] {
        Indexed r;
        check(orlanda::ORL_SAVEIMAGERECT("INDEXED.BMP", 0, 0, kWidth, kHeight, orlanda::kBmpPalette, 0) > 0,
              "the palette BMP");
        const std::string f = read_all("INDEXED.BMP");
        GifColorType colours[256] = {};
        for (int i = 0; i < 256 && 54 + 4 * i < 1078; ++i)
            colours[i] = {static_cast<GifByteType>(f[54 + 4 * i + 2]),
                          static_cast<GifByteType>(f[54 + 4 * i + 1]),
                          static_cast<GifByteType>(f[54 + 4 * i])};
        r.map = GifMakeMapObject(256, colours);
        const size_t offset = static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8;
        r.indices.resize(size_t{kWidth} * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&r.indices[static_cast<size_t>(y) * kWidth],
                        &f[offset + static_cast<size_t>(kHeight - 1 - y) * kWidth], kWidth);
        return r;
    }();
    return result;
}

// ---- the runs

void BM_Palette_Ours(benchmark::State& state) {
    frame();
    for (auto _ : state)
        check(orlanda::ORL_SAVEIMAGERECT("OURS.BMP", 0, 0, kWidth, kHeight, orlanda::kBmpPalette, 0) > 0,
              "our save");
    state.counters["mean_error"] = mean_error_of_file("OURS.BMP");
    state.counters["bytes"] = static_cast<double>(fs::file_size("OURS.BMP"));
}
BENCHMARK(BM_Palette_Ours)->Unit(benchmark::kMillisecond);

void BM_Palette_Peer(benchmark::State& state) {
    const std::vector<uint8_t>& rgb = frame();
    for (auto _ : state) {
        Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.data());
        image.quantizeColors(236);
        image.quantize();
        image.write("BMP3:PEER.BMP");
    }
    state.counters["mean_error"] = mean_error_of_file("PEER.BMP");
    state.counters["bytes"] = static_cast<double>(fs::file_size("PEER.BMP"));
}
BENCHMARK(BM_Palette_Peer)->Unit(benchmark::kMillisecond);

void BM_Gif_Ours(benchmark::State& state) {
    frame();
    for (auto _ : state)
        check(orlanda::ORL_SAVEIMAGERECT("OURS.GIF", 0, 0, kWidth, kHeight, orlanda::kGifPalette, 0) > 0,
              "our GIF");
    state.counters["bytes"] = static_cast<double>(fs::file_size("OURS.GIF"));
}
BENCHMARK(BM_Gif_Ours)->Unit(benchmark::kMillisecond);

void BM_Gif_Peer(benchmark::State& state) {
    frame();
    const Indexed& in = indexed();
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = EGifOpenFileName("PEER.GIF", false, &error);
        check(gif != nullptr, "giflib opens its file");
        EGifSetGifVersion(gif, false); // GIF87a
        check(EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, in.map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK,
              "giflib's descriptors");
        for (int y = 0; y < kHeight; ++y)
            check(EGifPutLine(gif, const_cast<GifPixelType*>(&in.indices[static_cast<size_t>(y) * kWidth]),
                              kWidth) == GIF_OK,
                  "giflib's rows");
        check(EGifCloseFile(gif, &error) == GIF_OK, "giflib closes its file");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size("PEER.GIF"));
}
BENCHMARK(BM_Gif_Peer)->Unit(benchmark::kMillisecond);

// The coders alone, on the same indices and palette: our LZW coder's rows into a GIF87a file (header,
// table, descriptor, rows, end) against giflib doing the same.
void BM_GifCoder_Ours(benchmark::State& state) {
    frame();
    const Indexed& in = indexed();
    std::vector<uint32_t> table(orlanda::kLzwTableSlots);
    std::vector<uint8_t> coded(2 * kWidth + 16);
    for (auto _ : state) {
        FILE* f = std::fopen("CODER.GIF", "wb");
        check(f != nullptr, "the coder's file");
        uint8_t head[13 + 768 + 11] = {
            'G', 'I', 'F', '8', '7', 'a', kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8, 0x87};
        for (int i = 0; i < 256; ++i) {
            const GifColorType& c = in.map->Colors[i];
            head[13 + 3 * i] = c.Red, head[14 + 3 * i] = c.Green, head[15 + 3 * i] = c.Blue;
        }
        const uint8_t descriptor[11] = {',',
                                        0,
                                        0,
                                        0,
                                        0,
                                        kWidth & 0xFF,
                                        kWidth >> 8,
                                        kHeight & 0xFF,
                                        kHeight >> 8,
                                        0,
                                        orlanda::kLzwMinimumCodeSize};
        std::memcpy(head + 13 + 768, descriptor, sizeof descriptor);
        std::fwrite(head, 1, sizeof head, f);
        orlanda::LzwEncoder coder(table.data());
        for (int y = 0; y < kHeight; ++y) {
            const int n =
                coder.encode_row(&in.indices[static_cast<size_t>(y) * kWidth], coded.data(), kWidth);
            std::fwrite(coded.data(), 1, static_cast<size_t>(n), f);
        }
        const int n = coder.finish(coded.data());
        std::fwrite(coded.data(), 1, static_cast<size_t>(n), f);
        std::fwrite("\0;", 1, 2, f);
        check(std::fclose(f) == 0, "the coder's file written");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size("CODER.GIF"));
}
BENCHMARK(BM_GifCoder_Ours)->Unit(benchmark::kMillisecond);

void BM_GifCoder_Peer(benchmark::State& state) {
    BM_Gif_Peer(state);
}
BENCHMARK(BM_GifCoder_Peer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    bench::working_folder();
    const int result =
        bench::run_with_ratios(argc, argv, bench::RatioReporter("_Ours", "_Peer", "ImageMagick / giflib"));
    bench::remove_working_folder();
    return result;
}

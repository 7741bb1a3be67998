// bench_scale: enlarging a window the size of the contact window (485 x 380) 2 and 3 times, nearest-
// neighbour, as the X11 display does before it puts the window on a dense screen, against the floor: a
// plain copy of as many pixels as the enlargement writes. The whole enlargement of the contact window
// is to cost well under a millisecond; the ratio says how near the floor it comes.
#include "ratio_reporter.h"
#include "win/scale.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 485, kHeight = 380; // the contact window, frame and all

// A window's pixels: rows of runs, as text and panels make them.
std::vector<uint32_t> window_pixels() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<size_t>(y) * kWidth + x] = ((x / 7 + y / 3) & 1) ? 0xC0C0C0u : 0x000080u;
    return pixels;
}

void BM_ScaleFrame_Ours(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const std::vector<uint32_t> from = window_pixels();
    std::vector<uint32_t> to(from.size() * static_cast<size_t>(scale * scale));
    for (auto _ : state) {
        win::scale_pixels(from.data(), kWidth, kWidth, kHeight, scale, to.data(), kWidth * scale);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(to.size() * 4));
}

void BM_ScaleFrame_Copy(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const std::vector<uint32_t> from(window_pixels().size() * static_cast<size_t>(scale * scale), 0xC0C0C0u);
    std::vector<uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(to.size() * 4));
}

} // namespace

BENCHMARK(BM_ScaleFrame_Ours)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleFrame_Copy)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, bench::RatioReporter("_Ours", "_Copy", "a plain copy"));
}

// bench_card: the simulated video card's two picture paths against libswscale converting the same 640 x 480
// frame the same way, with a plain memcpy of the frame as the floor:
//   Acquire  one frame of a frame source written into video memory through the card's registers (a 640 x 480
//            acquisition window, unscaled, both fields), in pixel layout variant 0 (YUV 4:1:1) and variant 1
//            (16-bit RGB); libswscale: RGB24 -> YUYV422.
//   Compose  the overlay put onto a 640 x 480 window whose every pixel is the key colour, the display window
//            640 x 480; libswscale: YUYV422 -> RGB32.
// After the runs the ratios ours / libswscale and ours / memcpy are printed.
//   Startup  pvwin started headless in a prepared data folder, with the card (the default) and without it
//            (PARVELA_CARD=none): the wall time from starting it until it first has nothing to do (its
//            windows drawn, waiting for the timer that writes the card's picture), which the preloaded
//            idle_probe notes; the counter "whole_ms" is the start until it has written pvwin-card.png and
//            ended. The difference with card - without is printed.
#include "machine/card/card.h"
#include "machine/machine.h"
#include "ratio_reporter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace card = machine::card;

constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kFrameRgbPitch = size_t{card::kInputWidth} * 3; // the picture lies in the input frame
constexpr uint64_t kFrameMicroseconds = 40000;                   // one frame of a 25-per-second source
constexpr uint32_t kMagenta = 0xFF00FF;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_card: %s\n", what);
        std::exit(1);
    }
}

// ---- the frame: a 640 x 480 picture of gradients and fine texture in the input frame's top-left corner

const card::Frame& picture() {
    static const card::Frame frame = [] {
        card::Frame f;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &f.rgb[static_cast<size_t>(y) * kFrameRgbPitch + static_cast<size_t>(x) * 3];
                p[0] = static_cast<uint8_t>(x * 255 / (kWidth - 1));
                p[1] = static_cast<uint8_t>(y * 255 / (kHeight - 1));
                p[2] = static_cast<uint8_t>((x ^ y) * 7);
            }
        return f;
    }();
    return frame;
}

class StillSource final : public card::FrameSource {
  public:
    const card::Frame& frame(uint64_t) override { return picture(); }
};

// ---- the card, programmed through its ports as the library would

void set_register(uint8_t reg, uint8_t value) {
    machine::outp(card::kDefaultPort, reg);
    machine::outp(card::kDefaultPort + 1, value);
}

void set_ten_bits(uint8_t low, int value) {
    set_register(low, static_cast<uint8_t>(value));
    set_register(static_cast<uint8_t>(low + 1), static_cast<uint8_t>(value >> 8 & 3));
}

void set_word(uint8_t low, int value) {
    set_register(low, static_cast<uint8_t>(value));
    set_register(static_cast<uint8_t>(low + 1), static_cast<uint8_t>(value >> 8));
}

// Registers only the card reads (docs/card-display-model.md).
enum : uint8_t {
    kRegProtectLow = 0x07,
    kRegProtectHigh = 0x08,
    kRegScaling = 0x21,
    kRegCaptureLow = 0x2A,
    kRegInputStart = 0x30,
    kRegDisplayWindow = 0x41,
    kRegVideoOffsetX = 0x49,
    kRegVideoOffsetY = 0x4A,
    kRegVideoOffsetHigh = 0x4B,
    kRegZoom = 0x4D,
};

// A card of `variant` fed with the picture, acquiring it unscaled, both fields, into memory from (0, 0),
// on the manual clock so that every frame's time is one acquisition.
void install_acquiring_card(int variant) {
    machine::reset();
    machine::use_manual_clock(true);
    card::install(card::kDefaultPort, variant, 1);
    card::use_source(std::make_unique<StillSource>());
    set_register(card::kRegControl, card::kControlNormal);
    set_register(kRegProtectLow, 0xFF);
    set_register(kRegProtectHigh, 0xFF);
    set_ten_bits(card::kRegCropXStart, 0);
    set_ten_bits(card::kRegCropYStart, 0);
    set_ten_bits(card::kRegCropXEnd, kWidth - 1);
    set_ten_bits(card::kRegCropYEnd, kHeight - 1);
    set_register(kRegInputStart, 0);
    set_register(kRegScaling, 0);
    set_register(card::kRegFieldMode, 0);
    for (uint8_t r = kRegCaptureLow; r < kRegCaptureLow + 3; ++r) set_register(r, 0);
    set_register(card::kRegAcquisition, card::kAcquisitionLive);
}

// The frame landed where it should: memory lines 0..479 hold it up to column 639 and nothing beyond.
void check_acquired() {
    const uint8_t* memory = card::video_memory();
    bool inside = false, beyond = false;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* line = memory + static_cast<size_t>(y) * card::kMemoryPitch;
        inside = inside || line[2 * (kWidth - 1)] != 0 || line[2 * (kWidth - 1) + 1] != 0;
        beyond = beyond || line[2 * kWidth] != 0 || line[2 * kWidth + 1] != 0;
    }
    check(inside && !beyond, "the card did not acquire the 640 x 480 frame");
}

// ---- libswscale

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;

Sws make_sws(AVPixelFormat from, AVPixelFormat to) {
    Sws s(sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT, nullptr, nullptr, nullptr));
    check(s != nullptr, "libswscale has no such conversion");
    return s;
}

// The picture as YUYV422, the compose peer's input.
std::vector<uint8_t> picture_as_yuyv() {
    std::vector<uint8_t> yuyv(size_t{kWidth} * kHeight * 2);
    Sws sws = make_sws(AV_PIX_FMT_RGB24, AV_PIX_FMT_YUYV422);
    const uint8_t* src[] = {picture().rgb.data()};
    const int src_pitch[] = {static_cast<int>(kFrameRgbPitch)};
    uint8_t* dst[] = {yuyv.data()};
    const int dst_pitch[] = {kWidth * 2};
    sws_scale(sws.get(), src, src_pitch, 0, kHeight, dst, dst_pitch);
    return yuyv;
}

// ---- acquire

void BM_Acquire_Card(benchmark::State& state, int variant) {
    install_acquiring_card(variant);
    uint64_t frames = card::frame_count();
    for (auto _ : state) {
        machine::advance_clock(kFrameMicroseconds);
        card::update();
    }
    frames = card::frame_count() - frames;
    check(frames == static_cast<uint64_t>(state.iterations()), "not one acquisition per frame");
    check_acquired();
    card::remove();
    machine::reset();
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_Acquire_Swscale(benchmark::State& state) {
    Sws sws = make_sws(AV_PIX_FMT_RGB24, AV_PIX_FMT_YUYV422);
    std::vector<uint8_t> memory(card::kMemoryPitch * card::kMemoryLines);
    const uint8_t* src[] = {picture().rgb.data()};
    const int src_pitch[] = {static_cast<int>(kFrameRgbPitch)};
    uint8_t* dst[] = {memory.data()};
    const int dst_pitch[] = {static_cast<int>(card::kMemoryPitch)};
    for (auto _ : state) {
        sws_scale(sws.get(), src, src_pitch, 0, kHeight, dst, dst_pitch);
        benchmark::DoNotOptimize(memory.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_Acquire_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t{kWidth} * kHeight * 3;
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), picture().rgb.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// ---- compose

void BM_Compose_Card(benchmark::State& state, int variant) {
    install_acquiring_card(variant);
    card::update(); // the frame into memory
    check_acquired();
    set_register(card::kRegAcquisition, 0); // and kept there
    set_word(kRegDisplayWindow, 0);
    set_word(kRegDisplayWindow + 2, 0);
    set_word(kRegDisplayWindow + 4, kWidth - 1);
    set_word(kRegDisplayWindow + 6, kHeight - 1);
    set_register(kRegVideoOffsetX, 0);
    set_register(kRegVideoOffsetY, 0);
    set_register(kRegVideoOffsetHigh, 0);
    set_register(kRegZoom, 0);
    set_register(card::kRegOverlayControl, card::kOverlayOn); // keyed
    std::vector<uint32_t> window(size_t{kWidth} * kHeight);
    for (auto _ : state) {
        state.PauseTiming(); // every pixel the key again
        std::fill(window.begin(), window.end(), kMagenta);
        state.ResumeTiming();
        card::compose_overlay(window.data(), kWidth, kHeight, kWidth);
        benchmark::DoNotOptimize(window.data());
    }
    size_t keyed = 0;
    for (uint32_t p : window) keyed += (p & 0xFFFFFF) == kMagenta;
    check(keyed < window.size() / 100, "the overlay left the key colour showing");
    card::remove();
    machine::reset();
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void BM_Compose_Swscale(benchmark::State& state) {
    Sws sws = make_sws(AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB32);
    const std::vector<uint8_t> yuyv = picture_as_yuyv();
    std::vector<uint32_t> window(size_t{kWidth} * kHeight);
    const uint8_t* src[] = {yuyv.data()};
    const int src_pitch[] = {kWidth * 2};
    uint8_t* dst[] = {reinterpret_cast<uint8_t*>(window.data())};
    const int dst_pitch[] = {kWidth * 4};
    for (auto _ : state) {
        sws_scale(sws.get(), src, src_pitch, 0, kHeight, dst, dst_pitch);
        benchmark::DoNotOptimize(window.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void BM_Compose_Memcpy(benchmark::State& state) {
    std::vector<uint32_t> from(size_t{kWidth} * kHeight, kMagenta), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

// ---- start-up

double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A data folder of its own for the program (under PV_BENCH_DIR, /tmp without one), made by a first start.
struct DataFolder {
    std::string path;
    DataFolder() {
        const char* dir = std::getenv("PV_BENCH_DIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/pvcard-XXXXXX";
        check(mkdtemp(name.data()) != nullptr, "no data folder could be made");
        path = name;
        check(path.find(' ') == std::string::npos && path[0] == '/',
              "the data folder's path must be blank-free");
        mkdir((path + "/video").c_str(), 0700);
        mkdir((path + "/config").c_str(), 0700);
    }
    ~DataFolder() {
        const std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "bench_card: %s was left\n", path.c_str());
    }
};

struct StartTimes {
    double to_idle = 0, whole = 0; // seconds
    bool ok = false;
};

// The environment of a headless start in `folder`, as ./pvw run sets it up: the library's folder is the
// data folder's "video" folder (drive C: is /).
std::vector<std::string> start_environment(const std::string& folder, bool with_card) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("PARVELA_", 0) == 0 || v.rfind("STROBIXCF=", 0) == 0 ||
            v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(v);
    }
    std::string dos = folder + "/video";
    for (char& c : dos)
        if (c == '/') c = '\\';
    env.push_back("STROBIXCF=C:" + dos + " A2AD6 I11");
    env.push_back("PARVELA_DISPLAY=headless");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + folder);
    env.push_back(std::string("LD_PRELOAD=") + PV_IDLE_PROBE);
    env.push_back("PV_IDLE_PROBE_FILE=" + folder + "/idle.txt");
    if (!with_card) env.push_back("PARVELA_CARD=none");
    return env;
}

StartTimes start_once(const std::string& folder, bool with_card) {
    const std::string idle_file = folder + "/idle.txt", card_file = folder + "/pvwin-card.png";
    unlink(idle_file.c_str());
    unlink(card_file.c_str());
    std::vector<std::string> env = start_environment(folder, with_card);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char program[] = PV_PVWIN;
    char* argv[] = {program, nullptr};

    StartTimes t;
    const double started = monotonic_seconds();
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (chdir(folder.c_str()) != 0 || quiet < 0) _exit(126);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execve(program, argv, envp.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return t;
    t.whole = monotonic_seconds() - started;
    long long idle_ns = 0;
    std::ifstream idle(idle_file);
    struct stat written {};
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (idle >> idle_ns) &&
           stat(card_file.c_str(), &written) == 0 && written.st_size > 0;
    t.to_idle = static_cast<double>(idle_ns) * 1e-9 - started;
    return t;
}

void BM_Startup(benchmark::State& state, bool with_card) {
    static DataFolder folder;
    static const bool prepared = start_once(folder.path, true).ok; // the first start makes the files
    if (!prepared) {
        state.SkipWithError("pvwin's first start in the data folder failed");
        return;
    }
    double whole = 0;
    for (auto _ : state) {
        const StartTimes t = start_once(folder.path, with_card);
        if (!t.ok) {
            state.SkipWithError("pvwin did not start, draw its card and end");
            return;
        }
        state.SetIterationTime(t.to_idle);
        whole += t.whole;
    }
    state.counters["whole_ms"] = 1e3 * whole / static_cast<double>(state.iterations());
}

constexpr int kStartRuns = 20;

// ---- the report: ratios against both peers, and the start-up's difference

class CardReporter final : public bench::RatioReporter {
  public:
    CardReporter() : RatioReporter("_Card", "_Swscale", "libswscale"), floor_("_Card", "_Memcpy", "memcpy") {
        floor_.SetOutputStream(&nowhere_);
        floor_.SetErrorStream(&nowhere_);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        floor_.ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_name.function_name == "BM_Startup_WithCard") with_card_ = r.GetAdjustedRealTime();
            if (r.run_name.function_name == "BM_Startup_NoCard") without_card_ = r.GetAdjustedRealTime();
        }
    }
    void PrintAll() const {
        PrintRatios();
        floor_.PrintRatios();
        if (with_card_ > 0 && without_card_ > 0)
            std::printf("startup to idle: with the card %.1f ms, without %.1f ms, difference %+.1f ms\n",
                        with_card_, without_card_, with_card_ - without_card_);
    }

  private:
    std::ostream nowhere_{nullptr};
    bench::RatioReporter floor_;
    double with_card_ = 0, without_card_ = 0; // milliseconds, the benchmarks' unit
};

} // namespace

// `--smoke`: every benchmark once, briefly (one start each way).
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string min_time = bench::kSmokeMinTime;
    bool smoke = false;
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (std::string(*it) != "--smoke") continue;
        smoke = true;
        *it = min_time.data();
        break;
    }
    for (int variant : {0, 1}) {
        const std::string v = "_Variant" + std::to_string(variant);
        benchmark::RegisterBenchmark(("BM_Acquire" + v + "_Card").c_str(), BM_Acquire_Card, variant)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Acquire" + v + "_Swscale").c_str(), BM_Acquire_Swscale)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Acquire" + v + "_Memcpy").c_str(), BM_Acquire_Memcpy)
            ->Unit(benchmark::kMicrosecond);
    }
    for (int variant : {0, 1}) {
        const std::string v = "_Variant" + std::to_string(variant);
        benchmark::RegisterBenchmark(("BM_Compose" + v + "_Card").c_str(), BM_Compose_Card, variant)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Compose" + v + "_Swscale").c_str(), BM_Compose_Swscale)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Compose" + v + "_Memcpy").c_str(), BM_Compose_Memcpy)
            ->Unit(benchmark::kMicrosecond);
    }
    const int runs = smoke ? 1 : kStartRuns;
    benchmark::RegisterBenchmark("BM_Startup_WithCard", BM_Startup, true)
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Startup_NoCard", BM_Startup, false)
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);

    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    CardReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintAll();
    benchmark::Shutdown();
    return 0;
}

// ratio_reporter.h: a console reporter that, after the runs, prints each of our benchmarks' time as a
// ratio to its peer's: BM_<what>_<ours> against BM_<what>_<peer>.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter(std::string ours, std::string peer, std::string peer_name)
        : ours_(std::move(ours)), peer_(std::move(peer)), peer_name_(std::move(peer_name)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    void PrintRatios() const {
        for (const auto& [name, ours] : times_) {
            size_t at = name.find(ours_);
            if (at == std::string::npos || name.find("_stddev") != std::string::npos ||
                name.find("_cv") != std::string::npos)
                continue; // spreads are not times
            std::string theirs_name = name.substr(0, at) + peer_ + name.substr(at + ours_.size());
            auto it = times_.find(theirs_name);
            if (it != times_.end() && it->second > 0)
                std::printf("ratio %-28s ours / %s = %.2f\n",
                            (name.substr(3, at - 3) + name.substr(at + ours_.size())).c_str(), // with its arguments
                            peer_name_.c_str(), ours / it->second);
        }
    }

  private:
    std::string ours_, peer_, peer_name_;
    std::map<std::string, double> times_;
};

// `--smoke` runs every benchmark once on small data (a thousand records unless PV_BENCH_RECORDS says
// otherwise, the shortest timing), so that the test run proves each program still builds and runs.
inline constexpr const char* kSmokeRecords = "1000";
inline constexpr const char* kSmokeMinTime = "--benchmark_min_time=0.001";

inline int run_with_ratios(int argc, char** argv, RatioReporter reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string min_time = kSmokeMinTime;
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (std::string(*it) != "--smoke") continue;
        setenv("PV_BENCH_RECORDS", kSmokeRecords, /*overwrite=*/0);
        *it = min_time.data();
        break;
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

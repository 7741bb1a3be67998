// bench_report: the contact list (SIMP.REP) of N contacts printed to a PDF file the way a person prints
// it: PrintReportToPrinter, the Print dialog's printer chosen by PARVELA_PRINTER=pdf:FILE with
// PARVELA_PRINT_NOASK=1, the report drawn through the program's DcCanvas on the printer's device context.
// N is 10 000 and 100 000 contacts (--smoke: a few hundred).
//
// No peer prints dBASE report definitions, so these figures stand alone: no ratio, only the time and
// these counters for each N:
//   time              the whole print (manual time), from the Print dialog to the PDF renamed into place
//   us_per_contact    that time for one contact
//   pdf_bytes, pages  the PDF's size, and its pages as poppler's pdfinfo counts them (which must be the
//                     pages the report writer says it drew)
//   report_peak_rss   what the print adds to the resident set at its peak: VmHWM at its end minus VmRSS
//                     just before it starts, the peak having been reset there (/proc/self/clear_refs)
//   process_peak_rss  the peak of the whole process that printed, opening the table included (its
//                     VmHWM; not getrusage, which counts the forked parent's pages from before exec too)
// Every print runs in a child process of its own (this program run again with --report-child), so the
// peak is that print's alone and one size's memory cannot hide another's. The writer lays out one page
// at a time and the PDF streams to its file: the time should grow with N, report_peak_rss should not.
//
// The tables, PV_BENCH_DIR/report-N/PHN.DBF in the program's layout with its nine tags, are made once
// and kept while they hold N contacts; the PDF is left beside each table (SIMP.pdf).
#include "bench_common.h"

#include "pvwin.h"
#include "win/test_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kContactCounts[] = {10000, 100000};
constexpr long kSmokeContactCounts[] = {300};
constexpr const char* kChildFlag = "--report-child";
constexpr const char* kSmokeFlag = "--smoke";
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr long kBytesPerKilobyte = 1024; // /proc counts kB

std::string table_folder(long contacts) {
    return bench::bench_dir() + "/report-" + std::to_string(contacts);
}

// The table PHN (the alias the report names) in `folder`, holding `contacts` contacts.
void make_table(const std::string& folder, long contacts) {
    std::filesystem::create_directories(folder);
    bench::make_contact_table(folder + "/PHN", contacts, customer_tags, "NAME", [](long) {});
}

// ---- the child: one print, measured

// A "Name:   1234 kB" line of /proc/self/status, in bytes; -1 when missing.
long status_bytes(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size()) * kBytesPerKilobyte;
    return -1;
}

// Sets the peak resident set (VmHWM) back to the present one. Where the kernel refuses, the peak keeps
// what opening the table took too, and the print's figure can only come out higher.
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Opens the table as the program does, prints the contact list to `pdf` and writes one line to stdout:
// the print's result, its seconds, the pages drawn, and in bytes the peak before it, VmRSS when it
// starts and VmHWM when it ends.
int run_child(const std::string& folder, const std::string& pdf) {
    setenv("PARVELA_DISPLAY", "headless", 1);
    setenv("PARVELA_PRINTER", ("pdf:" + pdf).c_str(), 1);
    setenv("PARVELA_PRINT_NOASK", "1", 1);
    win::test::on_message_box([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::fprintf(stderr, "bench: message box \"%s\": %s\n", caption.c_str(), text.c_str());
        return IDOK;
    });
    D4INIT(&c4base);
    bench::check(userinit((folder + "/PHN").c_str()) == 0, "open the contact table");
    REPORT4* r = REPORT4RETRIEVE(&c4base, PV_REPORTS "/SIMP.REP", 0);
    bench::check(r != nullptr, "load SIMP.REP");

    const long setup_peak = status_bytes("VmHWM");
    reset_peak();
    const long rss_before = status_bytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const int printed = PrintReportToPrinter(nullptr, r);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const long peak = status_bytes("VmHWM");

    const long pages = REPORT4PAGECOUNT(r);
    REPORT4FREE(r, 1, 0);
    D4INIT_UNDO(&c4base);
    std::printf("%d %.9f %ld %ld %ld %ld\n", printed, took.count(), pages, setup_peak, rss_before, peak);
    return 0;
}

// ---- the parent

struct Finished {
    std::string out; // the program's standard output
    int status = -1; // its exit status, -1 when it did not exit
};

// Runs `argv` and waits for it; standard error goes where ours goes.
Finished run_program(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    bench::check(::pipe(pipe_ends) == 0, "pipe");
    const pid_t pid = ::fork();
    bench::check(pid >= 0, "fork");
    if (pid == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "bench: cannot run %s\n", args[0]);
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    Finished f;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        f.out.append(buffer, static_cast<size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    bench::check(::waitpid(pid, &status, 0) == pid, "wait for the child");
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

struct Print {
    double seconds = 0;
    long pages = 0;
    long report_peak = 0;  // bytes the print added at its peak
    long process_peak = 0; // the child's whole peak
};

Print print_in_child(const std::string& folder, const std::string& pdf) {
    const Finished f = run_program({"/proc/self/exe", kChildFlag, folder, pdf});
    int printed = 0;
    Print p;
    long setup_peak = 0, rss_before = 0, peak = 0;
    const bool read = std::sscanf(f.out.c_str(), "%d %lf %ld %ld %ld %ld", &printed, &p.seconds, &p.pages,
                                  &setup_peak, &rss_before, &peak) == 6;
    if (f.status != 0 || !read || printed != 1) {
        std::fprintf(stderr, "bench: the print ended %d and said \"%s\"\n", f.status, f.out.c_str());
        bench::check(false, "print the contact list");
    }
    p.report_peak = peak - rss_before;
    p.process_peak = std::max(setup_peak, peak);
    return p;
}

// The pages of a PDF as poppler counts them.
long pdf_pages(const std::string& pdf) {
    const Finished f = run_program({"pdfinfo", pdf});
    const size_t at = f.out.find("\nPages:");
    bench::check(f.status == 0 && at != std::string::npos, "pdfinfo on the PDF");
    return std::atol(f.out.c_str() + at + std::strlen("\nPages:"));
}

void BM_ContactListPdf(benchmark::State& state) {
    const long contacts = state.range(0);
    const std::string folder = table_folder(contacts);
    make_table(folder, contacts);
    const std::string pdf = folder + "/SIMP.pdf";
    double seconds = 0;
    Print last, peaks;
    for (auto _ : state) {
        last = print_in_child(folder, pdf);
        state.SetIterationTime(last.seconds);
        seconds += last.seconds;
        peaks.report_peak = std::max(peaks.report_peak, last.report_peak);
        peaks.process_peak = std::max(peaks.process_peak, last.process_peak);
    }
    const long pages = pdf_pages(pdf);
    if (pages != last.pages || pages < 1) {
        std::fprintf(stderr, "bench: the PDF has %ld pages, the report drew %ld\n", pages, last.pages);
        bench::check(false, "the PDF's pages");
    }
    const double iterations = static_cast<double>(state.iterations());
    using benchmark::Counter;
    state.counters["us_per_contact"] =
        seconds / iterations * kMicrosecondsPerSecond / static_cast<double>(contacts);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["pdf_bytes"] =
        Counter(static_cast<double>(std::filesystem::file_size(pdf)), Counter::kDefaults, Counter::kIs1024);
    state.counters["report_peak_rss"] =
        Counter(static_cast<double>(peaks.report_peak), Counter::kDefaults, Counter::kIs1024);
    state.counters["process_peak_rss"] =
        Counter(static_cast<double>(peaks.process_peak), Counter::kDefaults, Counter::kIs1024);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) return run_child(argv[2], argv[3]);
    std::vector<char*> args(argv, argv + argc);
    std::string min_time = bench::kSmokeMinTime;
    bool smoke = false;
    for (char*& a : args)
        if (std::strcmp(a, kSmokeFlag) == 0) {
            a = min_time.data();
            smoke = true;
        }
    auto* b = benchmark::RegisterBenchmark("BM_ContactListPdf", BM_ContactListPdf);
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    if (smoke)
        for (long n : kSmokeContactCounts) b->Arg(n);
    else
        for (long n : kContactCounts) b->Arg(n);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// bench_vcard: `pvdb vcard export` of a contact table of N contacts (100 000 unless PV_BENCH_RECORDS says
// otherwise; --smoke: a thousand), written to a file, against `pvdb dump` of the same table to a CSV file:
// the same tool reading the same records, so the ratio is what making the cards costs over writing the
// fields as they stand. Every hundredth contact has a 64 x 48 picture and a few lines of notes, which the
// export reads, turns into PNG and base64 and folds; the dump has no use for them.
//
// The table PV_BENCH_DIR/vcard-N/PHN.DBF is made once and kept while it holds N contacts; the outputs are
// left beside it (cards.vcf, dump.csv).
#include "bench_common.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr long kDefaultContacts = 100000;
constexpr long kPictureEvery = 100; // one contact in this many has a picture and notes
constexpr int kPictureWidth = 64, kPictureHeight = 48;

long contact_count() {
    const char* v = std::getenv("PV_BENCH_RECORDS");
    return v ? std::atol(v) : kDefaultContacts;
}

std::string table_folder(long contacts) {
    return bench::bench_dir() + "/vcard-" + std::to_string(contacts);
}

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit BMP file of a picture that differs from contact to contact.
std::vector<uint8_t> picture(long n) {
    constexpr uint32_t kFileHeader = 14, kInfoHeader = 40;
    const uint32_t stride = (kPictureWidth * 3 + 3) / 4 * 4, image = stride * kPictureHeight;
    std::vector<uint8_t> bmp{'B', 'M'};
    put(bmp, kFileHeader + kInfoHeader + image, 4);
    put(bmp, 0, 4);
    put(bmp, kFileHeader + kInfoHeader, 4);
    put(bmp, kInfoHeader, 4);
    put(bmp, kPictureWidth, 4);
    put(bmp, kPictureHeight, 4);
    put(bmp, 1, 2);  // planes
    put(bmp, 24, 2); // bits per pixel
    put(bmp, 0, 4);  // no compression
    put(bmp, image, 4);
    for (int i = 0; i < 4; ++i) put(bmp, 0, 4); // resolutions, colours
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            bmp.push_back(static_cast<uint8_t>(x * 4 + n));
            bmp.push_back(static_cast<uint8_t>(y * 5));
            bmp.push_back(static_cast<uint8_t>((x ^ y) + n * 3));
        }
        for (uint32_t pad = kPictureWidth * 3; pad < stride; ++pad) bmp.push_back(0);
    }
    return bmp;
}

void write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bench::check(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "write a contact's file");
}

// The table with `contacts` contacts numbered from 1, their pictures and (the table being the private
// one, its notes beside it) their notes.
void make_table(const std::string& folder, long contacts) {
    std::filesystem::create_directories(folder); // files of numbers past `contacts` are never read
    bench::make_contact_table(folder + "/PHN", contacts, nullptr, nullptr, [&](long n) {
        if (n % kPictureEvery) return;
        const std::vector<uint8_t> bmp = picture(n);
        write_file(folder + "/P" + std::to_string(n) + ".BMP", bmp.data(), bmp.size());
        const std::string notes = "Called on the 3rd; wants the catalogue.\r\nM\xDCLLER, account " +
                                  std::to_string(n) + "\r\nDeliveries to the back door, before noon.\r\n";
        write_file(folder + "/N" + std::to_string(n) + ".PVN", notes.data(), notes.size());
    });
}

// Runs pvdb with `args`, its standard output going to `out`; fails the benchmark unless it exits 0.
void run_pvdb(const std::vector<std::string>& args, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(PV_PVDB)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PV_PVDB, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    bench::check(spawned == 0, "start pvdb");
    int status = 0;
    bench::check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "pvdb");
}

void BM_Export_Vcard(benchmark::State& state) {
    const long contacts = contact_count();
    const std::string folder = table_folder(contacts);
    make_table(folder, contacts);
    const std::string out = folder + "/cards.vcf";
    for (auto _ : state) run_pvdb({"vcard", "export", folder + "/PHN", "--private", folder}, out);
    state.counters["contacts"] = static_cast<double>(contacts);
    state.counters["MB_out"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    state.counters["contacts_per_s"] =
        benchmark::Counter(static_cast<double>(contacts) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Export_CsvDump(benchmark::State& state) {
    const long contacts = contact_count();
    const std::string folder = table_folder(contacts);
    make_table(folder, contacts);
    const std::string out = folder + "/dump.csv";
    for (auto _ : state) run_pvdb({"dump", folder + "/PHN"}, out);
    state.counters["contacts"] = static_cast<double>(contacts);
    state.counters["MB_out"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
}

BENCHMARK(BM_Export_Vcard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export_CsvDump)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, bench::RatioReporter("_Vcard", "_CsvDump", "pvdb dump (CSV)"));
}

// fuzz_dbf_open: any bytes opened as a table must give a handle or an error code, never a crash; with
// a handle, every record and field must read.
#include "xbase/xbase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/pvfuzz-" + std::to_string(::getpid()) + ".dbf";
    static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removed_at_exit;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    CODE4 c4;
    D4INIT(&c4);
    c4.open_error = 0;
    c4.error_report = [](CODE4*, int, const char*) {};
    if (DATA4* d = D4OPEN(&c4, path.c_str())) {
        long seen = 0;
        for (int rc = D4TOP(d); rc == 0 && seen < 10000; rc = D4SKIP(d, 1), ++seen) {
            for (int j = 1; j <= D4NUM_FIELDS(d); ++j) {
                FIELD4* f = D4FIELD_J(d, j);
                (void)F4STR(f);
                (void)F4DOUBLE(f);
                (void)F4TRUE(f);
            }
            (void)D4DELETED(d);
        }
        D4BOTTOM(d);
        D4SKIP(d, -3);
    }
    D4INIT_UNDO(&c4);
    return 0;
}

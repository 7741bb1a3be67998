// fuzz_mdx_open: any bytes opened as a table's production index must give a handle or an error code,
// never a crash or a hang; with a handle, walking, seeking, checking and changing the tags must end
// with results or error codes too.
#include "xbase/index_check.h"
#include "xbase/table.h"
#include "xbase/xbase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const FIELD4INFO kFields[] = {{"A", 'C', 12, 0}, {"N", 'N', 6, 1}, {"D", 'D', 8, 0}, {nullptr, 0, 0, 0}};
const TAG4INFO kTags[] = {{"A", "A", ".NOT. DELETED()", 0, 0},
                          {"N", "N", nullptr, 1, 0},
                          {"D", "D", nullptr, 0, 1},
                          {nullptr, nullptr, nullptr, 0, 0}};

// A table of forty records with its index, made once; each input replaces the index.
const std::string& table_path() {
    static const std::string path = [] {
        static const std::string p = "/tmp/pvfuzz-mdx-" + std::to_string(::getpid());
        std::atexit([] {
            for (const char* end : {".dbf", ".mdx"}) std::remove((p + end).c_str());
        });
        CODE4 c4;
        D4INIT(&c4);
        c4.safety = 0;
        DATA4* d = D4CREATE(&c4, p.c_str(), kFields, kTags);
        for (int i = 0; d && i < 40; ++i) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            char key[16];
            std::snprintf(key, sizeof key, "K%d", i * 7 % 40);
            F4ASSIGN(D4FIELD(d, "A"), key);
            F4ASSIGN_INT(D4FIELD(d, "N"), i % 9);
            D4APPEND(d);
        }
        D4INIT_UNDO(&c4);
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& table = table_path();
    FILE* out = std::fopen((table + ".mdx").c_str(), "wb"); // the name the table was created with
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    CODE4 c4;
    D4INIT(&c4);
    c4.open_error = 0;
    c4.tag_name_error = 0;
    c4.error_report = [](CODE4*, int, const char*) {};
    if (DATA4* d = D4OPEN(&c4, table.c_str())) {
        for (TAG4* t = D4TAG_NEXT(d, nullptr); t; t = D4TAG_NEXT(d, t)) {
            D4TAG_SELECT(d, t);
            int steps = 0;
            for (int rc = D4TOP(d); rc == 0 && steps < 200; rc = D4SKIP(d, 1)) ++steps;
            D4BOTTOM(d);
            D4SKIP(d, -5);
            D4SEEK(d, "K1");
            double p;
            D4POSITION2(d, &p);
            D4POSITION_SET(d, 0.5);
        }
        xbase::check_index(*d);
        D4GO(d, 3);
        F4ASSIGN(D4FIELD(d, "A"), "CHANGED");
        D4FLUSH(d);
        D4APPEND_BLANK(d);
        D4UNLOCK(d);
    }
    D4INIT_UNDO(&c4);
    return 0;
}

// fuzz_report: any bytes as a report definition, as a person editing one might leave it. Reading gives a
// report or a refusal; a report draws every page of the fixture table on a canvas that checks what it
// is given (each text has bytes, without control characters, and stands on the page), REPORT4DO says
// how many pages it drew, and the last page drawn alone is the same as in the document.
#include "table_fixture.h"
#include "xbase/report.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class CheckingCanvas : public ReportCanvas {
  public:
    void begin_document(long w, long h, int, const char*) override {
        width = w;
        height = h;
    }
    void begin_page(long) override { pages.emplace_back(); }
    void text(long x, long y, const char* t, int len, const REPORT4FONT& f, int) override {
        if (len <= 0 || !f.face || f.size <= 0) std::abort();
        for (int i = 0; i < len; ++i)
            if (static_cast<unsigned char>(t[i]) < 0x20) std::abort();
        if (width && (x < 0 || x > width || y < 0 || y >= height)) std::abort();
        pages.back() +=
            std::to_string(x) + "," + std::to_string(y) + ":" + std::string(t, static_cast<size_t>(len));
    }
    void line(long x1, long y1, long x2, long y2, long) override {
        pages.back() += "line " + std::to_string(x1 + y1 + x2 + y2);
    }
    int end_page() override { return 0; }
    void end_document() override {}
    long text_width(const char*, int len, const REPORT4FONT& f) override { return len * f.size * 10; }

    long width = 0, height = 0;
    std::vector<std::string> pages; // what each page drew
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DATA4* d = pvfuzz::fuzz_table();
    CODE4* c4 = D4CODE(d);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    REPORT4* r = xbase::ReportWriter::from_text(*c4->impl, "FUZZ.REP", text, false);
    if (!r) return 0;
    CheckingCanvas whole;
    REPORT4CANVAS(r, &whole);
    const int pages = REPORT4DO(r);
    if (pages < 0 || static_cast<size_t>(pages) != whole.pages.size()) std::abort();
    if (pages > 0) {
        CheckingCanvas one;
        one.width = whole.width;
        one.height = whole.height;
        if (REPORT4PAGE(r, pages - 1, &one) != 0 || one.pages.size() != 1 ||
            one.pages[0] != whole.pages.back())
            std::abort();
    }
    if (REPORT4PAGE(r, pages, &whole) != r4eof) std::abort();
    REPORT4FREE(r, 1, 1);
    return 0;
}

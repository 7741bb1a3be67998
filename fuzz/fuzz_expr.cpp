// fuzz_expr: any text as a dBASE expression, as a user types it into a query. Parsing gives an
// expression or an error code; an expression evaluates on every record, as text, number and truth,
// without a crash, a hang or a read outside its values.
#include "table_fixture.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DATA4* d = pvfuzz::fuzz_table();
    const std::string text(reinterpret_cast<const char*>(data), size); // up to its first NUL, as typed
    EXPR4* e = EXPR4PARSE(d, text.c_str());
    if (!e) return 0;
    EXPR4TYPE(e);
    EXPR4LEN(e);
    EXPR4SOURCE(e);
    for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) {
        char* value = nullptr;
        const int length = EXPR4VARY(e, &value);
        for (int i = 0; i < length; ++i) (void)*(volatile char*)(value + i); // every byte it claims is there
        EXPR4VTYPE(e);
        EXPR4DOUBLE(e);
        EXPR4TRUE(e);
    }
    EXPR4FREE(e);
    return 0;
}

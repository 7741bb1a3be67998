// test_dll.cpp: a library for the loader's tests: a load entry, an exit entry and an ordinal table.
// What its entries did is left in the environment, which outlives the library.
#include "win/kernel.h"

#include <cstdlib>
#include <string>

namespace {

int add(int a, int b) {
    return a + b;
}
int twice(int a) {
    return 2 * a;
}

} // namespace

extern "C" {

extern const PvExport pv_exports[]; // const objects need extern to be seen from outside
const PvExport pv_exports[] = {
    {1, "Add", reinterpret_cast<FARPROC>(add)},
    {7, "Twice", reinterpret_cast<FARPROC>(twice)},
    {0, nullptr, nullptr},
};

int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
    const char* refuse = std::getenv("PVTESTDLL_REFUSE");
    if (refuse && *refuse == '1') return 0;
    const char* count = std::getenv("PVTESTDLL_LOADS");
    ::setenv("PVTESTDLL_LOADS", std::to_string((count ? std::atoi(count) : 0) + 1).c_str(), 1);
    return 1;
}

int WEP(int) {
    ::setenv("PVTESTDLL_WEP", "1", 1);
    return 1;
}

int Plain(int a) {
    return a + 100;
} // found by name, outside the table
}

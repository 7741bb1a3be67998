// run_command.h: what an outside program (pdftotext, pdfinfo, ...) writes on its standard output, for
// tests that read our files back with other programs' tools.
#pragma once

#include <cstdio>
#include <string>

namespace pvtest {

inline std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

} // namespace pvtest

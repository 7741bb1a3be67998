// report_probe.cpp: the report lookup of an installed tree, seen from inside it. Copied into the tree's bin
// folder, the probe runs on the tree's own libpvplatform.so (its RUNPATH is the installed one, nothing of
// the build tree), and loads each report definition named on its command line as the program does: a
// bare name from the current folder, else from the files shipped with the program, with the table the
// definition names opened from the current folder.
//
//   pv_report_probe NAME...   one line "NAME PATH" for each definition loaded; exit status 1 when one is
//                             not found or cannot be used (the engine's message on stderr says why)
#include "xbase/report.h"
#include "xbase/xbase.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pv_report_probe NAME...\n");
        return 2;
    }
    CODE4 c4{};
    D4INIT(&c4);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        REPORT4* report = REPORT4RETRIEVE(&c4, argv[i], 1);
        if (!report) {
            ++failures;
            continue;
        }
        std::printf("%s %s\n", argv[i], xbase::find_report_file(argv[i]).c_str());
        REPORT4FREE(report, 1, 1);
    }
    D4INIT_UNDO(&c4);
    return failures ? 1 : 0;
}

// pvrc: the resource compiler. Reads resource scripts and writes the C++ source that registers their
// dialogs, menus, accelerator tables and icons when the program starts:
//   pvrc -o OUT.cpp [-d OUT.d] SCRIPT.rc...
// A fault in a script is reported as FILE:LINE: what, and nothing is written (exit 1). With -d a
// dependency file lists every file read, so that the build notices changes to included headers and icons.
#include "rc_emit.h"
#include "rc_lexer.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    std::string output, depfile;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-o" || a == "-d") && i + 1 < argc)
            (a == "-o" ? output : depfile) = argv[++i];
        else
            inputs.push_back(a);
    }
    if (output.empty() || inputs.empty()) {
        std::fprintf(stderr, "usage: pvrc -o OUT.cpp [-d OUT.d] SCRIPT.rc...\n");
        return 2;
    }
    std::vector<rc::Script> scripts;
    try {
        for (const std::string& in : inputs) scripts.push_back(rc::parse_script(in));
    } catch (const rc::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::ostringstream code;
    rc::emit_registration(scripts, code);
    std::ofstream out(output, std::ios::binary);
    out << code.str();
    if (!out.flush()) {
        std::fprintf(stderr, "pvrc: cannot write %s\n", output.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        std::ofstream dep(depfile);
        dep << output << ":";
        for (const rc::Script& s : scripts)
            for (const std::string& f : s.files) dep << " \\\n  " << f;
        dep << "\n";
    }
    return 0;
}

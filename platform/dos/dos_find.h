// dos_find.h: find-first / find-next over a folder with DOS wildcards.
//
// A pattern is a DOS or native path whose last component may hold "*" (any run of characters) and "?"
// (any one character); "*.*" matches every name, with or without a dot. Names are compared without
// regard to case. Only ordinary files are found; folders, devices and links to folders are not.
// Matches come in name order, so repeated searches give the same sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

enum : unsigned { A_NORMAL = 0x00, A_RDONLY = 0x01 };

struct find_t {
    uint8_t attrib = 0;     // A_RDONLY when the file cannot be written
    uint32_t size = 0;      // bytes (files past 4 GB report 0xFFFFFFFF)
    std::string name;       // the file's name as it is spelled on disk
    std::string linux_path; // where it is

    // Search state, kept between findfirst and findnext.
    std::vector<std::string> matches_;
    std::string folder_;
    size_t next_ = 0;
};

// 0 and the first match in `f`, or a DOS error: 2 when nothing matches, 3 when the folder is missing.
int findfirst(std::string_view pattern, find_t* f);
// 0 and the next match, or 18 (no more files).
int findnext(find_t* f);

// True when `name` matches the DOS wildcard `pattern`, case ignored.
bool wildcard_match(std::string_view pattern, std::string_view name);

} // namespace dos

// rc_parser.h: a resource script read into what it defines: dialogs, menus, accelerator tables and
// icons, by name.
#pragma once

#include "win/resources.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rc {

struct Script {
    std::vector<std::pair<std::string, win::DialogTemplate>> dialogs;
    std::vector<std::pair<std::string, std::vector<win::MenuTemplateItem>>> menus;
    std::vector<std::pair<std::string, std::vector<ACCEL>>> accelerators;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> icons; // 32 x 32, 0xAARRGGBB
    std::vector<std::string> files;                                   // every file read
};

// Reads a script (and what it includes); throws rc::Error with the file and line of the first fault.
Script parse_script(const std::string& path);

} // namespace rc

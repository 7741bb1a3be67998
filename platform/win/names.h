// names.h: class, resource and module names are looked up without regard to case: by their upper case.
#pragma once

#include <cctype>
#include <string>

namespace win {

inline std::string name_key(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace win

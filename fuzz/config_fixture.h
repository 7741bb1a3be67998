// config_fixture.h: a folder of its own for the configuration fuzz targets: the working folder (where the
// network file is read), the private folder (the local file) and the user's key folder, removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace pvfuzz {

inline const std::string& config_folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/pvfuzz-config-XXXXXX";
        if (!mkdtemp(name) || chdir(name) != 0) std::abort();
        static const std::string made = name; // made before the handler is set, so it outlives it
        std::atexit([] { std::filesystem::remove_all(made); });
        setenv("XDG_CONFIG_HOME", name, 1); // a key made on first use lands here, not in the user's folder
        setenv("PARVELA_DISPLAY", "headless", 1);
        return made + "/";
    }();
    return folder;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
}

// Every text the readers fill must stay a string inside its 256 bytes.
inline void require_terminated(const char* text) {
    if (!std::memchr(text, '\0', 256)) std::abort();
}

} // namespace pvfuzz

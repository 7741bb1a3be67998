// shipped_file.cpp: finding the files that ship with the program, beside it or in the shared data folder.
#include "dos/shipped_file.h"

#include "dos/dos_path.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

// The shared data folder below an installed tree's prefix.
constexpr char kSharedData[] = "share/pvwin/";

bool is_regular_file(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `folder` + `name`, each component matched without regard to case; "" when it is no ordinary file.
std::string found_in(const std::string& folder, std::string_view name) {
    if (folder.empty()) return {};
    std::string path = to_linux(folder + std::string(name));
    return is_regular_file(path) ? path : std::string();
}

} // namespace

std::string program_folder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string shared_data_folder() {
    std::string folder = program_folder();
    if (folder.empty()) return {};
    folder.pop_back();                                            // "/usr/bin/" -> "/usr/bin"
    return folder.substr(0, folder.rfind('/') + 1) + kSharedData; // -> "/usr/" + share/pvwin/
}

std::string find_shipped_file(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return {};
    std::string path = found_in(program_folder(), name);
    return path.empty() ? found_in(shared_data_folder(), name) : path;
}

std::string shipped_file_places() {
    const std::string beside = program_folder();
    if (beside.empty()) return "beside the program";
    return "beside the program (" + beside + ") or in " + shared_data_folder();
}

} // namespace dos

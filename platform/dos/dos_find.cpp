// dos_find.cpp: find-first / find-next with DOS wildcards over a Linux folder.
#include "dos/dos_find.h"

#include "dos/dos_path.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

char fold(char c) {
    // tolower is undefined for negative values, which bytes above 0x7F would be where char is
    // signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Hands out the next stored name that is still an ordinary file. Folders are dropped here, not
// while listing, and next_ moves on before the test, so a skipped name is not tried again.
bool fill(find_t* f) {
    while (f->next_ < f->matches_.size()) {
        const std::string& name = f->matches_[f->next_++];
        std::string path = f->folder_.empty() ? name : f->folder_ + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue; // vanished meanwhile
        f->name = name;
        f->linux_path = path;
        f->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
        f->attrib = ::access(path.c_str(), W_OK) == 0 ? A_NORMAL : A_RDONLY;
        return true;
    }
    return false;
}

} // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative glob with one backtracking point for the last '*'.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    // On a mismatch the last "*" takes one more character and matching restarts after it. For
    // "A*B" and "AXBB" the "*" first takes nothing, then "X", then "XB", which leaves the final
    // "B" to match.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // "NAME.*" also matches "NAME" without an extension, as DOS had it.
    if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
    return p == pattern.size();
}

int findfirst(std::string_view pattern, find_t* f) {
    std::string folder_dos, mask;
    split_path(pattern, folder_dos, mask);
    f->matches_.clear();
    f->next_ = 0;
    f->folder_ = folder_dos.empty() ? std::string() : to_linux(folder_dos);
    // A pattern without a folder searches the current one; a named folder that resolves to
    // nothing, as on an unmapped drive, is an error.
    if (!folder_dos.empty() && f->folder_.empty()) return kPathNotFound;
    DIR* dir = ::opendir(f->folder_.empty() ? "." : f->folder_.c_str());
    if (!dir) return kPathNotFound;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (wildcard_match(mask, name)) f->matches_.emplace_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order. The sort is by byte value, so "B" comes before "a".
    std::sort(f->matches_.begin(), f->matches_.end());
    // If only folders match the mask, fill finds nothing and the result is still 2.
    return fill(f) ? 0 : kFileNotFound;
}

int findnext(find_t* f) {
    return fill(f) ? 0 : kNoMoreFiles;
}

} // namespace dos

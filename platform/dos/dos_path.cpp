// dos_path.cpp: mapping DOS file names onto Linux paths, case-insensitively.
#include "dos/dos_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dos {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_drive(std::string_view p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Runs of separators, leading and trailing ones included, yield no empty parts: "\A\\B/" gives "A"
// and "B".
std::vector<std::string> components(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (is_separator(c)) {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

std::string linux_cwd() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE means only that the buffer is too small, so it is doubled; any other failure
        // falls back to the root.
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // name.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
    // An empty folder stands for the current one, so the result stays relative; a "/" in front
    // would make it absolute.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` apart from case, or nothing.
std::optional<std::string> find_entry_nocase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Walks `parts` from `base`, matching each existing component without regard to case.
std::string resolve_from(std::string base, const std::vector<std::string>& parts) {
    bool matching = true;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        std::string next = join(base, part);
        // The exact spelling wins, and the folder is searched only when that is missing. With
        // "user" on disk under "/home", the parts "USER" and "New.txt" give "/home/user/New.txt":
        // a name not found keeps the caller's spelling, which a new file then gets.
        if (matching && part != ".." && !exists(next)) {
            if (auto entry = find_entry_nocase(base, part)) {
                next = join(base, *entry);
            } else {
                matching = false; // nothing below a missing component can exist
            }
        }
        base = std::move(next);
    }
    return base;
}

// The root "/" keeps its slash. Other roots lose theirs because drive_holding expects the slash
// right after the root's length.
std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

std::optional<std::string> drive_root(char letter) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    std::string var = "PARVELA_DRIVE_";
    var += upper;
    // A variable that is set but empty counts as unset, so C falls back to "/" and other letters
    // stay unmapped.
    if (const char* v = std::getenv(var.c_str()); v && *v) return strip_trailing_slashes(v);
    if (upper == 'C') return std::string("/");
    return std::nullopt;
}

// The drive whose folder holds the absolute Linux path (the longest such folder), if any.
struct DriveMatch {
    char letter;
    std::string root;
};

static std::optional<DriveMatch> drive_holding(const std::string& path) {
    std::optional<DriveMatch> best;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto root = drive_root(letter);
        if (!root) continue;
        const std::string& r = *root;
        // The slash test stops a root "/data/dos" from claiming "/data/dosx".
        bool inside = r == "/" || path == r || (path.compare(0, r.size(), r) == 0 && path[r.size()] == '/');
        // Roots of equal length keep the earlier letter, since only a longer one replaces the best
        // so far.
        if (inside && (!best || r.size() > best->root.size())) best = DriveMatch{letter, r};
    }
    return best;
}

char current_drive() {
    auto drive = drive_holding(linux_cwd());
    return drive ? drive->letter : 'C';
}

std::string to_linux(std::string_view dos_path) {
    if (has_drive(dos_path)) {
        // Upper case, because the letter is compared with current_drive, which returns capitals.
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
        auto root = drive_root(letter);
        if (!root) return {};
        std::string_view rest = dos_path.substr(2);
        std::string base = *root;
        // "C:NAME" is relative to the drive's current folder: ours when it is the current drive.
        if (!rest.empty() && !is_separator(rest[0]) && current_drive() == letter) base = linux_cwd();
        return resolve_from(base, components(rest));
    }
    // Without a drive letter a leading separator means the Linux root, not the current drive's
    // folder, so native absolute paths work as they are.
    if (!dos_path.empty() && is_separator(dos_path[0])) return resolve_from("/", components(dos_path));
    // The result stays relative, so it depends on the process's current folder when it is used.
    return resolve_from("", components(dos_path));
}

std::string to_dos(std::string_view linux_path) {
    std::string path(linux_path);
    if (path.empty() || path[0] != '/') path = join(linux_cwd(), path);
    std::string out;
    std::string rest = path;
    // With D at "/data/dos", "/data/dos/A/B.TXT" becomes "D:\A\B.TXT". A path that no drive holds
    // gets no letter, which can happen only when C is mapped away from "/".
    if (auto drive = drive_holding(path)) {
        out += drive->letter;
        out += ':';
        if (drive->root != "/") rest = path.substr(drive->root.size());
    }
    for (const std::string& part : components(rest)) {
        out += '\\';
        out += part;
    }
    // A drive's own root has no components and would end as "D:", which names no folder from the
    // root; it becomes "D:\".
    if (out.empty() || out.back() == ':') out += '\\';
    return out;
}

std::string current_dir() {
    std::string d = to_dos(linux_cwd());
    if (d.back() != '\\') d += '\\';
    return d;
}

void split_path(std::string_view path, std::string& folder, std::string& name) {
    size_t cut = path.find_last_of("\\/");
    // In "C:NAME" the colon is the cut, giving "C:" and "NAME".
    if (cut == std::string_view::npos && has_drive(path)) cut = 1;
    if (cut == std::string_view::npos) {
        folder.clear();
        name = path;
    } else {
        // The separator stays with the folder, so folder and name joined give the path again. A
        // path ending in a separator has an empty name.
        folder = path.substr(0, cut + 1);
        name = path.substr(cut + 1);
    }
}

} // namespace dos

// pvdb_common.cpp: failures, the engine's context, the seed record, and a contact table's folders.
#include "pvdb_common.h"

#include "dos/dos_path.h"

#include <cstdio>
#include <filesystem>

namespace pvdb {

namespace {

constexpr int kLockTries = 25; // about half a second before a held lock is reported

std::string g_engine_message; // the last error the engine reported

void capture_report(CODE4*, int, const char* text) {
    g_engine_message = text;
}

// A folder's Linux form with one closing '/', made absolute (and free of "." and "..") so two spellings
// of one folder compare equal.
std::string folder_of(const std::string& dos_or_native) {
    std::string linux_path = dos::to_linux(dos_or_native);
    if (linux_path.empty()) linux_path = dos_or_native;
    std::error_code ignored;
    std::filesystem::path p =
        std::filesystem::weakly_canonical(std::filesystem::absolute(linux_path), ignored);
    std::string s = p.string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// The private path of netset.pvw in the current folder (its third line), or nothing.
std::string private_path_of_netset() {
    FILE* f = std::fopen(dos::to_linux("netset.pvw").c_str(), "r");
    if (!f) return "";
    char line[256] = "";
    std::string path;
    for (int i = 0; i < 3 && std::fgets(line, sizeof line, f); ++i) path = line;
    std::fclose(f);
    path.erase(path.find_last_not_of("\r\n") + 1);
    return path;
}

} // namespace

void fail(const std::string& message) {
    throw Failure{message};
}

Engine::Engine() {
    D4INIT(&c4);
    c4.error_report = capture_report;
    c4.lock_attempts = kLockTries;
}

Engine::~Engine() {
    D4INIT_UNDO(&c4);
}

DATA4* Engine::open(const std::string& name) {
    DATA4* d = D4OPEN(&c4, name.c_str());
    if (!d) fail(g_engine_message.empty() ? "cannot open " + name : g_engine_message);
    return d;
}

void check(int rc, const std::string& what) {
    if (rc == r4locked) fail(what + ": locked by another station");
    if (rc < 0) fail(g_engine_message.empty() ? what + ": error " + std::to_string(rc) : g_engine_message);
}

std::string& engine_message() {
    return g_engine_message;
}

std::string trim_right(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string trim_left(std::string s) {
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    return s;
}

bool is_seed_record(long number, const std::string& last, const std::string& first) {
    return number == 0 && trim_left(trim_right(last)) == "FIRST" && trim_left(trim_right(first)) == "RECORD";
}

ContactFolders contact_folders(const std::string& table, const std::string& private_option) {
    std::string folder, name;
    dos::split_path(table, folder, name);
    ContactFolders f;
    f.table_folder = folder_of(folder.empty() ? "." : folder);
    std::string private_path = private_option;
    if (private_path.empty()) private_path = private_path_of_netset();
    f.private_folder = private_path.empty() ? f.table_folder : folder_of(private_path);
    f.public_table = f.private_folder != f.table_folder;
    return f;
}

} // namespace pvdb

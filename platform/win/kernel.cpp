// kernel.cpp: libraries through dlopen with the old loader's entries and ordinals; programs through
// posix_spawnp.
#include "win/kernel.h"

#include "dos/dos_path.h"
#include "dos/shipped_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uintptr_t kBuiltinBwcc = 0x7000;

struct Library {
    void* handle;
    int references;
    std::string key;
};

std::map<uintptr_t, Library>& libraries() {
    static std::map<uintptr_t, Library> table;
    return table;
}

// "C:\PVW50\ORLANDA.DLL" -> "orlanda"
std::string module_key(const std::string& name) {
    std::string base =
        name.substr(name.find_last_of("\\/:") == std::string::npos ? 0 : name.find_last_of("\\/:") + 1);
    base = base.substr(0, base.find('.'));
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

HINSTANCE find_loaded(const std::string& key) {
    for (auto& [h, lib] : libraries())
        if (lib.key == key) return reinterpret_cast<HINSTANCE>(h);
    return nullptr;
}

} // namespace

int GetModuleFileName(HINSTANCE, LPSTR name, int size) {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !name || size <= n) return 0;
    std::memcpy(name, path, static_cast<size_t>(n));
    name[n] = '\0';
    return static_cast<int>(n);
}

HINSTANCE LoadLibrary(LPCSTR name) {
    if (!name) return reinterpret_cast<HINSTANCE>(2);
    std::string key = module_key(name);
    if (key == "bwcc") return reinterpret_cast<HINSTANCE>(kBuiltinBwcc);
    if (HINSTANCE loaded = find_loaded(key)) {
        ++libraries()[reinterpret_cast<uintptr_t>(loaded)].references;
        return loaded;
    }
    std::string file = "lib" + key + ".so";
    const std::string beside = dos::program_folder();
    void* handle = beside.empty() ? nullptr : ::dlopen((beside + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return reinterpret_cast<HINSTANCE>(2);
    uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    libraries()[id] = Library{handle, 1, key};
    if (auto entry = reinterpret_cast<LIBMAINPROC>(::dlsym(handle, "LibMain"))) {
        char command_line[] = "";
        if (entry(reinterpret_cast<HINSTANCE>(id), 0, 0, command_line) == 0) { // the library refused
            libraries().erase(id);
            ::dlclose(handle);
            return reinterpret_cast<HINSTANCE>(20);
        }
    }
    return reinterpret_cast<HINSTANCE>(id);
}

void FreeLibrary(HINSTANCE library) {
    auto it = libraries().find(reinterpret_cast<uintptr_t>(library));
    if (it == libraries().end() || --it->second.references > 0) return;
    void* handle = it->second.handle;
    if (auto wep = reinterpret_cast<WEPPROC>(::dlsym(handle, "WEP"))) wep(WEP_FREE_DLL);
    libraries().erase(it);
    ::dlclose(handle);
}

FARPROC GetProcAddress(HINSTANCE library, LPCSTR name_or_ordinal) {
    auto it = libraries().find(reinterpret_cast<uintptr_t>(library));
    if (it == libraries().end() || !name_or_ordinal) return nullptr;
    auto* table = static_cast<const PvExport*>(::dlsym(it->second.handle, "pv_exports"));
    uintptr_t raw = reinterpret_cast<uintptr_t>(name_or_ordinal);
    if (raw >> 16 == 0) { // an ordinal
        for (const PvExport* e = table; e && e->ordinal; ++e)
            if (e->ordinal == raw) return e->proc;
        return nullptr;
    }
    for (const PvExport* e = table; e && e->ordinal; ++e)
        if (e->name && ::strcasecmp(e->name, name_or_ordinal) == 0) return e->proc;
    return reinterpret_cast<FARPROC>(::dlsym(it->second.handle, name_or_ordinal));
}

HINSTANCE GetModuleHandle(LPCSTR name) {
    if (!name) return reinterpret_cast<HINSTANCE>(1); // the program itself
    std::string key = module_key(name);
    if (key == "bwcc") return reinterpret_cast<HINSTANCE>(kBuiltinBwcc);
    return find_loaded(key);
}

namespace {

// The words of a command line; double quotes group words with blanks.
std::vector<std::string> split_command(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (std::isspace(static_cast<unsigned char>(c)) && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

bool looks_like_dos_path(const std::string& s) {
    return s.find('\\') != std::string::npos ||
           (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':');
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : "";
}

// The program that stands for an old program name, with any words of its own (an editor set as "code -w").
std::vector<std::string> program_for(const std::string& old_name) {
    std::string key = module_key(old_name);
    std::string chosen;
    if (key == "notepad")
        chosen = !env("PARVELA_EDITOR").empty() ? env("PARVELA_EDITOR")
                 : !env("VISUAL").empty()       ? env("VISUAL")
                                                : env("EDITOR");
    else if (key == "pbrush")
        chosen = env("PARVELA_PAINT");
    else
        return {looks_like_dos_path(old_name) ? dos::to_linux(old_name) : old_name};
    if (chosen.empty()) chosen = "xdg-open";
    return split_command(chosen);
}

} // namespace

UINT WinExec(LPCSTR command_line, UINT) {
    std::vector<std::string> words = split_command(command_line ? command_line : "");
    if (words.empty()) return 2;
    std::vector<std::string> argv = program_for(words[0]);
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(looks_like_dos_path(words[i]) ? dos::to_linux(words[i]) : words[i]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return 2;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach(); // nobody waits for it; no zombie stays
    return 33;
}

// version.cpp: VerInstallFile -- a file copied into a temporary file beside its destination, written to
// the disk and renamed over the destination, so that the destination is either the old file or the
// whole new one. Errors of the file system become the old library's result flags.
#include "win/version.h"

#include "dos/dos_path.h"
#include "win/test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr int kNameTries = 100;      // another temporary file of the same name: try another name
constexpr char kTempPrefix[] = "~V"; // "~Vxxxxxx.TMP": a DOS 8.3 name, as the old library made
constexpr char kTempSuffix[] = ".TMP";
constexpr int kTempRandom = 6;
constexpr UINT kTempNameSize = sizeof kTempPrefix - 1 + kTempRandom + sizeof kTempSuffix; // with the 0

int g_fail_writes = 0; // the test seam: the errno every write of the copy fails with, 0 for none

// The flag a failure's errno adds to the step that failed.
DWORD errno_flag(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT: return VIF_OUTOFSPACE;
    case EACCES:
    case EPERM: return VIF_ACCESSVIOLATION;
    case EROFS: return VIF_WRITEPROT;
    case ENOMEM: return VIF_OUTOFMEMORY;
    default: return 0;
    }
}

// A full drive is told alone, so that a caller that looks for it first among the reasons sees it.
DWORD failure(DWORD step, int e) {
    const DWORD cause = errno_flag(e);
    return cause == VIF_OUTOFSPACE ? cause : step | cause;
}

// A file name, not a path: nothing that would lead out of its folder.
bool plain_name(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The Linux path of a folder and a name in it; a null or empty folder is the current one.
std::string in_folder(const char* folder, const char* name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return dos::to_linux(path + name);
}

std::string folder_path(const char* folder) {
    if (!folder || !*folder) return ".";
    return dos::to_linux(folder);
}

// An open descriptor, closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int r = ::close(fd);
        fd = -1;
        return r;
    }
};

// The temporary copy: removed when it goes, unless it has been renamed into place.
struct TempFile {
    Descriptor file;
    std::string path;
    std::string name;
    bool kept = false;
    ~TempFile() {
        if (!path.empty() && !kept) ::unlink(path.c_str());
    }
};

// A new, empty file "~Vxxxxxx.TMP" in the folder; 0 or errno.
int create_temp(const std::string& folder, TempFile& temp) {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string name = kTempPrefix;
        for (int i = 0; i < kTempRandom; ++i) name += kLetters[pick(random)];
        name += kTempSuffix;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp.file.fd = fd;
            temp.path = path;
            temp.name = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// All of `size` bytes written; 0 or errno.
int write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        if (g_fail_writes) return g_fail_writes;
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return 0;
}

// The source copied into the temporary file and written to the disk; 0 or the flags of the failure.
DWORD copy_contents(int source, int target) {
    std::string buffer(kChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return VIF_CANNOTREADSRC;
        }
        if (got == 0) break;
        if (const int e = write_all(target, buffer.data(), static_cast<size_t>(got)); e != 0)
            return failure(VIF_CANNOTCREATE, e);
    }
    if (::fsync(target) != 0) return failure(VIF_CANNOTCREATE, errno);
    return 0;
}

bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) || a == b;
}

} // namespace

namespace win::test {

void fail_install_writes(int errno_value) {
    g_fail_writes = errno_value;
}

} // namespace win::test

DWORD VerInstallFile(UINT flags, LPCSTR src_name, LPCSTR dest_name, LPCSTR src_dir, LPCSTR dest_dir,
                     LPCSTR cur_dir, LPSTR tmp_file, UINT* tmp_len) {
    if (!tmp_file || !tmp_len || *tmp_len < kTempNameSize) {
        if (tmp_len) *tmp_len = kTempNameSize;
        return VIF_BUFFTOOSMALL;
    }
    if (!plain_name(src_name)) return VIF_CANNOTREADSRC;
    if (!plain_name(dest_name)) return VIF_CANNOTCREATE;

    Descriptor source;
    const std::string source_path = in_folder(src_dir, src_name);
    struct stat st {};
    if (source_path.empty() || (source.fd = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 ||
        ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return VIF_CANNOTREADSRC;

    const std::string folder = folder_path(dest_dir);
    const std::string destination = in_folder(dest_dir, dest_name);
    if (folder.empty() || destination.empty()) return VIF_CANNOTCREATE;

    TempFile temp;
    if (const int e = create_temp(folder, temp); e != 0) return failure(VIF_CANNOTCREATE, e);
    std::snprintf(tmp_file, *tmp_len, "%s", temp.name.c_str());
    *tmp_len = static_cast<UINT>(temp.name.size() + 1);

    if (const DWORD r = copy_contents(source.fd, temp.file.fd); r != 0) return r;
    if (temp.file.release() != 0) return failure(VIF_CANNOTCREATE, errno);
    if (::rename(temp.path.c_str(), destination.c_str()) != 0) return failure(VIF_CANNOTRENAME, errno);
    temp.kept = true;

    // The file where it was installed before, when that is another folder.
    if (cur_dir && *cur_dir && !(flags & VIFF_DONTDELETEOLD)) {
        const std::string current_folder = folder_path(cur_dir);
        if (!current_folder.empty() && !same_folder(current_folder, folder)) {
            const std::string old = in_folder(cur_dir, dest_name);
            if (::unlink(old.c_str()) != 0 && errno != ENOENT) return failure(VIF_CANNOTDELETECUR, errno);
        }
    }
    return 0;
}

// atomic_file.cpp: a temporary file beside its target, renamed over it when whole.
#include "dos/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode an ordinary new file gets under the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& target, int& error) {
    std::string pattern;
    if (target.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/parvela-XXXXXX";
    } else {
        // Hidden and beside the target, so that the rename stays on one file system.
        pattern = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
    }
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (!target.empty()) {
        // A file the user keeps, not mkstemp's 0600: a file it replaces keeps its mode.
        struct stat old;
        ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode());
    }
    return std::unique_ptr<AtomicFile>(new AtomicFile(pattern, target, fd));
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
}

bool AtomicFile::write(const unsigned char* data, size_t size) {
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return error_ == 0;
}

bool AtomicFile::finish() {
    if (fd_ < 0) return error_ == 0;
    if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_ == 0;
}

bool AtomicFile::commit() {
    if (fd_ >= 0 || error_ != 0 || target_.empty()) return false;
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    kept_ = true;
    return true;
}

} // namespace dos

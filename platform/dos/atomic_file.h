// atomic_file.h: a file written under a temporary name beside the file it becomes, and renamed over it
// only when whole, so that a half-written file never carries the name (and an old file of that name stays
// as it was until then). Without a target, a temporary file in TMPDIR (a printed document on its way to
// CUPS). A file that is not kept is removed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace dos {

class AtomicFile {
  public:
    // A temporary file in `target`'s folder, to become `target`; with an empty target, one in TMPDIR (or
    // /tmp). Null, with `error` (errno) set, when it cannot be made.
    static std::unique_ptr<AtomicFile> create(const std::string& target, int& error);
    ~AtomicFile(); // removes the temporary file unless it became the target
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes; false once anything failed (the first failure's errno is kept).
    bool write(const unsigned char* data, size_t size);
    // Writes everything out and closes the file; false when that or an earlier write failed.
    bool finish();
    // After finish: renames the file over the target.
    bool commit();
    bool becomes_file() const { return !target_.empty(); }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

  private:
    AtomicFile(std::string path, std::string target, int fd)
        : path_(std::move(path)), target_(std::move(target)), fd_(fd) {}
    std::string path_, target_;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
};

} // namespace dos

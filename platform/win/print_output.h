// print_output.h: where a document's PDF bytes go while it is made: a temporary file, either beside the
// PDF file it becomes (renamed over it only when whole, so that no half document ever carries the name)
// or in the temporary folder for a document that goes to CUPS. A file that is not kept is removed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace win {

class PrintOutput {
  public:
    // A temporary file in `target`'s folder, to become `target`; with an empty target, one in TMPDIR (or
    // /tmp). Null, with `error` (errno) set, when it cannot be made.
    static std::unique_ptr<PrintOutput> create(const std::string& target, int& error);
    ~PrintOutput(); // removes the temporary file unless it became the target
    PrintOutput(const PrintOutput&) = delete;
    PrintOutput& operator=(const PrintOutput&) = delete;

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
    PrintOutput(std::string path, std::string target, int fd)
        : path_(std::move(path)), target_(std::move(target)), fd_(fd) {}
    std::string path_, target_;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
};

} // namespace win

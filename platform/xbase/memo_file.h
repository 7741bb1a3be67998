// memo_file.h: a table's memo file (.DBT): reading a memo's text, and adding new memos.
//
// A memo is never changed in place: a new text goes into new blocks after the last memo, and only then
// does the record get its block number, so that a crash at any moment leaves every record's memo whole
// (at worst some blocks that no record names). Stations add memos under a lock on byte 0xEFFFFFFE of the
// .DBT, re-reading the header's next free block under it.
#pragma once

#include "xbase/lock.h"
#include "xbase/memo_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace xbase {

class MemoFile {
  public:
    // Opens the memo file at `path`; null with a reason when it is missing or its header is damaged.
    static std::unique_ptr<MemoFile> open(const std::string& path, MemoFlavour flavour, std::string& why);
    // Writes a new, empty dBASE IV memo file with 512-byte blocks (refused when `exclusive` and the file
    // exists); false with a reason.
    static bool create(const std::string& path, std::string_view table_base, bool exclusive,
                       std::string& why);
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    MemoFlavour flavour() const { return flavour_; }
    uint32_t block_bytes() const { return block_bytes_; }

    // The text of the memo at `block` (block 0: none, empty); false with a reason when the file does not
    // hold a whole memo there.
    bool read(uint32_t block, std::string& text, std::string& why);
    // Adds a memo after the last one (`attempts` tries for the lock) and gives its first block; an empty
    // text writes nothing and gives block 0. 0, r4locked, or an e4... code with a reason.
    int append(std::string_view text, int attempts, uint32_t& block, std::string& why);

  private:
    MemoFile(int fd, MemoFlavour flavour, uint32_t block_bytes);
    bool read_to_end_mark(uint64_t offset, uint64_t size, std::string& text, std::string& why);

    int fd_;
    MemoFlavour flavour_;
    uint32_t block_bytes_;
    ByteLocks locks_;
};

} // namespace xbase

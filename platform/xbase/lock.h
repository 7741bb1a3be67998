// lock.h: byte-range locks on a table file, shared between processes and stations.
//
// Locks sit on bytes far past the end of any real table, at the offsets dBASE IV engines use, so that
// they never stop anybody from reading or writing the data itself:
//   record n      1 byte at 0xEFFFFFFE - n
//   gate          1 byte at 0xEFFFFFFE, held for a moment around each record lock
//   append        1 byte at 0xEFFFFFFF, held while a record is added at the end
//   whole table   0x40000000 .. 0xEFFFFFFF, covering all of the above
// They are open-file-description locks (F_OFD_SETLK): two handles on one file, in one process or in
// two, exclude each other, and closing one descriptor does not drop the locks of another.
#pragma once

#include <cstdint>

namespace xbase {

constexpr uint64_t kGateByte = 0xEFFFFFFEull;
constexpr uint64_t kAppendByte = 0xEFFFFFFFull;
constexpr uint64_t kTableLockStart = 0x40000000ull;
constexpr uint64_t kTableLockLength = 0xB0000000ull;

constexpr uint64_t record_lock_byte(uint32_t record) {
    return kGateByte - record;
}

class ByteLocks {
  public:
    explicit ByteLocks(int fd);

    // One try; true when granted.
    bool try_lock(uint64_t start, uint64_t length);
    bool try_lock_shared(uint64_t start, uint64_t length); // others may read-lock it too
    // `attempts` tries with a short pause between them (-1: until granted); true when granted. An error
    // other than another holder's lock ends the tries at once.
    bool lock(uint64_t start, uint64_t length, int attempts, bool shared = false);
    void unlock(uint64_t start, uint64_t length);

    // A record lock: take the gate, lock the record's byte, drop the gate. The gate makes the record
    // lock fail while another station holds the whole table.
    bool lock_record(uint32_t record, int attempts);

  private:
    int fd_;
    bool read_only_ = false;
};

} // namespace xbase

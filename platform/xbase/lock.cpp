// lock.cpp: open-file-description byte-range locks at the dBASE IV lock offsets.
#include "xbase/lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>

namespace xbase {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(20);

bool set_lock(int fd, short type, uint64_t start, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

} // namespace

ByteLocks::ByteLocks(int fd) : fd_(fd) {
    int flags = ::fcntl(fd, F_GETFL);
    read_only_ = flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// A file opened only for reading can hold only shared locks; they still keep writers out.
bool ByteLocks::try_lock(uint64_t start, uint64_t length) {
    return set_lock(fd_, read_only_ ? F_RDLCK : F_WRLCK, start, length);
}

bool ByteLocks::try_lock_shared(uint64_t start, uint64_t length) {
    return set_lock(fd_, F_RDLCK, start, length);
}

// Whether the last refusal means another holder (worth trying again) rather than an error.
static bool held_elsewhere() {
    return errno == EAGAIN || errno == EACCES;
}

void ByteLocks::unlock(uint64_t start, uint64_t length) {
    set_lock(fd_, F_UNLCK, start, length);
}

bool ByteLocks::lock(uint64_t start, uint64_t length, int attempts, bool shared) {
    for (int tried = 1;; ++tried) {
        if (shared ? try_lock_shared(start, length) : try_lock(start, length)) return true;
        if (!held_elsewhere() || (attempts >= 0 && tried >= attempts)) return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool ByteLocks::lock_record(uint32_t record, int attempts) {
    for (int tried = 1;; ++tried) {
        // Another station holds the gate only for the moment of its own record lock; give it that
        // moment before counting this try as refused.
        bool gate = false;
        for (int spin = 0; spin < 20 && !(gate = try_lock(kGateByte, 1)); ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!gate && !held_elsewhere()) return false;
        if (gate) {
            bool granted = try_lock(record_lock_byte(record), 1);
            bool busy = granted || held_elsewhere();
            unlock(kGateByte, 1);
            if (granted) return true;
            if (!busy) return false;
        }
        if (attempts >= 0 && tried >= attempts) return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace xbase

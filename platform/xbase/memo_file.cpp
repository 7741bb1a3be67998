// memo_file.cpp: reading and adding memos in a .DBT file, every read checked against the file's length.
#include "xbase/memo_file.h"

#include "xbase/file_io.h"
#include "xbase/xbase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

constexpr size_t kScanBytes = 4096; // a dBASE III memo is read this much at a time, looking for its end

uint64_t file_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

} // namespace

MemoFile::MemoFile(int fd, MemoFlavour flavour, uint32_t block_bytes)
    : fd_(fd), flavour_(flavour), block_bytes_(block_bytes), locks_(fd) {}

MemoFile::~MemoFile() {
    ::close(fd_);
}

std::unique_ptr<MemoFile> MemoFile::open(const std::string& path, MemoFlavour flavour, std::string& why) {
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT || path.empty() ? "missing" : std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    uint8_t head[kMemoHeaderBytes];
    MemoHeader h;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not an ordinary file";
    } else if (size_t n =
                   static_cast<size_t>(std::min<uint64_t>(sizeof head, static_cast<uint64_t>(st.st_size)));
               !read_exact(fd, head, n, 0) || !parse_memo_header(head, n, flavour, h, why)) {
        if (why.empty()) why = "cannot be read";
    } else {
        return std::unique_ptr<MemoFile>(new MemoFile(fd, flavour, h.block_bytes));
    }
    ::close(fd);
    return nullptr;
}

bool MemoFile::create(const std::string& path, std::string_view table_base, bool exclusive,
                      std::string& why) {
    int fd = path.empty()
                 ? -1
                 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0664);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> head = encode_memo4_header(MemoHeader{}, table_base);
    bool written = write_exact(fd, head.data(), head.size(), 0);
    if (!written) why = std::strerror(errno);
    ::close(fd);
    return written;
}

bool MemoFile::read(uint32_t block, std::string& text, std::string& why) {
    text.clear();
    if (block == 0) return true;
    const uint64_t size = file_size(fd_);
    const uint64_t offset = uint64_t(block) * block_bytes_;
    if (offset >= size) {
        why = "block " + std::to_string(block) + " lies past the end of the memo file";
        return false;
    }
    if (flavour_ == MemoFlavour::DBase3) return read_to_end_mark(offset, size, text, why);
    uint8_t start[kMemo4StartBytes];
    uint32_t length = 0;
    if (offset + sizeof start > size || !read_exact(fd_, start, sizeof start, offset) ||
        !parse_memo4_start(start, sizeof start, length, why)) {
        why = "block " + std::to_string(block) + " " + (why.empty() ? "is cut off" : why);
        return false;
    }
    if (offset + sizeof start + length > size) {
        why = "the memo at block " + std::to_string(block) + " (" + std::to_string(length) +
              " bytes) runs past the end of the memo file";
        return false;
    }
    text.resize(length);
    if (!read_exact(fd_, text.data(), length, offset + sizeof start)) {
        text.clear();
        why = "the memo at block " + std::to_string(block) + " cannot be read";
        return false;
    }
    return true;
}

// A dBASE III memo: from `offset` to the first end mark, which must come before the end of the file.
bool MemoFile::read_to_end_mark(uint64_t offset, uint64_t size, std::string& text, std::string& why) {
    char chunk[kScanBytes];
    for (uint64_t at = offset; at < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at));
        if (!read_exact(fd_, chunk, n, at)) break;
        const char* end = static_cast<const char*>(std::memchr(chunk, kMemo3End, n));
        text.append(chunk, end ? static_cast<size_t>(end - chunk) : n);
        if (end) return true;
        at += n;
    }
    text.clear();
    why = "the memo at block " + std::to_string(offset / block_bytes_) +
          " has no end mark before the end of the memo file";
    return false;
}

int MemoFile::append(std::string_view text, int attempts, uint32_t& block, std::string& why) {
    block = 0;
    if (text.empty()) return 0;
    std::vector<uint8_t> bytes;
    if (!encode_memo(text, flavour_, block_bytes_, bytes, why)) return e4memo;
    if (!locks_.lock(kGateByte, 1, attempts)) return r4locked;
    struct Release {
        ByteLocks& locks;
        ~Release() { locks.unlock(kGateByte, 1); }
    } release{locks_};
    uint8_t head[4];
    if (!read_exact(fd_, head, sizeof head, 0)) {
        why = "its header cannot be read";
        return e4read;
    }
    // After the last block the file holds, whatever the header says: a header another writer left behind
    // that points lower would lead over other memos, and one that points past the end (damaged, or
    // crafted in a shared folder) would make a file of up to 2 TB for one memo.
    const uint64_t held = (file_size(fd_) + block_bytes_ - 1) / block_bytes_;
    const uint64_t first = std::max<uint64_t>(held, 1);
    const uint64_t next = first + bytes.size() / block_bytes_;
    if (next > 0xFFFFFFFFu) {
        why = "the memo file is full";
        return e4memo;
    }
    if (!write_exact(fd_, bytes.data(), bytes.size(), first * block_bytes_)) {
        why = std::strerror(errno);
        return e4write;
    }
    put32(head, static_cast<uint32_t>(next)); // the blocks first, then the header that counts them
    if (!write_exact(fd_, head, sizeof head, 0)) {
        why = std::strerror(errno);
        return e4write;
    }
    block = static_cast<uint32_t>(first);
    return 0;
}

} // namespace xbase

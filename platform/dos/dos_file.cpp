// dos_file.cpp: the old run-time's file calls on DOS names, and text-mode streams.
#include "dos/dos_file.h"

#include "dos/dos_path.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

// Resolves a DOS name, or sets errno and returns empty when its drive is not mapped.
std::string resolve(std::string_view path) {
    std::string p = to_linux(path);
    // to_linux reports an unmapped drive only by an empty result, so errno is set here. An empty
    // name comes back empty too and ends the same way.
    if (p.empty()) errno = ENOENT;
    return p;
}

// A text-mode stream over a file descriptor: LF <-> CR LF, ^Z ends the text on reading.
struct TextStream {
    int fd;
    char raw[4096];
    size_t pos = 0, len = 0; // unread bytes are raw[pos, len)
    bool at_eof = false;

    // The next raw byte without consuming it; -1 at the end of the file or on an error.
    int peek() {
        // Refills only once every byte read has been consumed, so unread bytes are not
        // overwritten.
        if (pos == len) {
            ssize_t got = ::read(fd, raw, sizeof raw);
            if (got <= 0) return -1;
            pos = 0;
            len = static_cast<size_t>(got);
        }
        // Without the cast a byte 0xFF would become -1 where char is signed, and pass for the end.
        return static_cast<unsigned char>(raw[pos]);
    }
};

ssize_t text_read(void* cookie, char* out, size_t size) {
    auto* ts = static_cast<TextStream*>(cookie);
    size_t produced = 0;
    while (!ts->at_eof && produced < size) {
        int c = ts->peek();
        // The ^Z is peeked at, not consumed; at_eof makes later reads return 0 until text_seek
        // clears it. Text gathered before it is still returned by this call.
        if (c < 0 || c == 0x1A) {
            ts->at_eof = true;
            break;
        }
        ++ts->pos;
        // The CR is already consumed, so this peek may refill the buffer, and a pair split between
        // two reads is still joined. A CR without an LF after it passes through unchanged.
        if (c == '\r' && ts->peek() == '\n') {
            ++ts->pos;
            c = '\n';
        }
        out[produced++] = static_cast<char>(c);
    }
    return static_cast<ssize_t>(produced);
}

// The three bytes A, LF, B go out as four, but success returns 3: stdio counts the bytes it handed
// over, not those on disk.
ssize_t text_write(void* cookie, const char* in, size_t size) {
    auto* ts = static_cast<TextStream*>(cookie);
    std::string buf;
    buf.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        if (in[i] == '\n') buf += '\r';
        buf += in[i];
    }
    size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = ::write(ts->fd, buf.data() + done, buf.size() - done);
        if (n < 0) return done == 0 ? -1 : static_cast<ssize_t>(size);
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
    auto* ts = static_cast<TextStream*>(cookie);
    off64_t target = *offset;
    // The descriptor stands past what the reader has consumed. With 4096 bytes read and pos at
    // 100, a move of 0 becomes -3996 and lands on byte 100.
    if (whence == SEEK_CUR) target -= static_cast<off64_t>(ts->len - ts->pos); // bytes read ahead
    off_t pos = ::lseek(ts->fd, target, whence);
    if (pos < 0) return -1;
    // Only a successful seek drops the read-ahead and the ^Z mark; after a failed one reading goes
    // on where it was.
    ts->pos = ts->len = 0;
    ts->at_eof = false;
    *offset = pos;
    return 0;
}

// Runs from fclose and frees the TextStream that fopen allocated, even when close fails.
int text_close(void* cookie) {
    auto* ts = static_cast<TextStream*>(cookie);
    int rc = ::close(ts->fd);
    delete ts;
    return rc;
}

// Only the first letter and a "+" anywhere count, so "r+b" gives O_RDWR. Failure is -1 because
// O_RDONLY is 0 on Linux.
int open_flags_for(const char* mode) {
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

} // namespace

int open(std::string_view path, int flags, int mode) {
    std::string p = resolve(path);
    if (p.empty()) return -1;
    return ::open(p.c_str(), flags | O_CLOEXEC, mode);
}

int creat(std::string_view path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

int close(int fd) {
    return ::close(fd);
}

long read(int fd, void* buf, unsigned long count) {
    return static_cast<long>(::read(fd, buf, count));
}

long write(int fd, const void* buf, unsigned long count) {
    return static_cast<long>(::write(fd, buf, count));
}

long lseek(int fd, long offset, int whence) {
    return static_cast<long>(::lseek(fd, offset, whence));
}

long filelength(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int chsize(int fd, long size) {
    return ::ftruncate(fd, size) == 0 ? 0 : -1;
}

int remove(std::string_view path) {
    std::string p = resolve(path);
    return !p.empty() && ::unlink(p.c_str()) == 0 ? 0 : -1;
}

int rename(std::string_view from, std::string_view to) {
    std::string a = resolve(from), b = resolve(to);
    // Both names must resolve before anything on disk is touched.
    return !a.empty() && !b.empty() && ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int mkdir(std::string_view path) {
    std::string p = resolve(path);
    return !p.empty() && ::mkdir(p.c_str(), 0755) == 0 ? 0 : -1;
}

int rmdir(std::string_view path) {
    std::string p = resolve(path);
    return !p.empty() && ::rmdir(p.c_str()) == 0 ? 0 : -1;
}

bool file_exists(std::string_view path) {
    std::string p = resolve(path);
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* fopen(std::string_view path, const char* mode) {
    int flags = open_flags_for(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // A "w" mode has already created or emptied the file here, before any stream exists.
    int fd = open(path, flags);
    if (fd < 0) return nullptr;
    if (std::strchr(mode, 'b')) {
        FILE* f = ::fdopen(fd, mode);
        if (!f) ::close(fd);
        return f;
    }
    cookie_io_functions_t io{text_read, text_write, text_seek, text_close};
    auto* ts = new TextStream();
    ts->fd = fd;
    std::string cmode(mode);
    FILE* f = ::fopencookie(ts, cmode.c_str(), io);
    // Without a stream text_close will not run, so the descriptor and the TextStream are released
    // by hand.
    if (!f) {
        ::close(fd);
        delete ts;
    }
    return f;
}

} // namespace dos

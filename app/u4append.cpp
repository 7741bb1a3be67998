// u4append: contact numbers and appending a contact. The number file STATUS in each table's folder
// holds the last number handed out. Stations sharing the public folder take the file's lock for the
// read-increment-write, so no number is ever handed out twice; the counter is 16 bits wide, so after
// 32767 comes -32768, as the old counter did.
#include "pvwin.h"

#include "dos/dos_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>

namespace {

constexpr auto kLockPatience = std::chrono::seconds(5); // another station holds it for microseconds

void cannot_open_number_file() {
    MessageBox(hPVWindow, "Can not open the customer number\nstatus file", "ERROR!", MB_OK);
}

// The whole file locked for this station; fails only when the lock stays taken past our patience.
bool lock_whole_file(int fd) {
    const auto give_up = std::chrono::steady_clock::now() + kLockPatience;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, F_SETLK, &lock) != 0) {
        if ((errno != EACCES && errno != EAGAIN) || std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The first line's number: leading blanks, then digits up to the first other character; none is 0.
int16_t read_number(int fd) {
    char line[10] = "";
    const long got = dos::read(fd, line, 9);
    line[got > 0 ? got : 0] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    return static_cast<int16_t>(std::atol(line));
}

} // namespace

// The next number, written back alone (no newline); 0 and the number, or -1.
int take_next_number(const char* path, int16_t& number) {
    const int fd = dos::open(path, O_RDWR);
    if (fd < 0) return -1;
    bool ok = lock_whole_file(fd);
    if (ok) {
        number = static_cast<int16_t>(read_number(fd) + 1);
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%d", number);
        ok = dos::lseek(fd, 0, SEEK_SET) == 0 && dos::chsize(fd, 0) == 0 &&
             dos::write(fd, text, length) == length;
    }
    dos::close(fd); // closing releases the lock
    return ok ? 0 : -1;
}

int user_cust_append() {
    char path[300];
    std::snprintf(path, sizeof path, "%sSTATUS", PUBDATABASE ? publicpath : privatepath);
    int16_t number = 0;
    if (take_next_number(path, number) != 0) {
        cannot_open_number_file();
        return -1;
    }
    D4APPEND_START(customer, 0);
    D4BLANK(customer);
    F4ASSIGN_INT(D4FIELD(customer, "NTNUM"), number);
    D4APPEND(customer);
    return 0;
}

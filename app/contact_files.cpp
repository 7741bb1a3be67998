// contact_files.cpp: the number file and the names of a contact's picture and notes files.
#include "contact_files.h"

#include "dos/dos_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>

namespace {

constexpr auto kLockPatience = std::chrono::seconds(5); // another station holds it for microseconds
constexpr size_t kNameSize = 256;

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

// `folder` + `prefix` + `number` with every blank taken out, then `extension`, cut to the name's size.
void file_name(const char* folder, const char* prefix, const char* number, const char* extension, char* out) {
    std::string name;
    for (const std::string& part : {std::string(folder), std::string(prefix), std::string(number)})
        for (char c : part)
            if (c != ' ') name += c;
    std::snprintf(out, kNameSize, "%.250s%s", name.c_str(), extension);
}

} // namespace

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

void contact_file_names(const char* picture_folder, const char* notes_folder, bool public_table,
                        const char* number, char* picture, char* notes) {
    file_name(picture_folder, "P", number, ".BMP", picture);
    file_name(notes_folder, public_table ? "P" : "N", number, ".PVN", notes);
}

// dos_file.h: the file calls of the old C run-time, on DOS names.
//
// Every call takes a DOS (or native) name, resolves it with to_linux() and then behaves as the old call
// did: handles are small non-negative integers, -1 means failure (errno says why), sizes are counts of
// bytes. Text streams opened without "b" write CR LF for every newline, as text-mode output did, and read
// CR LF as one newline (a plain LF is accepted too; a ^Z ends the text).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>

namespace dos {

int open(std::string_view path, int flags, int mode = 0644); // flags are O_RDONLY, O_RDWR, O_CREAT ...
int creat(std::string_view path);                            // create or truncate, open for writing
int close(int fd);
long read(int fd, void* buf, unsigned long count);
long write(int fd, const void* buf, unsigned long count);
long lseek(int fd, long offset, int whence);
long filelength(int fd);
int chsize(int fd, long size); // grow with zeros or cut the file; 0 or -1

int remove(std::string_view path); // delete a file; 0 or -1
int rename(std::string_view from, std::string_view to);
int mkdir(std::string_view path);
int rmdir(std::string_view path);
bool file_exists(std::string_view path); // an ordinary file of that name exists

// fopen on a DOS name; "r", "w", "a" (+ "+") open text streams unless the mode holds "b".
FILE* fopen(std::string_view path, const char* mode);

} // namespace dos

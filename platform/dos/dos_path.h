// dos_path.h: DOS file names on a Linux file system.
//
// The program speaks of files the DOS way ("C:\PVW50\PHN", "status", "..\DATA\X.BMP"). These routines
// turn such names into Linux paths and back:
//   - a drive letter maps to a folder through the environment variable PARVELA_DRIVE_<LETTER>; C: maps
//     to "/" unless told otherwise, other letters exist only when their variable is set;
//   - "\" and "/" both separate components; native absolute paths ("/home/me/x") are taken as they are;
//   - every component that exists is matched without regard to case (an exact match wins), so "PHN.DBF"
//     finds "phn.dbf"; the first component that does not exist, and everything after it, keep the
//     spelling given, which is how new files get their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The Linux folder that a drive letter stands for, or nothing when the letter is not mapped.
std::optional<std::string> drive_root(char letter);

// The Linux path of a DOS (or native) path, resolved case-insensitively against what exists.
// Returns an empty string when the name uses a drive letter that is not mapped.
std::string to_linux(std::string_view dos_path);

// The DOS spelling of a Linux path: the drive whose folder holds it (longest match), a colon, and the
// components joined with "\". Relative paths are taken from the current directory.
std::string to_dos(std::string_view linux_path);

// The current directory in DOS form with a closing backslash ("C:\home\me\pvw\").
std::string current_dir();

// The drive letter of the current directory ('C' by default).
char current_drive();

// Splits a DOS or native path into its folder part (with its closing separator) and its last component.
void split_path(std::string_view path, std::string& folder, std::string& name);

} // namespace dos

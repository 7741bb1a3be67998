// version.h: the old version library's file installation, VerInstallFile, on a Linux file system.
//
// A file is installed by copying it into a temporary file in the destination folder, writing that file
// to the disk (fsync) and renaming it over the destination, so nothing half-copied is ever found under
// the destination's name; whatever fails, the temporary file is removed again. Folders and names are DOS
// or native (platform/dos resolves them, existing files without regard to case). The names are file
// names, not paths: a name holding a folder separator is refused. Our files carry no version resource,
// so there is no version, language or code page to compare: an installation goes ahead with or without
// VIFF_FORCEINSTALL, and the mismatch flags are never given.
#pragma once

#include "win/win16.h"

// VerInstallFile's result flags, as the old library numbered them. The low word holds the reasons an
// installation failed or was held back; the upper word what kept it from starting.
enum : DWORD {
    VIF_TEMPFILE = 0x0001,
    VIF_MISMATCH = 0x0002,
    VIF_SRCOLD = 0x0004,
    VIF_DIFFLANG = 0x0008,
    VIF_DIFFCODEPG = 0x0010,
    VIF_DIFFTYPE = 0x0020,
    VIF_WRITEPROT = 0x0040, // the destination's file system is read-only
    VIF_FILEINUSE = 0x0080,
    VIF_OUTOFSPACE = 0x0100,      // the destination's drive (or the user's quota) is full
    VIF_ACCESSVIOLATION = 0x0200, // refused to us (permissions)
    VIF_SHARINGVIOLATION = 0x0400,
    VIF_CANNOTCREATE = 0x0800, // the temporary copy could not be made in the destination folder
    VIF_CANNOTDELETE = 0x1000,
    VIF_CANNOTRENAME = 0x2000,    // the copy could not be put under the destination's name
    VIF_CANNOTDELETECUR = 0x4000, // the old file in the current folder could not be removed
    VIF_OUTOFMEMORY = 0x8000,
    VIF_CANNOTREADSRC = 0x10000, // the source is missing or cannot be read
    VIF_CANNOTREADDST = 0x20000,
    VIF_BUFFTOOSMALL = 0x40000, // the buffer cannot hold the temporary file's name
};

// VerInstallFile's flags.
enum : UINT {
    VIFF_FORCEINSTALL = 0x0001,  // install whatever the versions say (ours carry none)
    VIFF_DONTDELETEOLD = 0x0002, // keep the file in the current folder when it is not the destination
};

// Copies src_dir\src_name to dest_dir\dest_name, replacing a file of that name. cur_dir (null or empty:
// none) is the folder where the file is installed now; when it is another folder than dest_dir, its
// dest_name is removed after the installation unless flags hold VIFF_DONTDELETEOLD. tmp_file receives
// the temporary file's name (a name in dest_dir, terminated) and *tmp_len its length with the terminator;
// when *tmp_len is smaller than that, nothing is done and the result is VIF_BUFFTOOSMALL with the length
// needed in *tmp_len. 0 when the file was installed, else the flags of what went wrong.
DWORD VerInstallFile(UINT flags, LPCSTR src_name, LPCSTR dest_name, LPCSTR src_dir, LPCSTR dest_dir,
                     LPCSTR cur_dir, LPSTR tmp_file, UINT* tmp_len);

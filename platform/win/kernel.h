// kernel.h: the parts of the old KERNEL the program uses besides files: loading libraries by name and
// binding their procedures by name or ordinal, and starting other programs.
//
// Libraries: "NAME.DLL" (any path, any case) loads libname.so from beside the executable, else from the
// library path. A library may export a table `pv_exports` of {ordinal, name, procedure} entries, ended by
// an entry with ordinal 0, for GetProcAddress by ordinal; names are found in the table or as symbols. Its
// load entry `LibMain` runs when it is first loaded (a 0 result refuses the load) and `WEP` when it is
// freed the last time, as the old loader did. "BWCC.DLL" is built in. The table and the entries are
// exported with C linkage (a const table needs `extern` to be exported at all).
#pragma once

#include "win/win16.h"

struct PvExport {
    WORD ordinal;
    const char* name;
    FARPROC proc;
};

using LIBMAINPROC = int (*)(HINSTANCE instance, WORD data_segment, WORD heap_size, LPSTR command_line);
using WEPPROC = int (*)(int exit_type);
constexpr int WEP_FREE_DLL = 0;

// A handle, or an error code below 32 (2: file not found; 20: the library refused to load).
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE library);
FARPROC GetProcAddress(HINSTANCE library, LPCSTR name_or_ordinal); // MAKEINTRESOURCE(n) for ordinal n
HINSTANCE GetModuleHandle(LPCSTR name);
// The running program's file (any instance handle means the program): the length copied, 0 when the
// name does not fit or cannot be known.
int GetModuleFileName(HINSTANCE instance, LPSTR name, int size);
inline LPCSTR MAKEORDINAL(int n) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(n)));
}

// Plays a wave file (PCM, 8 or 16 bits, mono or stereo): SND_ASYNC returns at once, and a new sound
// stops the one playing unless SND_NOSTOP; a null name stops it. A bare name is looked for in the current
// folder, then among the files shipped with the program (beside it, else in <prefix>/share/pvwin/ of an
// installed tree). FALSE for a file that is missing or not a wave file; without a sound
// device the sound is silent and the result TRUE.
enum : UINT {
    SND_SYNC = 0x0000,
    SND_ASYNC = 0x0001,
    SND_NODEFAULT = 0x0002,
    SND_LOOP = 0x0008,
    SND_NOSTOP = 0x0010
};
BOOL sndPlaySound(LPCSTR name, UINT flags);

// Starts a program from a DOS-style command line without a shell; > 31 when it started, 2 when it could
// not. "NOTEPAD.EXE" means the user's text editor (PARVELA_EDITOR, else VISUAL or EDITOR, else
// xdg-open); "PBRUSH.EXE" the user's paint program (PARVELA_PAINT, else xdg-open). Arguments written as
// DOS paths are passed as the Linux paths they name.
UINT WinExec(LPCSTR command_line, UINT show);

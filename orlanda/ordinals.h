// ordinals.h: the number each of the library's exports is bound by, named after the export. Callers that
// bind by number (the program, orlctl) take the numbers from here and the library's export table is
// built from them; a number, once given out, never changes. Needs nothing else of the library, so a
// program or tool may include it alone.
#pragma once

#include <cstdint>

namespace orlanda::ordinal {

enum : uint16_t {
    // The loader's unload entry and the native family.
    WEP = 1,
    ORL_INITIALIZE = 2,
    ORL_EXIT = 3,
    ORL_SETWRITEPROTECTMASK = 13,
    ORL_GETINPUTFORMAT = 16,
    ORL_SETINPUTFORMAT = 17,
    ORL_GETCOLOR = 18,
    ORL_SETCOLOR = 19,
    ORL_RESETCOLORS = 20,
    ORL_CLEARVIDEORECT = 21,
    ORL_LOADCONFIGURATION = 22,
    ORL_SAVECONFIGURATION = 23,
    ORL_GETPORTADDRESS = 24,
    ORL_SETPORTADDRESS = 25,
    ORL_GETVIDEOADDRESS = 26,
    ORL_SETVIDEOADDRESS = 27,
    ORL_GETVIDEOSOURCE = 28,
    ORL_SETVIDEOSOURCE = 29,
    ORL_GETSYSTEMMETRICS = 33,
    ORL_GETREGISTER = 40,
    ORL_SETREGISTER = 41,
    ORL_TURNBORDER = 42,
    // The compatible family.
    SKXCLEARVIDEORECT = 100,
    SKXEXIT = 108,
    SKXGETCOLOR = 110,
    SKXGETDLLINITERROR = 111,
    SKXGETINPUTFORMAT = 112,
    SKXGETPORTADDRESS = 113,
    SKXGETREGISTER = 114,
    SKXGETSYSTEMMETRICS = 116,
    SKXGETVIDEOADDRESS = 117,
    SKXGETVIDEOSOURCE = 118,
    SKXINITIALIZE = 120,
    SKXLOADCONFIGURATION = 121,
    SKXRESETCOLORS = 124,
    SKXSAVECONFIGURATION = 126,
    SKXSETCOLOR = 128,
    SKXSETREGISTER = 130,
    SKXSETVIDEOADDRESS = 132,
    SKXSETVIDEOSOURCE = 133,
    SKXSETWRITEPROTECTMASK = 136,
    SKXSETINPUTFORMAT = 139,
    SKXGETFMVOL = 180,
    SKXGETLINE2VOL = 181,
    SKXGETLINEINVOL = 182,
    SKXGETMASTERVOL = 183,
    SKXGETMICVOL = 184,
    SKXSETFMVOL = 185,
    SKXSETLINE2VOL = 186,
    SKXSETLINEINVOL = 187,
    SKXSETMASTERVOL = 188,
    SKXSETMICVOL = 189,
    SKXSETVIDEOINPUTSTART = 210,
    SKXSETCROPWINPOSITION = 211,
    SKXSETCROPWINSIZE = 212,
    SKXGETCROPFACTOR = 213,
    SKXRESETCROPFACTORS = 214,
};

} // namespace orlanda::ordinal

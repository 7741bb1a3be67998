// library.cpp: the library as the loader sees it: the load entry (initialize, then the mixer and the video
// memory), the unload entry WEP, and the table of exports by ordinal and name that GetProcAddress reads.
#include "colors.h"
#include "compatible.h"
#include "config.h"
#include "init.h"
#include "mixer.h"
#include "registers.h"
#include "source.h"
#include "state.h"
#include "win/kernel.h"

using namespace orlanda;

namespace {

template <typename F>
FARPROC proc(F* f) {
    return reinterpret_cast<FARPROC>(f);
}

} // namespace

extern "C" {

// The loader's entries and the table are all the library shows by symbol name; the rest stays inside.
#define PV_EXPORT __attribute__((visibility("default")))

// Always reports success so that the library stays loaded; SKXGETDLLINITERROR tells how it went. (The
// old library's local heap, whose failure was code 1, has no counterpart here.)
PV_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
    if (ORL_INITIALIZE() == 1) {
        program_mixer_at_load();
        if (!map_video_memory()) state().InitError = 2;
    }
    return 1;
}

PV_EXPORT int WEP(int) {
    ORL_EXIT();
    release_video_memory();
    return 1;
}

// The library's state as it stands, for our own diagnostic tool (orlctl); not an old export.
PV_EXPORT const State* pv_orlanda_state() {
    return &state();
}

PV_EXPORT extern const PvExport pv_exports[];
const PvExport pv_exports[] = {
    {1, "WEP", proc(WEP)},
    {2, "ORL_INITIALIZE", proc(ORL_INITIALIZE)},
    {3, "ORL_EXIT", proc(ORL_EXIT)},
    {13, "ORL_SETWRITEPROTECTMASK", proc(ORL_SETWRITEPROTECTMASK)},
    {16, "ORL_GETINPUTFORMAT", proc(ORL_GETINPUTFORMAT)},
    {17, "ORL_SETINPUTFORMAT", proc(ORL_SETINPUTFORMAT)},
    {18, "ORL_GETCOLOR", proc(ORL_GETCOLOR)},
    {19, "ORL_SETCOLOR", proc(ORL_SETCOLOR)},
    {20, "ORL_RESETCOLORS", proc(ORL_RESETCOLORS)},
    {21, "ORL_CLEARVIDEORECT", proc(ORL_CLEARVIDEORECT)},
    {22, "ORL_LOADCONFIGURATION", proc(ORL_LOADCONFIGURATION)},
    {23, "ORL_SAVECONFIGURATION", proc(ORL_SAVECONFIGURATION)},
    {24, "ORL_GETPORTADDRESS", proc(ORL_GETPORTADDRESS)},
    {25, "ORL_SETPORTADDRESS", proc(ORL_SETPORTADDRESS)},
    {26, "ORL_GETVIDEOADDRESS", proc(ORL_GETVIDEOADDRESS)},
    {27, "ORL_SETVIDEOADDRESS", proc(ORL_SETVIDEOADDRESS)},
    {28, "ORL_GETVIDEOSOURCE", proc(ORL_GETVIDEOSOURCE)},
    {29, "ORL_SETVIDEOSOURCE", proc(ORL_SETVIDEOSOURCE)},
    {33, "ORL_GETSYSTEMMETRICS", proc(ORL_GETSYSTEMMETRICS)},
    {40, "ORL_GETREGISTER", proc(ORL_GETREGISTER)},
    {41, "ORL_SETREGISTER", proc(ORL_SETREGISTER)},
    {42, "ORL_TURNBORDER", proc(ORL_TURNBORDER)},
    {100, "SKXCLEARVIDEORECT", proc(SKXCLEARVIDEORECT)},
    {108, "SKXEXIT", proc(SKXEXIT)},
    {110, "SKXGETCOLOR", proc(SKXGETCOLOR)},
    {111, "SKXGETDLLINITERROR", proc(SKXGETDLLINITERROR)},
    {112, "SKXGETINPUTFORMAT", proc(SKXGETINPUTFORMAT)},
    {113, "SKXGETPORTADDRESS", proc(SKXGETPORTADDRESS)},
    {114, "SKXGETREGISTER", proc(SKXGETREGISTER)},
    {116, "SKXGETSYSTEMMETRICS", proc(SKXGETSYSTEMMETRICS)},
    {117, "SKXGETVIDEOADDRESS", proc(SKXGETVIDEOADDRESS)},
    {118, "SKXGETVIDEOSOURCE", proc(SKXGETVIDEOSOURCE)},
    {120, "SKXINITIALIZE", proc(SKXINITIALIZE)},
    {121, "SKXLOADCONFIGURATION", proc(SKXLOADCONFIGURATION)},
    {124, "SKXRESETCOLORS", proc(SKXRESETCOLORS)},
    {126, "SKXSAVECONFIGURATION", proc(SKXSAVECONFIGURATION)},
    {128, "SKXSETCOLOR", proc(SKXSETCOLOR)},
    {130, "SKXSETREGISTER", proc(SKXSETREGISTER)},
    {132, "SKXSETVIDEOADDRESS", proc(SKXSETVIDEOADDRESS)},
    {133, "SKXSETVIDEOSOURCE", proc(SKXSETVIDEOSOURCE)},
    {136, "SKXSETWRITEPROTECTMASK", proc(SKXSETWRITEPROTECTMASK)},
    {139, "SKXSETINPUTFORMAT", proc(SKXSETINPUTFORMAT)},
    {180, "SKXGETFMVOL", proc(SKXGETFMVOL)},
    {181, "SKXGETLINE2VOL", proc(SKXGETLINE2VOL)},
    {182, "SKXGETLINEINVOL", proc(SKXGETLINEINVOL)},
    {183, "SKXGETMASTERVOL", proc(SKXGETMASTERVOL)},
    {184, "SKXGETMICVOL", proc(SKXGETMICVOL)},
    {185, "SKXSETFMVOL", proc(SKXSETFMVOL)},
    {186, "SKXSETLINE2VOL", proc(SKXSETLINE2VOL)},
    {187, "SKXSETLINEINVOL", proc(SKXSETLINEINVOL)},
    {188, "SKXSETMASTERVOL", proc(SKXSETMASTERVOL)},
    {189, "SKXSETMICVOL", proc(SKXSETMICVOL)},
    {210, "SKXSETVIDEOINPUTSTART", proc(SKXSETVIDEOINPUTSTART)},
    {211, "SKXSETCROPWINPOSITION", proc(SKXSETCROPWINPOSITION)},
    {212, "SKXSETCROPWINSIZE", proc(SKXSETCROPWINSIZE)},
    {213, "SKXGETCROPFACTOR", proc(SKXGETCROPFACTOR)},
    {214, "SKXRESETCROPFACTORS", proc(SKXRESETCROPFACTORS)},
    {0, nullptr, nullptr},
};

} // extern "C"

// library.cpp: the library as the loader sees it: the load entry (initialize, then the mixer and the video
// memory), the unload entry WEP, and the table of exports by ordinal and name that GetProcAddress reads.
#include "colors.h"
#include "compatible.h"
#include "config.h"
#include "init.h"
#include "init_error.h"
#include "mixer.h"
#include "ordinals.h"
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
// old library's local heap, whose failure was kInitHeapFailed, has no counterpart here.)
PV_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
    if (ORL_INITIALIZE() == 1) {
        program_mixer_at_load();
        if (!map_video_memory()) state().InitError = kInitMappingFailed;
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

// Each export under its ordinal (ordinals.h) and its name.
#define PV_EXPORT_ROW(name)                                                                                  \
    { ordinal::name, #name, proc(name) }
PV_EXPORT extern const PvExport pv_exports[];
const PvExport pv_exports[] = {
    PV_EXPORT_ROW(WEP),
    PV_EXPORT_ROW(ORL_INITIALIZE),
    PV_EXPORT_ROW(ORL_EXIT),
    PV_EXPORT_ROW(ORL_SETWRITEPROTECTMASK),
    PV_EXPORT_ROW(ORL_GETINPUTFORMAT),
    PV_EXPORT_ROW(ORL_SETINPUTFORMAT),
    PV_EXPORT_ROW(ORL_GETCOLOR),
    PV_EXPORT_ROW(ORL_SETCOLOR),
    PV_EXPORT_ROW(ORL_RESETCOLORS),
    PV_EXPORT_ROW(ORL_CLEARVIDEORECT),
    PV_EXPORT_ROW(ORL_LOADCONFIGURATION),
    PV_EXPORT_ROW(ORL_SAVECONFIGURATION),
    PV_EXPORT_ROW(ORL_GETPORTADDRESS),
    PV_EXPORT_ROW(ORL_SETPORTADDRESS),
    PV_EXPORT_ROW(ORL_GETVIDEOADDRESS),
    PV_EXPORT_ROW(ORL_SETVIDEOADDRESS),
    PV_EXPORT_ROW(ORL_GETVIDEOSOURCE),
    PV_EXPORT_ROW(ORL_SETVIDEOSOURCE),
    PV_EXPORT_ROW(ORL_GETSYSTEMMETRICS),
    PV_EXPORT_ROW(ORL_GETREGISTER),
    PV_EXPORT_ROW(ORL_SETREGISTER),
    PV_EXPORT_ROW(ORL_TURNBORDER),
    PV_EXPORT_ROW(SKXCLEARVIDEORECT),
    PV_EXPORT_ROW(SKXEXIT),
    PV_EXPORT_ROW(SKXGETCOLOR),
    PV_EXPORT_ROW(SKXGETDLLINITERROR),
    PV_EXPORT_ROW(SKXGETINPUTFORMAT),
    PV_EXPORT_ROW(SKXGETPORTADDRESS),
    PV_EXPORT_ROW(SKXGETREGISTER),
    PV_EXPORT_ROW(SKXGETSYSTEMMETRICS),
    PV_EXPORT_ROW(SKXGETVIDEOADDRESS),
    PV_EXPORT_ROW(SKXGETVIDEOSOURCE),
    PV_EXPORT_ROW(SKXINITIALIZE),
    PV_EXPORT_ROW(SKXLOADCONFIGURATION),
    PV_EXPORT_ROW(SKXRESETCOLORS),
    PV_EXPORT_ROW(SKXSAVECONFIGURATION),
    PV_EXPORT_ROW(SKXSETCOLOR),
    PV_EXPORT_ROW(SKXSETREGISTER),
    PV_EXPORT_ROW(SKXSETVIDEOADDRESS),
    PV_EXPORT_ROW(SKXSETVIDEOSOURCE),
    PV_EXPORT_ROW(SKXSETWRITEPROTECTMASK),
    PV_EXPORT_ROW(SKXSETINPUTFORMAT),
    PV_EXPORT_ROW(SKXGETFMVOL),
    PV_EXPORT_ROW(SKXGETLINE2VOL),
    PV_EXPORT_ROW(SKXGETLINEINVOL),
    PV_EXPORT_ROW(SKXGETMASTERVOL),
    PV_EXPORT_ROW(SKXGETMICVOL),
    PV_EXPORT_ROW(SKXSETFMVOL),
    PV_EXPORT_ROW(SKXSETLINE2VOL),
    PV_EXPORT_ROW(SKXSETLINEINVOL),
    PV_EXPORT_ROW(SKXSETMASTERVOL),
    PV_EXPORT_ROW(SKXSETMICVOL),
    PV_EXPORT_ROW(SKXSETVIDEOINPUTSTART),
    PV_EXPORT_ROW(SKXSETCROPWINPOSITION),
    PV_EXPORT_ROW(SKXSETCROPWINSIZE),
    PV_EXPORT_ROW(SKXGETCROPFACTOR),
    PV_EXPORT_ROW(SKXRESETCROPFACTORS),
    {0, nullptr, nullptr},
};
#undef PV_EXPORT_ROW

} // extern "C"

// bell.cpp: MessageBeep, the display's bell. Each beep is counted as well, so that a refusal can be seen
// where no bell can be heard (without a screen, in tests).
#include "win/display.h"
#include "win/display_backend.h"

namespace {
unsigned g_bells = 0;
}

namespace win {

unsigned bells_rung() {
    return g_bells;
}

} // namespace win

void MessageBeep(UINT) {
    ++g_bells;
    if (win::DisplayBackend* screen = win::display_backend()) screen->bell();
}

// init.h: initialization and exit: finding the card, testing its interrupt line, recognising the VGA
// display mode, and programming the card from the configuration.
#pragma once

#include <cstdint>

namespace orlanda {

bool detect_card();
bool test_interrupt_line();
// Finds the VGA mode in the mode table (or makes entry 15 for it); false when it was not there.
bool identify_display_mode();

extern "C" {
int16_t ORL_INITIALIZE();
void ORL_EXIT();
int16_t SKXINITIALIZE();
void SKXEXIT();
int16_t SKXGETDLLINITERROR();
}

} // namespace orlanda

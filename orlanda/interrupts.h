// interrupts.h: the card's vertical-sync interrupt for a caller's own routine, and waiting for the sync
// by polling.
#pragma once

#include <cstdint>

namespace orlanda {

using InterruptRoutine = void (*)();

extern "C" {
uint16_t SKXGETINTRNO();
int16_t SKXENABLEINTERRUPT(uint16_t mode);
void SKXDISABLEINTERRUPT();
void SKXCLEARINTERRUPT();
void SKXSETVSYNCINTR(InterruptRoutine routine, uint16_t mode);
void SKXREMOVEVSYNCINTR();
int16_t SKXWAITVSYNC(uint16_t field);
}

} // namespace orlanda

// config.h: STROBIXCF and orlanda.cfg.
#pragma once

#include "state.h"

#include <cstdint>
#include <string>

namespace orlanda {

// Reads STROBIXCF into the directory, PortAddress and VideoIrq; kInitOk, or the kInitStrobixcf... code it
// also set in InitError.
InitErrorCode read_strobixcf(std::string& directory);
extern "C" {
// 1 loaded; 0 no file (kInitConfigNotOpened); -1 short or unreadable (kInitConfigTooShort,
// kInitConfigReadError); -2 unknown header (kInitConfigHeaderUnknown); -3 STROBIXCF (its code).
int16_t ORL_LOADCONFIGURATION();
// 1 saved; 0 neither opened nor created; -1 write error.
int16_t ORL_SAVECONFIGURATION();
}
// The mixer levels, source options, register 0x40 high bits and crop records a new block starts with.
void set_mixer_and_source_defaults(ConfigBlock& c);

} // namespace orlanda

// init_error.h: why the last initialization failed, as SKXGETDLLINITERROR reports it. Callers act on these
// numbers (the program takes any but kInitOk as "no usable card"), so each keeps its value for good; a new
// reason gets a new number. Needs nothing else of the library, so a program or tool may include it alone.
#pragma once

#include <cstdint>

namespace orlanda {

enum InitErrorCode : int16_t {
    kInitOk = 0,
    // Set by the load entry.
    kInitHeapFailed = 1,    // the library's heap could not be set up; the card was not touched
    kInitMappingFailed = 2, // the card is programmed, but its video memory could not be mapped
    // Set by the configuration loader.
    kInitConfigNotOpened = 3,     // orlanda.cfg could not be opened; initialization takes the defaults
    kInitConfigTooShort = 4,      // orlanda.cfg is shorter than its header or its body
    kInitConfigHeaderUnknown = 5, // orlanda.cfg's header is not one this library reads
    // Set by initialization.
    kInitModeNotInTable = 6,      // the VGA display mode has no alignment record; initialization goes on
    kInitAcquisitionNoWidth = 7,  // the acquisition window read back has zero width
    kInitAcquisitionNoHeight = 8, // ... zero height
    kInitNoCard = 9,              // no card answers at the port
    kInitNoInterrupt = 10,        // the card's interrupt does not arrive on its line
    // Set while reading STROBIXCF.
    kInitStrobixcfUnset = 11,   // the variable is not set
    kInitStrobixcfNoDrive = 12, // the value does not start with a drive letter and a colon
    kInitStrobixcfNoPort = 13,  // no A (port) item
    kInitStrobixcfBadPort = 14, // the port is outside 0x2A00..0x2AFF
    kInitStrobixcfNoIrq = 15,   // no I (interrupt line) item
    kInitStrobixcfBadIrq = 16,  // the interrupt line is not one the card can use (5, 10, 11, 12)
    // Set by the configuration loader.
    kInitConfigReadError = 17, // reading orlanda.cfg's header failed
};

} // namespace orlanda

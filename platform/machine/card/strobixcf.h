// strobixcf.h: the environment variable STROBIXCF, which tells the video library where its configuration
// file lives, at which port the card answers and on which interrupt line. The card and the library read
// it with this one parser, so that the card sits wherever the library will look for it.
//
// The variable's text, as the old library read it:
//   - the first environment entry whose first 9 characters are STROBIXCF in any case; the character after
//     the name (its '=') is skipped unread; at most 271 characters of the value count;
//   - leading blanks and tabs skipped, then everything from 'a' (0x61) to 0x7F upper-cased;
//   - a drive letter and ':' start the first blank-separated token, the configuration directory;
//   - after that token, the first 'A' starts the port in hexadecimal, the first 'I' the interrupt line in
//     decimal; each runs to the next blank, and no character is refused as a digit.
#pragma once

#include <cstdint>
#include <string>

namespace machine::card {

// Why the parse stopped; it stops at the first fault, so exactly one is reported.
enum class StrobixcfFault {
    None,
    Unset,   // no such variable
    NoDrive, // the value does not start with a drive letter and a colon
    NoPort,  // no 'A' item after the directory
    BadPort, // the port lies outside 0x2A00..0x2AFF
    NoIrq,   // no 'I' item after the directory
    BadIrq,  // the line is not one the card can be routed to (kIrqLines)
};

struct Strobixcf {
    StrobixcfFault fault = StrobixcfFault::Unset;
    std::string directory; // upper-cased; empty when the parse stopped before it
    // The 'A' item as read, when there was one (also when it is outside 0x2A00..0x2AFF).
    bool has_port = false;
    uint16_t port = 0;
    uint16_t irq = 0; // valid only when fault is None
};

// Reads the variable from this process's environment.
Strobixcf read_strobixcf();

} // namespace machine::card

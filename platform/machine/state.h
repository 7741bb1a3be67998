// state.h: how the parts of the machine are put back to power-on, for reset().
#pragma once

namespace machine {

void reset_ports();
void reset_services();
void reset_vga();

} // namespace machine

// state.cpp: the library's one set of state.
#include "state.h"

namespace orlanda {

State& state() {
    static State s;
    return s;
}

} // namespace orlanda

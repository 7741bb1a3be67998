// rc_emit.h: C++ source that registers a script's resources with the windowing layer at start-up.
#pragma once

#include "rc_parser.h"

#include <ostream>
#include <vector>

namespace rc {

void emit_registration(const std::vector<Script>& scripts, std::ostream& out);

} // namespace rc

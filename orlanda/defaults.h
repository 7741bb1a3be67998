// defaults.h: the built-in settings of each card variant.
#pragma once

#include "state.h"

namespace orlanda {

// Fills the register defaults (43 pairs), decoder defaults, colour settings and mode table of variant 0
// or 1; the other fields are left as they are.
void load_variant_defaults(ConfigBlock& c, int variant);

} // namespace orlanda

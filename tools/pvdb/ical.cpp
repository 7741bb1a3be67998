// ical.cpp: being written.
#include "commands.h"
#include "pvdb_common.h"

namespace pvdb {

int cmd_ical(const std::vector<std::string>&) {
    fail("ical: not built yet");
}

} // namespace pvdb

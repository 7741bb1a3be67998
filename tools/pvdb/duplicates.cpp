// duplicates.cpp: being written.
#include "commands.h"
#include "pvdb_common.h"

namespace pvdb {

int cmd_duplicates(const std::vector<std::string>&) {
    fail("duplicates: not built yet");
}

} // namespace pvdb

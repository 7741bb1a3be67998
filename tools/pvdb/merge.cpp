// merge.cpp: being written.
#include "commands.h"
#include "pvdb_common.h"

namespace pvdb {

int cmd_merge(const std::vector<std::string>&) {
    fail("merge: not built yet");
}

} // namespace pvdb

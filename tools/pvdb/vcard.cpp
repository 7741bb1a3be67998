// vcard.cpp: being written.
#include "commands.h"
#include "pvdb_common.h"

namespace pvdb {

int cmd_vcard(const std::vector<std::string>&) {
    fail("vcard: not built yet");
}

} // namespace pvdb

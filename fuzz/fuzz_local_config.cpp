// fuzz_local_config: any bytes as the local configuration file (setup.pvw in the private folder): alarm
// sound, port, calling-card access and the code, which may be a protected line. The reader never crashes
// and leaves every text a string of at most 255 bytes.
#include "config_fixture.h"
#include "pvwin.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pvfuzz::config_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::snprintf(privatepath, sizeof privatepath, "%s", pvfuzz::config_folder().c_str());
    pvfuzz::write_file(pvfuzz::config_folder() + "setup.pvw", data, size);
    ReadConfigLocal();
    for (const char* text : {ConfigAlarm, ConfigComPt, creditaccess, creditcode})
        pvfuzz::require_terminated(text);
    return 0;
}

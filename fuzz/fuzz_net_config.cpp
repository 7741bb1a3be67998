// fuzz_net_config: any bytes as the network configuration file (the working folder's netset.pvw). The
// reader takes what it can line by line, never crashes, and leaves every text a string of at most 255
// bytes and every flag 0 or 1.
#include "config_fixture.h"
#include "pvwin.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pvfuzz::config_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pvfuzz::write_file(pvfuzz::config_folder() + "netset.pvw", data, size);
    ReadNetConfig();
    for (const char* text : {publicpath, privatepath, admpassword}) pvfuzz::require_terminated(text);
    for (int16_t flag : {NETWORKABLE, ADDPERM, EDITPERM, DELPERM, PACKPERM, REINPERM})
        if (flag != 0 && flag != 1) std::abort();
    return 0;
}

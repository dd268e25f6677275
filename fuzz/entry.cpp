// The libFuzzer entry of every target. One executable serves them all: each
// fuzz_<name> beside it is a link to it, and the name it was started by picks
// the driver (one link step instead of one per target).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_driver.h"

namespace {
const FuzzDriver* driver = nullptr;
QuietWarnings* quiet = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* self = (argc && *argc > 0) ? (*argv)[0] : "";
    const char* slash = std::strrchr(self, '/');
    std::string name = slash ? slash + 1 : self;
    if (name.rfind("fuzz_", 0) == 0) name.erase(0, 5);
    driver = findFuzzDriver(name);
    if (!driver) {
        std::fprintf(stderr, "no fuzz driver named \"%s\": start this program as fuzz_<driver>\n", name.c_str());
        std::abort();
    }
    quiet = new QuietWarnings;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    driver->run(data, size);
    return 0;
}

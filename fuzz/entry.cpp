// The libFuzzer entry of one target: ZEM_FUZZ_TARGET names its driver.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_driver.h"

namespace {
const FuzzDriver* driver = nullptr;
QuietWarnings* quiet = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driver = findFuzzDriver(ZEM_FUZZ_TARGET);
    if (!driver) {
        std::fprintf(stderr, "no fuzz driver named %s\n", ZEM_FUZZ_TARGET);
        std::abort();
    }
    quiet = new QuietWarnings;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    driver->run(data, size);
    return 0;
}

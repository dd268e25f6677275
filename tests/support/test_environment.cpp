// Linked into every test executable: tests run headless however they are
// started (ctest, scripts/test's shards, or by hand), unless the caller names
// a driver itself, as the tests that start a virtual X server do.
#include <cstdlib>

namespace {
struct HeadlessByDefault {
    HeadlessByDefault() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} headlessByDefault;
}  // namespace

// Movie files cut short and with random bytes flipped, through the movie
// driver's checks (fuzz/drivers/movie.cpp): a damaged movie is refused or
// played as far as it goes, never written out of its screens (the sanitizer
// build runs this too).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fuzz/feed.h"
#include "fuzz/support/fuzz_driver.h"
#include "platform/sound/sound_library.h"

namespace {

TEST(MovieFileDamage, CutsAndRandomFlipsFailCleanly) {
    const FuzzDriver* d = findFuzzDriver("movie");
    ASSERT_NE(d, nullptr);
    uint32_t random = 2024;
    auto next = [&] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    for (const std::string& seed : d->seeds()) {
        SCOPED_TRACE(seed.size());
        // 150 cuts spread over the file, the first bytes one by one.
        for (size_t n = 0; n < seed.size(); n += n < 64 ? 1 : std::max<size_t>(1, seed.size() / 150))
            feed(*d, seed.substr(0, n));
        for (int i = 0; i < 150; ++i) {
            std::string flipped = seed;
            for (uint32_t k = 0, flips = 1 + next() % 4; k < flips; ++k)
                flipped[next() % flipped.size()] ^= char(1 + next() % 255);
            feed(*d, flipped);
        }
    }
    platform::resetSoundLibrary();
}

}  // namespace

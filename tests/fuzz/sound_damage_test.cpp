// Sound files cut at every byte and with random bytes flipped, through the
// sound drivers' checks (fuzz/drivers/sound_*.cpp): a bad file is refused or
// decoded as far as it goes, never read out of bounds (the sanitizer build
// runs this too).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fuzz/feed.h"
#include "fuzz/support/fuzz_driver.h"

namespace {

TEST(SoundFileDamage, EveryCutAndRandomFlipsFailCleanly) {
    QuietWarnings quiet;
    for (const char* name : {"sound_wave", "sound_mp3"}) {
        SCOPED_TRACE(name);
        const FuzzDriver* d = findFuzzDriver(name);
        ASSERT_NE(d, nullptr);
        uint32_t random = 12345;
        auto next = [&] {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            return random;
        };
        for (const std::string& seed : d->seeds()) {
            for (size_t n = 0; n < seed.size(); ++n) feed(*d, seed.substr(0, n));
            for (int i = 0; i < 300; ++i) {
                std::string flipped = seed;
                for (uint32_t k = 0, flips = 1 + next() % 3; k < flips; ++k)
                    flipped[next() % flipped.size()] ^= char(1 + next() % 255);
                feed(*d, flipped);
            }
        }
    }
}

}  // namespace

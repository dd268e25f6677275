// MPEG audio images through the sound library stand-in and libmpg123: the
// whole-image decoder, the decompressor and the progressive decoder of
// streams must agree, whatever the bytes.
#include <memory>

#include "fuzz/support/fuzz_driver.h"
#include "platform/sound/decoder.h"
#include "platform/sound/mp3.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

namespace fuzz_sound_mp3 {

using namespace platform;

void run(const uint8_t* data, size_t size) {
    PcmData whole;
    const bool decoded = decodeMp3(data, size, &whole);
    if (decoded) {
        FUZZ_CHECK(looksLikeMp3(data, size));
        FUZZ_CHECK(whole.channels >= 1 && whole.channels <= 2);
        FUZZ_CHECK(whole.rate >= minWaveRate && whole.rate <= maxWaveRate);
        FUZZ_CHECK(whole.samples.size() <= maxDecodedSamples && whole.samples.size() % whole.channels == 0);
    }
    void* image = nullptr;
    uint32_t imageSize = 0;
    const int32_t ok = AIL_decompress_ASI(data, uint32_t(size), "fuzz.mp3", &image, &imageSize, nullptr);
    FUZZ_CHECK((ok != 0) == decoded);
    if (ok) {
        PcmData again;
        FUZZ_CHECK(decodeSoundImage(image, imageSize, &again) && again.samples == whole.samples);
    }
    AIL_mem_free_lock(image);

    // The decoder over any bytes, as a stream would read them.
    auto stream = Mp3Source::open(std::make_unique<MemorySource>(data, size));
    if (!stream) return;
    std::vector<int16_t> frames;
    int16_t slice[2 * 1000];
    for (size_t want : {1u, 999u, 577u, 1000u, 1000u, 1000u, 1000u, 1000u, 1000u, 1000u}) {
        const size_t n = stream->read(slice, want);
        FUZZ_CHECK(n <= want);
        frames.insert(frames.end(), slice, slice + n * stream->channels());
    }
    if (decoded) {
        FUZZ_CHECK(frames.size() <= whole.samples.size());
        FUZZ_CHECK(std::equal(frames.begin(), frames.end(), whole.samples.begin()));
    }
}

std::vector<std::string> seeds() {
    using namespace sound_fixtures;
    const std::string mono = asString(mp3(tone(2000, 1, 22050, 440, 9000), 1, 22050, 32));
    const std::string stereo = asString(mp3(tone(2400, 2, 44100, 1000, 12000), 2, 44100, 64));
    // An ID3v2 tag of ten bytes before the frames.
    const std::string tagged = std::string("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + std::string(10, 'T') + mono;
    return {mono, stereo, tagged, mono.substr(0, mono.size() / 2), stereo.substr(0, 600)};
}

}  // namespace fuzz_sound_mp3

// WAV images (PCM and IMA ADPCM) through the sound library stand-in: the
// header parser, the whole-image decoder, the progressive decoder of
// streams, the ADPCM decompressor and a sample played by the mixer. Every
// road must give the same frames, and what a header claims must lie inside
// the image.
#include <memory>

#include "fuzz/support/fuzz_driver.h"
#include "platform/sound/decoder.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/wave.h"
#include "tools/sound/sound_fixtures.h"

namespace fuzz_sound_wave {

using namespace platform;

namespace {

// A device-less driver, started once for the process.
HDIGDRIVER fuzzDriver() {
    static HDIGDRIVER driver = [] {
        setSoundDeviceless(true);
        AIL_quick_startup(1, 0, 44100, 16, 2);
        HDIGDRIVER d = nullptr;
        AIL_quick_handles(&d, nullptr, nullptr);
        return d;
    }();
    return driver;
}

// Reads a stream to its end in uneven slices, at most `limit` frames.
std::vector<int16_t> streamed(StreamSource& s, size_t limit) {
    static const size_t slices[] = {1, 7, 4096, 3, 505};
    std::vector<int16_t> out;
    for (size_t i = 0; out.size() / s.channels() < limit; ++i) {
        const size_t want = slices[i % 5];
        const size_t at = out.size();
        out.resize(at + want * s.channels());
        const size_t n = s.read(out.data() + at, want);
        FUZZ_CHECK(n <= want);
        out.resize(at + n * s.channels());
        if (n == 0) break;
    }
    return out;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    WaveInfo info;
    const bool parsed = parseWave(data, size, &info);
    const int32_t type = soundFileType(data, size);
    FUZZ_CHECK(parsed == (type == SOUND_FILE_PCM_WAV || type == SOUND_FILE_ADPCM_WAV));
    PcmData whole;
    const bool decoded = decodeSoundImage(data, size, &whole);
    if (!parsed) return;
    FUZZ_CHECK(info.dataOffset + info.dataLength <= size);
    FUZZ_CHECK(info.channels >= 1 && info.channels <= 2);
    if (info.format == WAVE_FORMAT_PCM) FUZZ_CHECK(decoded);
    if (decoded) {
        FUZZ_CHECK(whole.channels == info.channels && whole.rate == info.rate);
        FUZZ_CHECK(whole.frames() == info.frames);
    }

    // As a stream: the same frames, or (past a bad ADPCM block) fewer.
    auto stream = openStreamSource(std::make_unique<MemorySource>(data, size));
    FUZZ_CHECK(stream != nullptr);
    const std::vector<int16_t> frames = streamed(*stream, size_t(info.frames) + 1);
    FUZZ_CHECK(frames.size() <= size_t(info.frames) * info.channels);
    if (decoded) FUZZ_CHECK(frames == whole.samples);
    FUZZ_CHECK(stream->rewind());
    FUZZ_CHECK(streamed(*stream, size_t(info.frames) + 1) == frames);

    SoundFileInfo described;
    FUZZ_CHECK(AIL_WAV_info(data, uint32_t(size), &described) == 1);
    if (info.format == WAVE_FORMAT_IMA_ADPCM) {
        void* image = nullptr;
        uint32_t imageSize = 0;
        const int32_t ok = AIL_decompress_ADPCM(&described, &image, &imageSize);
        FUZZ_CHECK((ok != 0) == decoded && (image != nullptr) == decoded);
        if (ok) {
            PcmData again;
            FUZZ_CHECK(decodeSoundImage(image, imageSize, &again) && again.samples == whole.samples);
        }
        AIL_mem_free_lock(image);
    }

    // Played at whatever rate it has, for a few blocks.
    HDIGDRIVER driver = fuzzDriver();
    HSAMPLE sample = AIL_allocate_sample_handle(driver);
    FUZZ_CHECK(sample != nullptr);
    FUZZ_CHECK((AIL_set_named_sample_file(sample, ".wav", data, uint32_t(size), 0) != 0) == decoded);
    AIL_set_sample_loop_count(sample, 0);
    AIL_start_sample(sample);
    int16_t out[2 * 300];
    for (int i = 0; i < 3; ++i) FUZZ_CHECK(mixSoundFrames(out, 300));
    AIL_release_sample_handle(sample);
    FUZZ_CHECK(lockedSoundMemory() == 0);
}

std::vector<std::string> seeds() {
    using namespace sound_fixtures;
    const auto toneMono = tone(700, 1, 22050, 440, 9000);
    const auto toneStereo = tone(300, 2, 44100, 880, 12000);
    const std::string pcm16 = asString(wave16(noise(40, 2, 1), 2, 44100));
    const std::string adpcm = asString(imaAdpcm(toneStereo, 2, 44100, 32));
    return {pcm16,
            asString(wave8(noise8(50, 1, 2), 1, 11025)),
            adpcm,
            asString(imaAdpcm(toneMono, 1, 22050)),
            asString(imaAdpcm(toneMono, 1, 8000, 20)),
            pcm16.substr(0, pcm16.size() - 7),
            adpcm.substr(0, adpcm.size() - 13)};
}

}  // namespace fuzz_sound_wave

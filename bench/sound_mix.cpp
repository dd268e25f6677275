// The sound library stand-in's mixer: one second of 44,100 Hz stereo output
// from 32 voices (15 plain, 15 positioned, a stream from a file, one sound at
// 22,050 Hz; assorted volumes and pans), mixed in the device's blocks of
// 1,024 frames. Baseline: SDL_MixAudioFormat adding 32 buffers already at
// the output format, at the same volumes, in the same blocks.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/bench_util.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

namespace bench_sound_mix {
using namespace platform;

constexpr uint32_t rate = 44100;
// One second is not a whole number of blocks: 43 * 1,024 = 44,032 frames leave 68, so both
// benchmarks make 44 passes and the last is short.
constexpr uint32_t block = 1024;
constexpr int voices2D = 15, voices3D = 15;

// The remainder lies in 0 to 87, so volumes stay within 40 to 127: i = 0, 1, 2, 3 give 40, 77,
// 114, 63. As 37 and 88 share no factor, values repeat only after 88 steps.
int32_t volumeOf(int i) { return 40 + (i * 37) % 88; }

struct Scene {
    Scene() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) folder = made;
        // Has to come before the start-up call. With no device pulling sound, blocks are mixed
        // only when mixOneSecond asks for them.
        setSoundDeviceless(true);
        // On failure the constructor stops with ready still false, which mixOneSecond turns into a
        // reported error.
        if (!AIL_quick_startup(1, 0, rate, 16, 2)) return;
        AIL_quick_handles(&driver, nullptr, nullptr);
        // HPROENUM_FIRST starts the enumeration, and a single step is taken, so the positioned
        // voices all come from the first provider found.
        HPROENUM next = HPROENUM_FIRST;
        HPROVIDER provider = nullptr;
        AIL_enumerate_3D_providers(&next, &provider, nullptr);
        AIL_open_3D_provider(provider);
        AIL_set_3D_orientation(AIL_open_3D_listener(provider), 1, -1, 1, 1, 1, 1);

        // Two seconds of each sound, looping, so every voice plays all along.
        for (int i = 0; i < voices2D + 1; ++i) {
            // The extra last pass, i = 15, is the half-rate voice: 2 * 22,050 = 44,100 stereo
            // frames, which the mixer must stretch to the output rate. Among the others, even i
            // are mono and odd i stereo.
            const bool half = i == voices2D;
            const uint16_t channels = uint16_t(1 + i % 2);
            const uint32_t r = half ? rate / 2 : rate;
            const auto image = sound_fixtures::wave16(sound_fixtures::noise(2 * r, channels, uint32_t(i + 1)), channels, r);
            HSAMPLE s = AIL_allocate_sample_handle(driver);
            AIL_init_sample(s);
            AIL_set_named_sample_file(s, ".wav", image.data(), uint32_t(image.size()), 0);
            AIL_set_sample_volume(s, volumeOf(i));
            AIL_set_sample_pan(s, (i * 29) % 128);
            // A count of 0 repeats without end; with a finite count voices would fall silent
            // during the run and later iterations would have less to mix.
            AIL_set_sample_loop_count(s, 0);
            AIL_start_sample(s);
        }
        for (int i = 0; i < voices3D; ++i) {
            const auto image = sound_fixtures::wave16(sound_fixtures::noise(2 * rate, 1, uint32_t(100 + i)), 1, rate);
            H3DSAMPLE s = AIL_allocate_3D_sample_handle(provider);
            AIL_set_3D_sample_file(s, image.data(), uint32_t(image.size()));
            AIL_set_3D_sample_volume(s, volumeOf(i + 3));
            AIL_set_3D_sample_distances(s, 7, 50);
            // Spreads the voices to both sides of the origin: x goes from -20 at i = 0 to 22 at i
            // = 14, while z cycles through 0 to 4.
            AIL_set_3D_position(s, float(i * 3 - 20), 0, float(i % 5));
            AIL_set_3D_sample_loop_count(s, 0);
            AIL_start_3D_sample(s);
        }
        const std::string streamFile = folder + "/music.wav";
        const auto music = sound_fixtures::wave16(sound_fixtures::noise(3 * rate, 2, 999), 2, rate);
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened as a stream.
        std::ofstream(streamFile, std::ios::binary).write(reinterpret_cast<const char*>(music.data()),
                                                         std::streamsize(music.size()));
        HSTREAM stream = AIL_open_stream(driver, streamFile.c_str(), 0);
        AIL_set_stream_volume(stream, 90);
        AIL_set_stream_loop_count(stream, 0);
        AIL_start_stream(stream);
        AIL_set_digital_master_volume(driver, 110);
        // The allocations above are not checked one by one; this total stands in for that: 16
        // plain voices, 15 positioned and 1 stream make 32.
        ready = stream != nullptr && liveSoundHandles() == 32;

        // The baseline's buffers: the same kind of data, already at the output format.
        for (int i = 0; i < 32; ++i) {
            // Exactly one second of stereo, 88,200 samples, so the baseline never has to wrap: its
            // last block starts at sample 88,064 and takes the remaining 136.
            const auto frames = sound_fixtures::noise(rate, 2, uint32_t(500 + i));
            buffers.emplace_back(frames.begin(), frames.end());
        }
    }
    ~Scene() {
        // Comes before the folder is removed, because the looping stream still plays from
        // music.wav inside it.
        resetSoundLibrary();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    HDIGDRIVER driver = nullptr;
    bool ready = false;
    std::vector<std::vector<int16_t>> buffers;
};

Scene& scene() {
    static Scene s;
    return s;
}

void mixOneSecond(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("the voices could not be set up");
        return;
    }
    std::vector<int16_t> out(block * 2);
    // The voices are not rewound between iterations; each one mixes the second that follows the
    // last.
    for (auto _ : state) {
        for (uint32_t done = 0; done < rate; done += block) {
            mixSoundFrames(out.data(), std::min(block, rate - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void sdlMixAudioFormat(benchmark::State& state) {
    const auto& buffers = scene().buffers;
    std::vector<int16_t> out(block * 2);
    for (auto _ : state) {
        for (uint32_t done = 0; done < rate; done += block) {
            const uint32_t n = std::min(block, rate - done);
            // SDL_MixAudioFormat adds to what the buffer already holds, so without this each block
            // would pile up on the one before. The clearing is part of the measured time.
            std::fill(out.begin(), out.end(), 0);
            // Offsets count samples, two per frame, while the length is in bytes, four per frame:
            // a full block is 4,096. Volumes are rescaled from a top of 127 to SDL's 128 in
            // integer arithmetic, so 127 becomes 128 and 40 stays 40.
            for (size_t v = 0; v < buffers.size(); ++v)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                                   reinterpret_cast<const Uint8*>(buffers[v].data() + size_t(done) * 2), AUDIO_S16SYS,
                                   n * 4, volumeOf(int(v)) * SDL_MIX_MAXVOLUME / 127);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

}  // namespace bench_sound_mix

ZEM_BENCH_PROGRAM(sound_mix)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"mixOneSecond", mixOneSecond, benchmark::kMillisecond, 1.0},
                                                {"sdlMixAudioFormat", sdlMixAudioFormat, benchmark::kMillisecond, 1.0}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // Each iteration produces one second of sound, so the median in seconds is already the
        // share of real time: 0.004 prints as 0.400%.
        if (auto t = bench::median(times, "mixOneSecond"))
            std::printf("32 voices mixed for one second: %.3f%% of real time on one core\n", *t * 100.0);
        // Below 1 the full mixer is quicker than SDL's plain adding, above 1 slower.
        if (auto r = bench::ratio(times, "mixOneSecond", "sdlMixAudioFormat"))
            std::printf("mixer vs SDL_MixAudioFormat adding the same buffers = %.3fx\n", *r);
    });
}

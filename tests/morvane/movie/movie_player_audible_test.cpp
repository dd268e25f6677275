// The movie's sound heard through a real SDL audio device: SDL's disk driver
// writes what the device was given into a file, which the test reads. The
// music plays a lower tone until the movie starts and must stay paused.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "morvane/image/image_32.h"
#include "morvane/sound/sound_manager.h"
#include "tests/morvane/movie/movie_player_fixture.h"
#include "tests/platform/movie/movie_test_util.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"

using namespace movie_test;

namespace {

TEST_F(MoviePlayerTest, TheMoviesToneComesOutOfTheDeviceAndTheMusicStaysPaused) {
    setTickSource(nullptr);  // real time, as the device plays
    const std::string capture = folder / "capture.raw";
    const std::string music = folder.write(
        "music/low.wav",
        sound_fixtures::asString(sound_fixtures::wave16(sound_fixtures::tone(44100, 2, 44100, 220, 8000), 2, 44100)));
    movie_fixtures::Movie m = movie_fixtures::patternMovie(movie_fixtures::Codec::lossless, 16, 8, 5);
    m.rate = 10;
    m.sound = sound_fixtures::tone(22050, 2, 44100, 660, 10000);
    m.channels = 2;
    m.soundRate = 44100;
    const std::string name = writeMovie("movie/tone.bik", m);
    MemoryDisplay display(screenOf(Image32::create(16, 8)));
    {
        ScopedEnv driverName("SDL_AUDIODRIVER", "disk");
        ScopedEnv captureFile("SDL_DISKAUDIOFILE", capture.c_str());
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(false);
        ASSERT_TRUE(soundManager.init());
        soundManager.playMusicFile(String(music.c_str()));
        ASSERT_TRUE(player.play(&display, list({name})));
        // Until the movie is done and its half second of sound has played.
        const Uint64 deadline = SDL_GetTicks64() + 10000;
        Uint64 doneAt = 0;
        while (SDL_GetTicks64() < deadline && (!doneAt || SDL_GetTicks64() < doneAt + 400)) {
            player.update(&window);
            soundManager.processEvents();
            if (!doneAt && player.isDone()) doneAt = SDL_GetTicks64();
            SDL_Delay(5);
        }
        EXPECT_TRUE(player.isDone());
        EXPECT_EQ(platform::AIL_stream_status(soundManager.stream), platform::SMP_STOPPED);
        player.close();
        soundManager.shutdown();
        platform::resetSoundLibrary();
    }
    const auto bytes = sound_fixtures::readFile(capture);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // The last loud stretch is the movie's: 0.3 s of it from 0.1 s before
    // its end back.
    size_t end = out.size();
    while (end > 0 && std::abs(out[end - 1]) < 1000) --end;
    end -= end % 2;  // on a frame
    ASSERT_GT(end, size_t(2 * 17640)) << "nothing loud was captured";
    const std::vector<int16_t> tone(out.begin() + ptrdiff_t(end - 2 * 17640), out.begin() + ptrdiff_t(end - 2 * 4410));
    EXPECT_NEAR(movie_test::frequency(tone, 0, 44100), 660.0, 10.0);
    double sum = 0;
    for (size_t i = 0; i < tone.size(); i += 2) sum += double(tone[i]) * tone[i];
    EXPECT_NEAR(std::sqrt(sum / double(tone.size() / 2)), 10000 / std::sqrt(2.0), 700.0) << "the tone alone";
}

}  // namespace

// The sound manager heard through a real SDL audio device: SDL's disk
// driver writes what the device was given into a file, which the test reads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>

#include "tests/morvane/sound/sound_manager_fixture.h"

using namespace platform;

namespace {

class Audible : public sound_test::SoundManagerFixture {
protected:
    // Starts the manager on the disk driver, plays, runs frames until done
    // (or ten seconds), shuts down and answers the capture's frames.
    std::vector<int16_t> capture(const char* name, const std::function<void()>& play,
                                 const std::function<bool()>& done) {
        const std::string file = folder / name;
        ScopedEnv driverName("SDL_AUDIODRIVER", "disk");
        ScopedEnv captureFile("SDL_DISKAUDIOFILE", file.c_str());
        setSoundDeviceless(false);
        EXPECT_TRUE(manager.init());
        play();
        for (Uint64 deadline = SDL_GetTicks64() + 10000; !done() && SDL_GetTicks64() < deadline;) {
            manager.processEvents();
            SDL_Delay(5);
        }
        EXPECT_TRUE(done()) << name;
        manager.shutdown();
        const auto bytes = sound_fixtures::readFile(file);
        std::vector<int16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return out;
    }
    static double level(const std::vector<int16_t>& frames, int channel) {
        double sum = 0;
        for (size_t i = size_t(channel); i < frames.size(); i += 2) sum += double(frames[i]) * frames[i];
        return std::sqrt(sum / double(frames.size() / 2 + 1));
    }
};

TEST_F(Audible, TheInterfaceClickComesOutAsItsSourceSamples) {
    auto source = sound_fixtures::noise(2205, 2, 8);
    source[0] = 999;
    write("sound/menu.wav", sound_fixtures::wave16(source, 2, 44100));
    const auto out = capture(
        "click.raw",
        [&] {
            manager.setMasterVolume(127);
            manager.setSfxVolume(127);
            manager.playSample(0, String("sound/menu.wav"), false, 0);
        },
        [&] { return manager.voices2D.empty() || manager.voices2D[0]->type == -1; });
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    ASSERT_LE(start + source.size(), out.size());
    EXPECT_EQ(std::vector<int16_t>(out.begin() + ptrdiff_t(start), out.begin() + ptrdiff_t(start + source.size())),
              source);
}

TEST_F(Audible, APositionedSoundIsLouderOnItsSide) {
    write("sound/hum.wav", sound_fixtures::wave16(sound_fixtures::tone(8820, 1, 44100, 300, 12000), 1, 44100));
    for (bool provider : {true, false}) {
        for (float x : {-5.0f, 5.0f}) {
            SCOPED_TRACE(testing::Message() << (provider ? "default provider" : "No 3D Sound") << ", x " << x);
            const auto out = capture(
                "side.raw",
                [&] {
                    if (!provider) manager.openProvider(manager.findProvider(String("No 3D Sound")));
                    manager.setListenerPosition(0, 0, 0);
                    manager.playSample3D(1, String("sound/hum.wav"), Vec3(x, 0, 0), Vec3(), 10, 100, false, 0);
                    // The 2D fallback takes its pan from the listener update.
                    manager.setListenerPosition(0, 0, 0);
                    EXPECT_EQ(record(1)->on2DVoice != 0, !provider);
                },
                [&] { return !manager.isPlaying(1); });
            const double left = level(out, 0), right = level(out, 1);
            EXPECT_GT(left + right, 1000.0);
            if (x < 0)
                EXPECT_GT(left, right * 1.3);
            else
                EXPECT_GT(right, left * 1.3);
        }
    }
}

// Frequency by rising zero crossings.
double frequency(const std::vector<int16_t>& s) {
    size_t first = 0, last = 0, count = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!count) first = i;
            last = i;
            ++count;
        }
    }
    return count > 1 ? double(count - 1) * 44100 / double(last - first) : 0;
}

TEST_F(Audible, MusicPlaysOneTrackAfterTheOther) {
    write("music/a.mp3", sound_fixtures::mp3(sound_fixtures::tone(13230, 1, 44100, 440, 10000), 1, 44100));
    write("music/b.mp3", sound_fixtures::mp3(sound_fixtures::tone(13230, 1, 44100, 880, 10000), 1, 44100));
    std::vector<std::string> played;
    auto current = [&] {
        std::string name = streamFileName(manager.stream);
        return name.substr(name.rfind('/') + 1);
    };
    // The calendar picks a, then b, then a again: each change of name is the
    // next track (a stream's handle may be reused by the next).
    const auto out = capture(
        "music.raw",
        [&] {
            manager.setMusicFolder(String("music"));
            sound_test::calendarNow = 2;  // the first of two
            manager.playRandomMusic();
            played.push_back(current());
            sound_test::calendarNow = 0;  // the second
        },
        [&] {
            if (current() != played.back()) {
                played.push_back(current());
                sound_test::calendarNow = 2;
            }
            // The third track starts when the second has played to its end.
            return played.size() >= 3;
        });
    ASSERT_EQ(played, std::vector<std::string>({"a.mp3", "b.mp3", "a.mp3"}));
    // 50 ms windows of the left channel: 440 Hz ones, then 880 Hz ones
    // (the third track may just have begun when the capture ends).
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    std::string heard;  // one letter a window: 'a' 440 Hz, 'b' 880 Hz
    for (size_t w = 0; (w + 1) * 2205 <= left.size(); ++w) {
        const std::vector<int16_t> window(left.begin() + ptrdiff_t(w * 2205), left.begin() + ptrdiff_t((w + 1) * 2205));
        double sum = 0;
        for (int16_t v : window) sum += double(v) * v;
        if (std::sqrt(sum / 2205) < 5000) continue;  // silence or a track's edge
        const double f = frequency(window);
        if (std::abs(f - 440) < 10) heard += 'a';
        if (std::abs(f - 880) < 15) heard += 'b';
    }
    const size_t firstB = heard.find('b'), lastB = heard.rfind('b');
    ASSERT_NE(firstB, std::string::npos) << heard;
    EXPECT_GE(firstB, 4u) << heard;
    EXPECT_EQ(heard.find_first_not_of('a'), firstB) << heard;
    EXPECT_GE(lastB - firstB + 1, 4u) << heard;
    EXPECT_EQ(heard.substr(firstB, lastB - firstB + 1), std::string(lastB - firstB + 1, 'b')) << heard;
}

}  // namespace

// The "sound." options: their defaults, and applying them in the order the
// sound manager needs (the provider first, the listener last).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/options/options.h"
#include "tests/model/core/recording_sound_manager.h"

namespace {

// Stands in for a world that has a listener: it fills the out parameter and returns true, so apply
// must end with "setListenerPosition 12 3 -40".
bool worldListener(Vec3* at) {
    *at = Vec3(12, 3, -40);
    return true;
}
// Returning false means there is no position to use, so apply must skip the listener call just as
// it does with a null hook.
bool noWorld(Vec3*) { return false; }

TEST(SoundOptions, DefaultsAreThoseOfTheOptionsFile) {
    const SoundOptions o;
    EXPECT_EQ(o.provider, String("miles fast 2d positional audio"));
    EXPECT_EQ(o.masterVolume, 100);
    EXPECT_EQ(o.musicVolume, 50);
    EXPECT_EQ(o.sfxVolume, 100);
    EXPECT_EQ(o.speechVolume, 100);
    EXPECT_EQ(o.mp3Folder, String("music"));
    EXPECT_STREQ(SoundOptions::providerKey, "sound.provider");
    EXPECT_STREQ(SoundOptions::masterVolumeKey, "sound.masterVolume");
    EXPECT_STREQ(SoundOptions::musicVolumeKey, "sound.musicVolume");
    EXPECT_STREQ(SoundOptions::sfxVolumeKey, "sound.sfxVolume");
    EXPECT_STREQ(SoundOptions::speechVolumeKey, "sound.speechVolume");
    EXPECT_STREQ(SoundOptions::mp3FolderKey, "sound.mp3Folder");
    EXPECT_EQ(Options().sound.musicVolume, 50);
}

TEST(SoundOptions, ApplyingCallsTheManagerInOrder) {
    // Each volume differs from the others and from its default, so a swapped or skipped setting
    // shows up; 110 must arrive unclamped.
    SoundOptions o;
    o.provider = "No 3D Sound";
    o.masterVolume = 90;
    o.musicVolume = 40;
    o.sfxVolume = 110;
    o.speechVolume = 70;
    o.mp3Folder = "tunes";
    const std::vector<std::string> settings = {"findProvider No 3D Sound", "openProvider 7", "setMusicFolder tunes",
                                               "setMusicVolume 40", "setSfxVolume 110", "setMasterVolume 90",
                                               "setSpeechVolume 70"};
    // The cast gives all three elements one function pointer type; a bare nullptr would break the
    // list's type deduction.
    for (auto hook : {SoundOptions::ListenerPosition(nullptr), &noWorld, &worldListener}) {
        SoundOptions::listenerPosition = hook;
        // A fresh recorder per hook keeps the calls of one apply from mixing with the next.
        RecordingSoundManager m;
        o.apply(m);
        auto expect = settings;
        if (hook == &worldListener) expect.push_back("setListenerPosition 12 3 -40");
        EXPECT_EQ(m.calls, expect);
    }
    // The hook is static and would otherwise stay set for later tests.
    SoundOptions::listenerPosition = nullptr;
}

}  // namespace

// The sound cache over a temporary search path: one proxy and one sound per
// name whatever its letter case, missing files, the byte budget with the
// least recently requested going first, sounds held by a voice, and what a
// loaded sound knows of its file.
#include <gtest/gtest.h>

#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_cache.h"
#include "platform/sound/sound_library.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"

namespace {

class SoundFiles : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetSoundLibrary();
        created_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
    }
    void TearDown() override {
        fileManager.setSearchPath(String());
        fileManager.setCreated(created_);
        platform::resetSoundLibrary();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder.write(name, sound_fixtures::asString(bytes));
    }

    TempFolder folder;

private:
    bool created_ = false;
};

TEST_F(SoundFiles, TwoSpellingsOfANameShareOneProxyAndOneSound) {
    const auto image = sound_fixtures::wave16(sound_fixtures::noise(100, 1, 1), 1, 22050);
    write("sound/menu.wav", image);
    SoundCache cache(SoundCache::defaultBudget);
    Sound* a = cache.get(String("sound/menu.wav"));
    ASSERT_NE(a, nullptr);
    Sound* b = cache.get(String("SOUND/Menu.WAV"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.entries(), 1u);
    EXPECT_EQ(a->refCount(), 3) << "the cache's and the two callers'";
    EXPECT_TRUE(a->isPcm);
    EXPECT_FALSE(a->stereo);
    EXPECT_EQ(a->getSuffix(), String(".wav"));
    EXPECT_EQ(a->name, String("sound/menu.wav"));
    EXPECT_EQ(a->memoryUsage(), image.size());
    EXPECT_EQ(cache.total(), image.size());
    EXPECT_EQ(std::string(static_cast<const char*>(a->data), a->size), sound_fixtures::asString(image));
    a->release();
    b->release();
    EXPECT_EQ(soundCache.budget(), 10485760u);
}

TEST_F(SoundFiles, WhatALoadedSoundKnowsOfItsFile) {
    const auto tone = sound_fixtures::tone(2000, 2, 22050, 500, 8000);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool isPcm, stereo;
    } cases[] = {
        {"mono.wav", sound_fixtures::wave16(sound_fixtures::noise(50, 1, 3), 1, 44100), true, false},
        {"stereo.wav", sound_fixtures::wave8(sound_fixtures::noise8(50, 2, 3), 2, 11025), true, true},
        {"adpcm.wav", sound_fixtures::imaAdpcm(tone, 2, 22050), false, true},
        {"tone.mp3", sound_fixtures::mp3(tone, 2, 22050), false, false},
        // Not a sound the library knows: loaded all the same, refused later.
        {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, false, false},
    };
    SoundCache cache(SoundCache::defaultBudget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        Sound* s = cache.get(String(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(bool(s->isPcm), c.isPcm);
        EXPECT_EQ(bool(s->stereo), c.stereo);
        EXPECT_EQ(s->size, c.bytes.size());
        const std::string name = c.name;
        EXPECT_EQ(s->getSuffix(), String(name.substr(name.rfind('.')).c_str()));
        s->release();
    }
}

TEST_F(SoundFiles, AMissingFileGivesNullEveryTimeAndKeepsItsEntry) {
    SoundCache cache(SoundCache::defaultBudget);
    EXPECT_EQ(cache.get(String("sound/none.wav")), nullptr);
    EXPECT_EQ(cache.get(String("sound/NONE.wav")), nullptr);
    EXPECT_EQ(cache.entries(), 1u);
    EXPECT_EQ(cache.total(), 0u);
    // Tried again on the next request.
    write("sound/none.wav", sound_fixtures::wave16({1, 2, 3}, 1, 8000));
    Sound* s = cache.get(String("sound/none.wav"));
    ASSERT_NE(s, nullptr);
    s->release();
    EXPECT_EQ(cache.entries(), 1u);
}

TEST_F(SoundFiles, NoLockedMemoryFailsTheLoadCleanly) {
    write("a.wav", sound_fixtures::wave16({1, 2, 3, 4}, 2, 8000));
    SoundCache cache(SoundCache::defaultBudget);
    platform::failSoundCall(platform::SoundCall::MemAllocLock);
    EXPECT_EQ(cache.get(String("a.wav")), nullptr);
    EXPECT_EQ(platform::lockedSoundMemory(), 0u);
    Sound* s = cache.get(String("a.wav"));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->stereo);
    s->release();
}

TEST_F(SoundFiles, PastTheBudgetTheLeastRecentlyRequestedGoFirst) {
    // Four sounds of 3,000,044 bytes: three fit in 10,485,760, four do not.
    const auto big = sound_fixtures::wave16(std::vector<int16_t>(1500000, 7), 1, 44100);
    for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav"}) write(n, big);
    SoundCache cache(SoundCache::defaultBudget);
    auto request = [&](const char* n) {
        Sound* s = cache.get(String(n));
        EXPECT_NE(s, nullptr) << n;
        return s;
    };
    auto loaded = [&](const char* n) { return cache.proxies.find(String(n))->second->isLoaded(); };
    request("a.wav")->release();
    Sound* held = request("b.wav");  // as a voice holds what it plays
    request("c.wav")->release();
    request("a.wav")->release();  // a is now more recent than b
    EXPECT_EQ(cache.total(), 3 * big.size());
    request("d.wav")->release();
    EXPECT_TRUE(loaded("a.wav"));
    EXPECT_FALSE(loaded("b.wav"));
    EXPECT_TRUE(loaded("c.wav"));
    EXPECT_TRUE(loaded("d.wav"));
    EXPECT_EQ(cache.total(), 3 * big.size());
    // Unloaded, but alive and whole while held.
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_EQ(held->size, big.size());
    EXPECT_EQ(platform::lockedSoundMemory(), 4 * big.size());
    held->release();
    EXPECT_EQ(platform::lockedSoundMemory(), 3 * big.size());
    // Asked for again, it is read again, and the least recent (c) goes.
    request("b.wav")->release();
    EXPECT_FALSE(loaded("c.wav"));
}

}  // namespace

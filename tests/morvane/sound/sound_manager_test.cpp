// The sound manager on the library stand-in's device-less mixer, so ends
// come when the test mixes: volumes, keyed sounds and their voices,
// providers, the listener update, music and decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/sound/wave.h"
#include "tests/morvane/sound/sound_manager_fixture.h"

using namespace platform;
using sound_test::SoundManagerFixture;

namespace {

using SoundManagerBeforeInit = SoundManagerFixture;

// Without a device every volume is kept (the options show and save what the
// player chose); the effects and speech volumes within 0..127.
TEST_F(SoundManagerBeforeInit, EveryVolumeIsKeptWithoutADevice) {
    // The file exists, so the plays below can leave no record only because there is no device, not
    // because the sound is missing.
    writeSound("sound/menu.wav", 100);
    manager.setMasterVolume(50);
    EXPECT_EQ(manager.getMasterVolume(), 50);
    manager.setMusicVolume(3);
    EXPECT_EQ(manager.getMusicVolume(), 3);
    manager.setSfxVolume(200);
    EXPECT_EQ(manager.getSfxVolume(), 127);
    manager.setSfxVolume(-5);
    EXPECT_EQ(manager.getSfxVolume(), 0);
    manager.setSpeechVolume(300);
    EXPECT_EQ(manager.getSpeechVolume(), 127);
    // Neither a plain nor a positioned request may leave a record before init, so no later call
    // finds a key that never had a voice.
    manager.playSample(1, String("sound/menu.wav"), false, 0);
    manager.playSample3D(2, String("sound/menu.wav"), Vec3(1, 0, 0), Vec3(), 1, 10, true, 0);
    EXPECT_TRUE(manager.records.empty());
    EXPECT_FALSE(manager.isPlaying(1));
    EXPECT_EQ(manager.getDriver(), nullptr);
    // The folder is already set before init, but choosing a track from it without a device opens
    // no stream.
    EXPECT_EQ(manager.getMusicFolder(), String("sound/music"));
    manager.playRandomMusic();
    EXPECT_EQ(manager.stream, nullptr);
    EXPECT_FALSE(manager.openProvider(1));
    // A device opened later plays at the kept master volume.
    start();
    // init hands the library the 50 stored above. Without that step the options would show one
    // volume while the device played at another.
    EXPECT_EQ(AIL_digital_master_volume(manager.getDriver()), 50);
    EXPECT_EQ(manager.getMusicVolume(), 3);
    manager.shutdown();
    // Counts what the library has given out and not got back. Zero after shutdown means that no
    // sample, stream or provider handle is left over.
    EXPECT_EQ(liveSoundHandles(), 0);
}

using SoundManagerStartUp = SoundManagerFixture;

// Follows one whole life of the manager. init fills both voice pools, lists the providers, opens
// the default one and registers with the event manager; shutdown has to undo all of it.
TEST_F(SoundManagerStartUp, StartsTheVoicesAndTheDefaultProviderAndRegisters) {
    start();
    EXPECT_EQ(soundRedistDirectory(), "miles");
    EXPECT_EQ(manager.voices2D.size(), 15u);
    EXPECT_EQ(manager.voices3D.size(), 15u);
    EXPECT_EQ(manager.listProviders(),
              std::vector<String>({String("No 3D Sound"), String("miles fast 2d positional audio")}));
    // Each position in the provider list maps to an index in the provider table. The two agree
    // here because nothing failed to open; a provider that fails leaves a gap in these numbers but
    // not in the list.
    EXPECT_EQ(manager.providerIndices, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(manager.openProviderIndex, 1);
    EXPECT_EQ(manager.currentProvider(), 1);
    EXPECT_NE(manager.getDriver(), nullptr);
    std::vector<EventDevice*> devices;
    eventManager.getDevices(devices);
    // Exactly one registration is expected. A second would pass each event to the manager twice,
    // and one left after shutdown would keep a pointer to a manager that has stopped.
    EXPECT_EQ(std::count(devices.begin(), devices.end(), &manager), 1);
    EXPECT_TRUE(warnings.all().empty());
    for (SampleVoice* v : manager.voices2D) {
        EXPECT_EQ(v->type, -1);
        // User data slot 0 of each handle points back to its voice, so code that is given only the
        // library's handle can find the voice it belongs to. A type of -1 marks the voice as idle.
        EXPECT_EQ(AIL_sample_user_data(v->sample2D, 0), v);
    }
    manager.shutdown();
    EXPECT_EQ(manager.getDriver(), nullptr);
    EXPECT_EQ(liveSoundHandles(), 0);
    // The vector is used again without being cleared here, so the count of 0 below relies on
    // getDevices replacing what it held.
    eventManager.getDevices(devices);
    EXPECT_EQ(std::count(devices.begin(), devices.end(), &manager), 0);
    // A second shutdown has to be harmless, since the fixture's TearDown also calls it after tests
    // that have already shut down.
    manager.shutdown();
}

// Runs one init for each fault. Only a library that does not start makes init fail; trouble with
// the 3D provider leaves a working manager with its 2D voices, provider index 0 and no 3D voices.
// Fewer 2D handles than wanted is not even worth a warning.
TEST_F(SoundManagerStartUp, EachFailureOfTheLibraryIsReported) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool starts;
        std::vector<std::string> warnings;
        int32_t provider;
        size_t voices2D, voices3D;
    } cases[] = {
        {"the library does not start", [] { failSoundCall(SoundCall::QuickStartup); }, false,
         {"Sound Init Failed"}, 0, 0, 0},
        {"the default provider refuses",
         [] {
             SoundProviderConfig p;
             p.name = SoundManager::defaultProvider;
             // Opens once, while it is enumerated, then refuses.
             setSoundProviders({p});
             failSoundCall(SoundCall::Open3DProvider, 1, 1);
         },
         true, {"The 3D provider could not be opened", "Could not find miles on startup"}, 0, 15, 0},
        {"the default provider is not offered",
         [] {
             SoundProviderConfig p;
             p.name = "Another Provider";
             setSoundProviders({p});
         },
         true, {"Could not find miles on startup"}, 0, 15, 0},
        {"the provider has no sample", [] { failSoundCall(SoundCall::Allocate3DSample); }, true,
         {"no 3d samples allocated", "Could not find miles on startup"}, 0, 15, 0},
        {"only four 2D handles", [] { setSampleHandleCount(4); }, true, {}, 1, 4, 15},
    };
    // Each case uses the same manager, so every round has to end in shutdown before the next init.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before prepare because it would wipe out the faults and providers that
        // prepare sets. Device-less mode is chosen again after it for the same reason.
        resetSoundLibrary();
        setSoundDeviceless(true);
        warnings.clear();
        c.prepare();
        EXPECT_EQ(manager.init(), c.starts);
        // This has to be an ASSERT: the loop below indexes the captured warnings by the expected
        // count and would read past the end if fewer had come. Warnings are matched in order and
        // by part of their text.
        ASSERT_EQ(warnings.count(), c.warnings.size()) << warnings.text();
        for (size_t i = 0; i < c.warnings.size(); ++i) EXPECT_NE(warnings.all()[i].find(c.warnings[i]), std::string::npos);
        EXPECT_EQ(manager.openProviderIndex, c.provider);
        EXPECT_EQ(manager.provider != nullptr, c.provider != 0);
        EXPECT_EQ(manager.voices2D.size(), c.voices2D);
        EXPECT_EQ(manager.voices3D.size(), c.voices3D);
        manager.shutdown();
    }
}

// Adds a started manager and three sounds of 1000 frames. Time moves only when a test mixes, so a
// sound started here keeps playing through any number of calls until 1000 frames have been mixed.
class KeyedSounds : public SoundManagerFixture {
protected:
    void SetUp() override {
        SoundManagerFixture::SetUp();
        writeSound("sound/a.wav", 1000);
        writeSound("sound/b.wav", 1000);
        writeSound("sound/stereo.wav", 1000, 2);
        start();
    }
    // The library's volume of the voice a record plays on.
    int32_t voiceVolume(int32_t key) {
        // Answers -1 when there is no record or it has no voice, a value no real volume can have.
        // A voice has either a 2D or a 3D handle, and the 2D one is looked at first.
        const SampleRecord* r = record(key);
        if (!r || !r->voice) return -1;
        return r->voice->sample2D ? AIL_sample_volume(r->voice->sample2D) : AIL_3D_sample_volume(r->voice->sample3D);
    }
};

// A new record takes the volume of its type, speech for type 1 and effects for the other types
// tried, and the voice gets type volume times record volume over 127, rounded down. With effects
// at 100 that is 100 * 100 / 127 = 78.7, so 78; with 64 it is 32.
TEST_F(KeyedSounds, VoiceVolumeIsTheTypeVolumeScaledByTheRecordVolume) {
    struct Case {
        int32_t sfx, speech, type;
        int32_t voice;
    } cases[] = {{100, 127, 0, 78}, {127, 127, 0, 127}, {64, 127, 0, 32}, {0, 127, 0, 0},
                 {127, 100, 1, 78}, {100, 64, 1, 32}, {100, 127, 7, 78}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effects " << c.sfx << ", speech " << c.speech << ", type " << c.type);
        manager.setSfxVolume(c.sfx);
        manager.setSpeechVolume(c.speech);
        manager.playSample(1, String("sound/a.wav"), false, c.type);
        EXPECT_EQ(record(1)->volume, c.type == 1 ? c.speech : c.sfx);
        EXPECT_EQ(voiceVolume(1), c.voice);
        EXPECT_EQ(record(1)->voice->volume, c.voice);
    }
    // Keyless: the sample volume is 127, so the type volume itself.
    manager.setSfxVolume(100);
    // Key 1 still plays on voice 0 from the last case, so this sound goes to voice 1. With 127 as
    // its sample volume the sum is 100 * 127 / 127 = 100.
    manager.playSample(0, String("sound/b.wav"), false, 0);
    EXPECT_EQ(manager.voices2D[1]->volume, 100);
}

// With key 0 nothing is stored to find the sound by later, so it must end by itself. That is why
// the loop request is dropped: a looping sound without a key could not be stopped by one.
TEST_F(KeyedSounds, KeyZeroPlaysWithoutARecord) {
    manager.playSample(0, String("sound/a.wav"), true, 0);
    EXPECT_TRUE(manager.records.empty());
    EXPECT_FALSE(manager.isPlaying(0));
    EXPECT_EQ(manager.voices2D[0]->status(), SMP_PLAYING);
    // In the library a loop count of 1 plays once and 0 repeats without end, so the 1 here shows
    // that the true passed above was ignored.
    EXPECT_EQ(AIL_sample_loop_count(manager.voices2D[0]->sample2D), 1) << "a keyless sound never loops";
    manager.stopSample(0);
    manager.removeSample(0);
    EXPECT_EQ(manager.voices2D[0]->status(), SMP_PLAYING) << "it cannot be stopped by key";
    // Mixes the sound's full 1000 frames. The library then knows that it has ended, but the voice
    // is set back to type -1 only when processEvents pumps the callback.
    mix(1000);
    manager.processEvents();
    EXPECT_EQ(manager.voices2D[0]->status(), SMP_DONE);
    EXPECT_EQ(manager.voices2D[0]->type, -1);
}

// Keys 4 and 6 stand on either side so that the order of the records shows whether key 5 was
// changed where it stood or removed and added at the end.
TEST_F(KeyedSounds, ASecondSoundUnderAPlayingKeyReplacesTheFirstInPlace) {
    manager.playSample(4, String("sound/a.wav"), false, 0);
    manager.playSample(5, String("sound/a.wav"), true, 0);
    manager.playSample(6, String("sound/a.wav"), false, 0);
    SampleVoice* first = record(5)->voice;
    manager.playSample(5, String("sound/b.wav"), false, 1);
    EXPECT_EQ(keys(), std::vector<int32_t>({4, 5, 6}));
    const SampleRecord* r = record(5);
    EXPECT_EQ(r->name, String("sound/b.wav"));
    EXPECT_EQ(r->type, 1);
    EXPECT_FALSE(r->loop);
    // Voices 0 and 2 are still busy with keys 4 and 6, so getting the same voice back also shows
    // that the old sound was stopped before a voice was looked for.
    EXPECT_TRUE(manager.isPlaying(5));
    // The first sound's voice was stopped, so it is the first idle one again.
    EXPECT_EQ(r->voice, first);
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(first->status(), SMP_PLAYING);
    EXPECT_EQ(first->sound->name, String("sound/b.wav"));
}

// Voices 0 to 2 play effects under keys 1 to 3; every other voice is idle.
class BusyVoices : public KeyedSounds {
protected:
    // Key 2 alone loops, which lets the tests compare what happens to a looping and a non-looping
    // record when its voice is taken.
    void SetUp() override {
        KeyedSounds::SetUp();
        manager.setSfxVolume(100);  // new keyed effects play at 78
        for (int32_t key = 1; key <= 3; ++key) manager.playSample(key, String("sound/a.wav"), key == 2, 0);
        // The tests below rely on key k playing on voice k - 1, so the set-up stops here if the
        // voices were handed out in another order.
        for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(record(key)->voiceIndex, key - 1);
    }
};

// A request walks the voices in order and counts the busy ones of its own type. At the third it
// looks no further and takes the quietest of them, provided that one is quieter than the new
// sound. Here the volumes are 78, 10 and 78 and the new sound wants 78, so voice 1 changes hands.
TEST_F(BusyVoices, TheWalkStopsAtTheThirdBusyVoiceAndReplacesTheQuietest) {
    manager.setSampleVolume(2, 10);
    manager.playSample(9, String("sound/b.wav"), false, 0);
    EXPECT_EQ(record(9)->voiceIndex, 1) << "the quietest, not the idle voice 3";
    EXPECT_EQ(manager.voices2D[3]->status(), SMP_DONE);
    EXPECT_EQ(manager.voices2D[1]->volume, 78);
    // Key 2 loops, so its record stays, no longer playing and without a voice.
    ASSERT_NE(record(2), nullptr);
    EXPECT_FALSE(manager.isPlaying(2));
    EXPECT_EQ(record(2)->voice, nullptr);
    EXPECT_EQ(record(2)->voiceIndex, -1);
    // Stopping the old key leaves the new sound alone.
    manager.stopSample(2);
    // Key 2 no longer has a voice. If its record still pointed at voice 1, this volume of 5 would
    // land on the sound of key 9, which has to stay at 78.
    manager.setSampleVolume(2, 5);
    EXPECT_TRUE(manager.isPlaying(9));
    EXPECT_EQ(manager.voices2D[1]->status(), SMP_PLAYING);
    EXPECT_EQ(manager.voices2D[1]->volume, 78);
    // A stolen sound that does not loop loses its record, as at its end.
    manager.setSampleVolume(3, 1);
    manager.playSample(10, String("sound/b.wav"), false, 0);
    EXPECT_EQ(record(10)->voiceIndex, 2);
    EXPECT_EQ(record(3), nullptr);
}

TEST_F(BusyVoices, ALouderQuietestVoiceOrAKeylessSoundIsNotPlayed) {
    // At 100 all three voices are louder than the 78 of the new sound, so none gives way and key 9
    // gets a record without a voice.
    for (int32_t key = 1; key <= 3; ++key) manager.setSampleVolume(key, 100);
    manager.playSample(9, String("sound/b.wav"), false, 0);
    ASSERT_NE(record(9), nullptr) << "the record stays, not playing";
    EXPECT_FALSE(manager.isPlaying(9));
    for (int32_t key = 1; key <= 3; ++key) EXPECT_TRUE(manager.isPlaying(key));
    // All three are now quiet enough to be replaced by a keyed sound, so the keyless request that
    // follows is turned down for having no key and not for its volume.
    for (int32_t key = 1; key <= 3; ++key) manager.setSampleVolume(key, 1);
    manager.playSample(0, String("sound/b.wav"), false, 0);
    for (int32_t key = 1; key <= 3; ++key) EXPECT_TRUE(manager.isPlaying(key));
    EXPECT_EQ(manager.voices2D[3]->status(), SMP_DONE);
    // Another type passes the busy voices by and takes the first idle one.
    manager.playSample(11, String("sound/b.wav"), false, 1);
    EXPECT_EQ(record(11)->voiceIndex, 3);
}

// Stopping and removing differ. stopSample frees the voice but keeps the record with its settings,
// so restartSample can bring the sound back; removeSample also drops the record.
TEST_F(KeyedSounds, StopRemoveAndChangeByKey) {
    manager.playSample(1, String("sound/a.wav"), true, 0);
    manager.playSample(2, String("sound/a.wav"), true, 0);
    manager.playSample(3, String("sound/a.wav"), true, 0);
    // Kept aside so that the test can still look at the voice itself after the record has been
    // stopped.
    SampleVoice* voice = record(2)->voice;
    manager.setSampleVolume(2, 40);
    EXPECT_EQ(record(2)->volume, 40);
    EXPECT_EQ(AIL_sample_volume(voice->sample2D), 40);
    manager.setSamplePan(2, 10);
    EXPECT_EQ(record(2)->pan, 10.0f);
    EXPECT_EQ(AIL_sample_pan(voice->sample2D), 10);
    manager.stopSample(2);
    EXPECT_FALSE(manager.isPlaying(2));
    EXPECT_EQ(voice->status(), SMP_DONE);
    EXPECT_EQ(voice->sound, nullptr);
    EXPECT_EQ(keys(), std::vector<int32_t>({1, 2, 3}));
    // The record takes the 90 while the voice keeps 40. A freed voice may soon play something
    // else, so a stopped record must not change it.
    manager.setSampleVolume(2, 90);
    EXPECT_EQ(record(2)->volume, 90);
    EXPECT_EQ(AIL_sample_volume(voice->sample2D), 40) << "a stopped record reaches no voice";
    manager.restartSample(2);
    EXPECT_TRUE(manager.isPlaying(2));
    manager.removeSample(2);
    EXPECT_EQ(keys(), std::vector<int32_t>({1, 3}));
    // An unknown key is simply ignored; the records of keys 1 and 3 are not disturbed.
    manager.removeSample(77);
    manager.stopAllSamples();
    EXPECT_TRUE(manager.records.empty());
    for (SampleVoice* v : manager.voices2D) EXPECT_EQ(v->status(), SMP_DONE);
}

// Changes to a playing record go both into the record and on to the library's 3D sample. After a
// stop only the record takes them.
TEST_F(KeyedSounds, PositionsAndDistancesReachAPlayingThreeDVoice) {
    manager.playSample3D(1, String("sound/a.wav"), Vec3(1, 2, 3), Vec3(), 2, 30, true, 2);
    const SampleRecord* r = record(1);
    ASSERT_TRUE(r->playing);
    ASSERT_NE(r->voice->sample3D, nullptr);
    EXPECT_FALSE(r->on2DVoice);
    float x, y, z;
    AIL_3D_position(r->voice->sample3D, &x, &y, &z);
    EXPECT_EQ(Vec3(x, y, z), Vec3(1, 2, 3));
    manager.setSamplePosition(1, Vec3(4, 5, 6), Vec3(1, 1, 1));
    AIL_3D_position(r->voice->sample3D, &x, &y, &z);
    EXPECT_EQ(Vec3(x, y, z), Vec3(4, 5, 6));
    EXPECT_EQ(r->velocity, Vec3(1, 1, 1));
    // Mind the order of the arguments: this call takes the maximum before the minimum, while
    // playSample3D takes the minimum first. So 40 and 4 mean full volume up to 4 units and a range
    // of 40.
    manager.setSampleDistances(1, 40, 4);
    float maxD, minD;
    AIL_3D_sample_distances(r->voice->sample3D, &maxD, &minD);
    // The distances given directly reach the library as they are, even though a type 2 sound
    // starts with a fixed pair of its own.
    EXPECT_EQ(std::make_pair(minD, maxD), std::make_pair(4.0f, 40.0f));
    // Stopped, the record keeps what it is given and its old voice is left alone.
    SampleVoice* voice = r->voice;
    manager.stopSample(1);
    manager.setSampleDistances(1, 60, 6);
    EXPECT_EQ(record(1)->maxDistance, 60.0f);
    AIL_3D_sample_distances(voice->sample3D, &maxD, &minD);
    EXPECT_EQ(maxD, 40.0f);
    // A stereo sound always plays on a 2D voice.
    manager.playSample3D(2, String("sound/stereo.wav"), Vec3(1, 0, 0), Vec3(), 2, 30, false, 2);
    EXPECT_TRUE(record(2)->stereo);
    EXPECT_TRUE(record(2)->on2DVoice);
    EXPECT_NE(record(2)->voice->sample2D, nullptr);
}

// For most types the library gets a fixed pair whatever the record says, for example 10 to 70 for
// type 2. Type 5 alone passes on the record's own distances, and with a maximum of 0 it passes 0
// for both, so 3 to 0 becomes 0 to 0. Types 0 and 9 also give 0 and 0.
TEST_F(KeyedSounds, DistancePairsByTypeAsGivenToTheLibrary) {
    struct Case {
        int32_t type;
        float minD, maxD;  // of the record
        float expectMin, expectMax;
    } cases[] = {{0, 3, 30, 0, 0},   {1, 3, 30, 7, 20},  {2, 3, 30, 10, 70}, {3, 3, 30, 7, 50},
                 {4, 3, 30, 7, 50},  {5, 0, 0, 0, 0},    {5, 3, 30, 3, 30},  {5, 3, 0, 0, 0},
                 {6, 3, 30, 7, 20},  {7, 3, 30, 12, 40}, {8, 3, 30, 5, 20},  {9, 3, 30, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", record " << c.minD << " to " << c.maxD);
        manager.playSample3D(1, String("sound/a.wav"), Vec3(), Vec3(), c.minD, c.maxD, false, c.type);
        const SampleRecord* r = record(1);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->voice, nullptr);
        // Starts from -1 because 0 is an expected answer in several cases; a call that left the
        // variables alone would otherwise pass.
        float maxD = -1, minD = -1;
        AIL_3D_sample_distances(r->voice->sample3D, &maxD, &minD);
        EXPECT_EQ(minD, c.expectMin);
        EXPECT_EQ(maxD, c.expectMax);
        EXPECT_EQ(r->voice->volume, c.type == 1 ? manager.speechVolume : manager.sfxVolume);
        // Removing the record makes each case start a new sound instead of replacing the one
        // before under the same key.
        manager.removeSample(1);
    }
}

// Covers one 2D sound and two 3D ones of 100 frames each. None loops, so records 1 and 3 go when
// their samples end, while the type 5 record stays with its voice pointer and index cleared.
TEST_F(KeyedSounds, ANaturalEndClearsTheRecordOrRemovesIt) {
    writeSound("sound/short.wav", 100);
    manager.playSample(1, String("sound/short.wav"), false, 0);
    manager.playSample3D(2, String("sound/short.wav"), Vec3(), Vec3(), 0, 0, false, 5);
    manager.playSample3D(3, String("sound/short.wav"), Vec3(), Vec3(), 0, 0, false, 2);
    // Leaves one frame of each sound to play, so this pump must not end anything.
    mix(99);
    manager.processEvents();
    EXPECT_TRUE(manager.isPlaying(1));
    mix(1);
    EXPECT_TRUE(manager.isPlaying(1)) << "until the callbacks are pumped";
    manager.processEvents();
    EXPECT_EQ(keys(), std::vector<int32_t>({2})) << "a type-5 record outlives its sample";
    EXPECT_FALSE(record(2)->playing);
    EXPECT_EQ(record(2)->voice, nullptr);
    EXPECT_EQ(record(2)->voiceIndex, -1);
    for (SampleVoice* v : manager.voices3D) EXPECT_EQ(v->type, -1);
}

TEST_F(KeyedSounds, AZeroMasterVolumeStopsEverythingAndPausesTheMusic) {
    write("sound/music/track.mp3", sound_fixtures::mp3(sound_fixtures::tone(22050, 1, 44100, 440, 8000), 1, 44100));
    manager.playRandomMusic();
    ASSERT_NE(manager.stream, nullptr);
    manager.playSample(1, String("sound/a.wav"), true, 0);
    manager.playSample3D(2, String("sound/a.wav"), Vec3(), Vec3(), 1, 10, true, 2);
    manager.playSample(0, String("sound/b.wav"), false, 0);
    // Dropping to 0 stops the keyed, positioned and keyless sounds alike and clears the records,
    // so they do not return when the volume is raised. The music is only paused, because it has to
    // go on later.
    manager.setMasterVolume(0);
    EXPECT_EQ(manager.getMasterVolume(), 0);
    EXPECT_EQ(AIL_digital_master_volume(manager.getDriver()), 0);
    EXPECT_TRUE(manager.records.empty());
    for (SampleVoice* v : manager.voices2D) EXPECT_EQ(v->status(), SMP_DONE);
    for (SampleVoice* v : manager.voices3D) EXPECT_EQ(v->status(), SMP_DONE);
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_STOPPED);
    EXPECT_EQ(AIL_stream_loop_count(manager.stream), 1);
    // The manager keeps the 300 for the options, while the library gets it cut to its own top of
    // 127. Coming up from 0 is also what resumes the paused stream.
    manager.setMasterVolume(300);
    EXPECT_EQ(manager.getMasterVolume(), 300) << "stored as given";
    EXPECT_EQ(AIL_digital_master_volume(manager.getDriver()), 127);
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_PLAYING);
    EXPECT_EQ(AIL_stream_loop_count(manager.stream), 0) << "a resumed track loops";
}

TEST_F(KeyedSounds, AZeroMusicVolumePausesAndRaisingItResumes) {
    write("sound/music/track.mp3", sound_fixtures::mp3(sound_fixtures::tone(22050, 1, 44100, 440, 8000), 1, 44100));
    manager.setMusicVolume(50);
    manager.playRandomMusic();
    ASSERT_NE(manager.stream, nullptr);
    EXPECT_EQ(AIL_stream_volume(manager.stream), 50);
    // At 0 the stream is paused rather than closed, so the same track can go on when the volume
    // rises.
    manager.setMusicVolume(0);
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_STOPPED);
    manager.setMusicVolume(60);
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_PLAYING);
    EXPECT_EQ(AIL_stream_volume(manager.stream), 60);
    EXPECT_EQ(AIL_stream_loop_count(manager.stream), 0);
    // Playing already when raised from 0: it is not resumed, so it still
    // plays once.
    manager.playRandomMusic();
    manager.setMusicVolume(0);
    // Resumes the stream behind the manager's back. The next volume change then finds it already
    // playing, skips the resume and leaves the loop count at 1, where a resume would have set it
    // to 0.
    AIL_pause_stream(manager.stream, 0);
    manager.setMusicVolume(200);
    EXPECT_EQ(manager.getMusicVolume(), 200);
    EXPECT_EQ(AIL_stream_volume(manager.stream), 127);
    EXPECT_EQ(AIL_stream_loop_count(manager.stream), 1);
    // A new track with the music volume at 0 is paused at once.
    manager.setMusicVolume(0);
    manager.playRandomMusic();
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_STOPPED);
}

using Providers = SoundManagerFixture;

TEST_F(Providers, AreFoundByNameWithoutRegardToCase) {
    start();
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {{"No 3D Sound", 0}, {"no 3d sound", 0}, {"NO 3D SOUND", 0},
                 {"MILES FAST 2D Positional Audio", 1}, {"unknown", -1}, {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(manager.findProvider(String(c.name)), c.index) << c.name;
    // Index 0 stands for no 3D sound, -1 and 2 name no provider here and 32 lies past the last one
    // that can be listed. For all of them the answer is false and the provider that was open is
    // closed.
    for (int32_t index : {0, -1, 2, 32}) {
        SCOPED_TRACE(index);
        // Opened afresh each round, since otherwise only the first index would show that a failed
        // request also closes what was open.
        ASSERT_TRUE(manager.openProvider(1));
        EXPECT_FALSE(manager.openProvider(index));
        EXPECT_EQ(manager.provider, nullptr);
        EXPECT_EQ(manager.openProviderIndex, 0);
        EXPECT_TRUE(manager.voices3D.empty());
        EXPECT_EQ(manager.currentProvider(), 0);
    }
}

// Shows the two kinds of number side by side. findProvider and openProvider use the table index,
// where Gamma is 3 because Broken keeps place 2; currentProvider answers the position in the shown
// list, where Gamma is 2.
TEST_F(Providers, OnesThatFailToOpenAreLeftOutButKeepTheirPlace) {
    SoundProviderConfig a, broken, c;
    a.name = "Alpha";
    broken.name = "Broken";
    broken.opens = false;
    broken.error = "Broken cannot open";
    c.name = "Gamma";
    c.samples = 2;
    setSoundProviders({a, broken, c});
    start();
    EXPECT_EQ(manager.listProviders(), std::vector<String>({String("No 3D Sound"), String("Alpha"), String("Gamma")}));
    EXPECT_EQ(manager.providerIndices, std::vector<int32_t>({0, 1, 3}));
    EXPECT_EQ(manager.findProvider(String("gamma")), 3);
    ASSERT_TRUE(manager.openProvider(3));
    EXPECT_EQ(manager.currentProvider(), 2);
    EXPECT_EQ(manager.voices3D.size(), 2u) << "as many as the provider gives";
    // Drops what start-up reported, so the message looked for below can only come from this
    // attempt to open.
    warnings.clear();
    EXPECT_FALSE(manager.openProvider(2));
    EXPECT_TRUE(warnings.saw("Broken cannot open"));
    EXPECT_EQ(manager.provider, nullptr);
    EXPECT_EQ(manager.currentProvider(), 0);
}

TEST_F(Providers, AtMostThirtyOneAreListed) {
    std::vector<SoundProviderConfig> many(40);
    // Names count from 1 because index 0 is taken by "No 3D Sound", so the number in a name is
    // also its index.
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "Provider " + std::to_string(i + 1);
    setSoundProviders(many);
    start();
    // The 32 are the "No 3D Sound" entry and 31 providers. Index 31 is the last that can be
    // opened, and the remaining nine providers cannot be found by name either.
    ASSERT_EQ(manager.listProviders().size(), 32u);
    EXPECT_EQ(manager.listProviders().back(), String("Provider 31"));
    EXPECT_EQ(manager.providerIndices.back(), 31);
    EXPECT_NE(manager.providerTable[31], nullptr) << "the enumeration ran once more";
    EXPECT_EQ(manager.findProvider(String("Provider 32")), -1);
    EXPECT_TRUE(manager.openProvider(31));
    EXPECT_FALSE(manager.openProvider(32));
}

TEST_F(Providers, ClosingStopsEveryPlayingRecord) {
    writeSound("sound/a.wav", 1000);
    start();
    manager.playSample(1, String("sound/a.wav"), true, 0);
    manager.playSample3D(2, String("sound/a.wav"), Vec3(), Vec3(), 1, 10, true, 2);
    // The sound on a 2D voice is stopped as well, not just the one that used the provider. Both
    // records stay, so they can be started again.
    manager.closeProvider();
    EXPECT_FALSE(manager.isPlaying(1));
    EXPECT_FALSE(manager.isPlaying(2));
    EXPECT_EQ(keys(), std::vector<int32_t>({1, 2}));
    EXPECT_TRUE(manager.voices3D.empty());
    // Only the handles of the fifteen 2D voices are left, which shows that the 3D samples were
    // given back.
    EXPECT_EQ(liveSoundHandles(), 15);
}

class Listener : public KeyedSounds {
protected:
    // Both helpers follow the record to its voice without a check, so they may be called only for
    // a key that is playing on a 2D voice.
    int32_t volumeOf(int32_t key) { return AIL_sample_volume(record(key)->voice->sample2D); }
    int32_t panOf(int32_t key) { return AIL_sample_pan(record(key)->voice->sample2D); }
};

// Without a provider the manager does the distance sum itself. Inside the minimum the type volume
// is kept; beyond it the volume falls by minimum over distance, so 20 units with a minimum of 5
// gives 100 * 5 / 20 = 25. A minimum of 0 gives silence, even at the listener.
TEST_F(Listener, WithoutAProviderItSetsVolumeAndPanOfTheTwoDFallback) {
    // Closes the default provider, which forces mono positioned sounds on to 2D voices.
    manager.openProvider(0);
    manager.setSfxVolume(100);
    struct Case {
        const char* name;
        Vec3 position;
        float minDistance;
        int32_t volume, pan;
    } cases[] = {
        {"20 units away, minimum 5", Vec3(0, 0, 20), 5, 25, 45},
        {"1 unit along +x", Vec3(1, 0, 0), 5, 100, 82},
        {"1 unit along -x", Vec3(-1, 0, 0), 5, 100, 45},
        {"minimum distance 0", Vec3(0, 0, 20), 0, 0, 45},
        {"at the listener", Vec3(0, 0, 0), 5, 100, 64},
        {"at the listener, minimum 0", Vec3(0, 0, 0), 0, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.playSample3D(1, String("sound/a.wav"), c.position, Vec3(), c.minDistance, 100, true, 0);
        ASSERT_TRUE(record(1)->on2DVoice);
        EXPECT_EQ(record(1)->pan, 64.0f) << "until the next listener update";
        manager.setListenerPosition(0, 0, 0);
        EXPECT_EQ(volumeOf(1), c.volume);
        // The worked-out volume is also stored in the record, replacing the one it started with.
        EXPECT_EQ(record(1)->volume, c.volume);
        EXPECT_EQ(panOf(1), c.pan);
        manager.removeSample(1);
    }
    // Moved with the listener: distance and pan are relative to it.
    manager.playSample3D(1, String("sound/a.wav"), Vec3(11, 5, 5), Vec3(), 5, 100, true, 0);
    // The sound is at x 11 and the listener at 10, so it is 1 unit along +x and gets the same pan
    // of 82 as in the table.
    manager.setListenerPosition(10, 5, 5);
    EXPECT_EQ(panOf(1), 82);
    EXPECT_EQ(manager.listener, Vec3(10, 5, 5));
}

TEST_F(Listener, ALoopingSoundBeyondItsMaximumStopsAndComesBackInRange) {
    // The round with a provider has to come first, since nothing opens the provider again once the
    // second round has closed it.
    for (bool withProvider : {true, false}) {
        SCOPED_TRACE(withProvider ? "3D voice" : "2D fallback");
        if (!withProvider) manager.openProvider(0);
        manager.playSample3D(1, String("sound/a.wav"), Vec3(0, 0, 5), Vec3(), 1, 10, true, 2);
        ASSERT_TRUE(manager.isPlaying(1));
        // 50 units is past the record's maximum of 10 but within the 70 that type 2 gives the
        // library, so the stop shows that the record's own distance decides.
        manager.setSamplePosition(1, Vec3(0, 0, 50), Vec3());
        manager.setListenerPosition(0, 0, 0);
        EXPECT_FALSE(manager.isPlaying(1));
        // The record has to outlive the stop: its position and range are what the later updates
        // use to bring the sound back.
        ASSERT_NE(record(1), nullptr);
        manager.setListenerPosition(0, 0, 0);
        EXPECT_FALSE(manager.isPlaying(1)) << "still out of range";
        manager.setSamplePosition(1, Vec3(0, 0, 5), Vec3());
        manager.setListenerPosition(0, 0, 0);
        EXPECT_TRUE(manager.isPlaying(1));
        EXPECT_EQ(record(1)->on2DVoice != 0, !withProvider);
        manager.removeSample(1);
    }
}

TEST_F(Listener, OnlyTheThreeNearestPlayingTypeFiveRecordsStay) {
    // Three on 3D voices (the most one type takes), two stereo ones on 2D
    // voices: five play at once.
    for (int32_t key = 1; key <= 5; ++key)
        manager.playSample3D(key, String(key <= 2 ? "sound/stereo.wav" : "sound/a.wav"), Vec3(float(6 - key), 0, 0),
                             Vec3(), 1, 50, true, 5);
    for (int32_t key = 1; key <= 5; ++key) ASSERT_TRUE(manager.isPlaying(key)) << key;
    // Keys 1 to 5 lie 5, 4, 3, 2 and 1 units away. The update sorts the records by distance,
    // leaves the first three playing and stops keys 2 and 1. The maximum is 50, so range plays no
    // part.
    manager.setListenerPosition(0, 0, 0);
    EXPECT_EQ(keys(), std::vector<int32_t>({5, 4, 3, 2, 1})) << "nearest first";
    for (int32_t key : {5, 4, 3}) EXPECT_TRUE(manager.isPlaying(key)) << key;
    for (int32_t key : {2, 1}) EXPECT_FALSE(manager.isPlaying(key)) << key;
    // Moved away: the stopped ones are restarted without being counted,
    // and the next update keeps the nearest three.
    manager.setListenerPosition(10, 0, 0);
    // Seen from x 10, key 1 is 5 units away and key 5 is 9, so the order turns round. Keys 3, 4
    // and 5 were playing and make up the three; keys 1 and 2 come back on top of them, so all five
    // play until the next update.
    EXPECT_EQ(keys(), std::vector<int32_t>({1, 2, 3, 4, 5}));
    for (int32_t key = 1; key <= 5; ++key) EXPECT_TRUE(manager.isPlaying(key)) << key;
    manager.setListenerPosition(10, 0, 0);
    for (int32_t key : {1, 2, 3}) EXPECT_TRUE(manager.isPlaying(key)) << key;
    for (int32_t key : {4, 5}) EXPECT_FALSE(manager.isPlaying(key)) << key;
}

// The 3D voices are searched like the 2D ones, up to three busy voices of a type, but the one
// given up is the farthest instead of the quietest. Here that is key 2 on voice 1, at 9 units
// against 2 for the new sound.
TEST_F(KeyedSounds, AFourthPositionedSoundOfATypeTakesTheFarthestVoice) {
    manager.setListenerPosition(0, 0, 0);
    const float distances[] = {1, 9, 5};
    for (int32_t key = 1; key <= 3; ++key)
        manager.playSample3D(key, String("sound/a.wav"), Vec3(0, 0, distances[key - 1]), Vec3(), 1, 50, false, 2);
    manager.playSample3D(0, String("sound/b.wav"), Vec3(0, 0, 1), Vec3(), 1, 50, false, 2);
    EXPECT_EQ(manager.voices3D[3]->status(), SMP_DONE) << "a keyless sound takes no busy voice, nor an idle one after them";
    manager.playSample3D(4, String("sound/b.wav"), Vec3(0, 0, 2), Vec3(), 1, 50, false, 2);
    EXPECT_EQ(record(4)->voiceIndex, 1);
    EXPECT_EQ(record(2), nullptr) << "the farthest sound ended for its record";
    EXPECT_EQ(manager.voices3D[3]->status(), SMP_DONE);
    // Type 3 does not count the three busy type 2 voices, so it passes them and gets the first
    // idle one.
    manager.playSample3D(5, String("sound/b.wav"), Vec3(0, 0, 2), Vec3(), 1, 50, false, 3);
    EXPECT_EQ(record(5)->voiceIndex, 3) << "another type";
}

class Music : public KeyedSounds {
protected:
    // Tracks of the same short tone; their names decide the pick.
    void tracks(const std::string& folderName, const std::vector<std::string>& names) {
        // The data is wave data even under an .mp3 name, so the tests need no encoder to get a
        // track that ends after exactly 200 frames.
        const auto image = sound_fixtures::wave16(std::vector<int16_t>(200, 1000), 1, 44100);
        for (const std::string& n : names) write(folderName + "/" + n, image);
    }
    std::string playing() {
        std::string name = streamFileName(manager.stream);
        // If the name has no slash, rfind gives npos, adding 1 wraps it to 0 and the whole name is
        // returned.
        return name.substr(name.rfind('/') + 1);
    }
};

// The pick depends on both the time and the number of files: time 0 takes the fifth of five but
// the sixth of seven.
TEST_F(Music, TheCalendarPicksTheTrack) {
    tracks("five", {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
    tracks("seven", {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3", "g.mp3"});
    struct Case {
        const char* folder;
        int64_t time;
        const char* track;
    } cases[] = {{"five", 0, "e.mp3"}, {"seven", 0, "f.mp3"}, {"five", 1, "c.mp3"}, {"seven", 3, "a.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder << " at " << c.time);
        manager.setMusicFolder(String(c.folder));
        sound_test::calendarNow = c.time;
        manager.playRandomMusic();
        ASSERT_NE(manager.stream, nullptr);
        EXPECT_EQ(playing(), c.track);
        // A picked track plays once, because its end is what starts the next one.
        EXPECT_EQ(AIL_stream_loop_count(manager.stream), 1);
        EXPECT_EQ(streamFileName(manager.stream).rfind(folder.path(), 0), 0u) << "an absolute native name";
    }
}

TEST_F(Music, APickThatIsNotAnMp3GivesWayToTheFirstMp3) {
    // Five names again, so the calendar, which the fixture sets to 0, lands on the fifth as in the
    // test above.
    tracks("mixed", {"a.ogg", "b.MP3", "c.mp3", "d.txt", "e.wav"});
    tracks("none", {"a.wav", "b.ogg", "c.txt"});
    manager.setMusicFolder(String("mixed"));
    manager.playRandomMusic();  // time 0 picks "e.wav"
    EXPECT_EQ(playing(), "c.mp3") << "the extension compares with case";
    manager.setMusicFolder(String("none"));
    manager.playRandomMusic();
    EXPECT_EQ(playing(), "c.txt") << "with no mp3 the last name is kept";
}

TEST_F(Music, TheFolderIsKeptUnlessTheNewOneCanBeListed) {
    tracks("music", {"a.mp3"});
    tracks("later", {"b.mp3"});
    manager.setMusicFolder(String("music"));
    // This folder cannot be listed, so the call leaves the old choice in place and music can still
    // be found.
    manager.setMusicFolder(String("not there"));
    EXPECT_EQ(manager.getMusicFolder(), String("music"));
    manager.playRandomMusic();
    EXPECT_EQ(playing(), "a.mp3");
    manager.setMusicFolder(String("later"));
    EXPECT_EQ(manager.getMusicFolder(), String("later"));
    EXPECT_EQ(playing(), "a.mp3") << "the current track plays on";
    // Emptied after it was chosen: no music, and the old track is closed.
    std::filesystem::remove(folder / "later/b.mp3");
    // The folder is read again at each pick, which is how the removed file is noticed.
    manager.playRandomMusic();
    EXPECT_EQ(manager.stream, nullptr);
}

TEST_F(Music, ATrackThatEndsStartsTheNextAtTheNextFrame) {
    tracks("music", {"a.mp3", "b.mp3"});
    manager.setMusicFolder(String("music"));
    sound_test::calendarNow = 0;
    manager.playRandomMusic();
    EXPECT_EQ(playing(), "b.mp3");
    // Changed while b is still playing, so that the pick made at its end falls on a and the change
    // of track can be seen.
    sound_test::calendarNow = 2;
    // The track has 200 frames, so one is left and the pump after this must not change anything.
    mix(199);
    manager.processEvents();
    EXPECT_EQ(playing(), "b.mp3");
    mix(1);
    // The track has ended in the library, but its callback waits for processEvents, so the manager
    // has not been told yet.
    EXPECT_EQ(manager.musicDone, 0);
    manager.processEvents();
    // Back at 0 within the same call that started the next track; a flag left set would start yet
    // another at the following frame.
    EXPECT_EQ(manager.musicDone, 0);
    EXPECT_EQ(playing(), "a.mp3");
    EXPECT_EQ(AIL_stream_status(manager.stream), SMP_PLAYING);
    // A file played by name loops and calls nothing back.
    tracks("other", {"loop.wav"});
    manager.playMusicFile(String((folder / "other/loop.wav").c_str()));
    EXPECT_EQ(AIL_stream_loop_count(manager.stream), 0);
    // Five times the length of the track, so one that played only once would have ended and given
    // way to another.
    mix(1000);
    manager.processEvents();
    EXPECT_EQ(playing(), "loop.wav");
}

using LoadSoundData = SoundManagerFixture;

TEST_F(LoadSoundData, DecodesEachKindToAPcmImage) {
    const auto tone = sound_fixtures::tone(3000, 2, 22050, 700, 9000);
    const auto pcm = sound_fixtures::wave16(sound_fixtures::noise(300, 1, 5), 1, 44100);
    auto badAdpcm = sound_fixtures::imaAdpcm(tone, 2, 22050);
    // The IMA step table has 89 entries, so 88 is the last index that can be used.
    badAdpcm[62] = 99;  // a step index past the table
    write("pcm.wav", pcm);
    write("adpcm.wav", sound_fixtures::imaAdpcm(tone, 2, 22050));
    write("tone.mp3", sound_fixtures::mp3(tone, 2, 22050));
    // The name says wave but the bytes do not, so a load that trusted the suffix would be caught.
    write("text.wav", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
    write("bad.wav", badAdpcm);
    struct Case {
        const char* name;
        bool loads;
        uint16_t channels;
        uint32_t rate;
        uint32_t minFrames;
    } cases[] = {{"pcm.wav", true, 1, 44100, 300},  {"adpcm.wav", true, 2, 22050, 3000},
                 {"tone.mp3", true, 2, 22050, 3000}, {"text.wav", false, 0, 0, 0},
                 {"bad.wav", false, 0, 0, 0},        {"missing.wav", false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = 0;
        // The caller owns the returned block and has to free it with AIL_mem_free_lock. A null
        // means that the file is missing or could not be decoded.
        void* data = manager.loadSoundData(String(c.name), &size);
        EXPECT_EQ(data != nullptr, c.loads);
        if (data) {
            WaveInfo info;
            ASSERT_TRUE(parseWave(data, size, &info));
            EXPECT_EQ(info.format, WAVE_FORMAT_PCM);
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_EQ(info.rate, c.rate);
            // A lower bound and not an exact count, because block and MP3 coding can add padding
            // frames at the ends of a sound.
            EXPECT_GE(info.frames, c.minFrames);
        }
        if (data && std::string(c.name) == "pcm.wav") {
            EXPECT_EQ(std::string(static_cast<char*>(data), size), sound_fixtures::asString(pcm)) << "as it is";
        }
        // Also reached with null for the three files that do not load. The zero checked next then
        // shows that a failed decode frees its own buffers.
        AIL_mem_free_lock(data);
        EXPECT_EQ(lockedSoundMemory(), 0u) << "nothing left allocated";
    }
}

}  // namespace

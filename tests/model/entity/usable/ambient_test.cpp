// Ambient sounds handed to the sound manager on the device-less mixer: the
// record a load leaves, the listener starting and stopping it, destroying.
#include <gtest/gtest.h>

#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/usable/ambient.h"
#include "morvane/sound/sound_manager.h"
#include "support/deviceless_sound.h"
#include "tools/sound/sound_fixtures.h"

namespace {

// Checks how an Ambient hands its sound to the global soundManager and takes it back. The helper
// ambient() sets up an entity and calls postLoad, which registers a record keyed by the index of
// the entity's handle; record() looks that key up. From then on the listener's position decides
// whether the sound plays, until destroy removes the record.
class AmbientTest : public usable_test::WorldTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a mixer.
        ASSERT_TRUE(sound.started);
        kit.data.write("sounds/wind.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                              std::vector<int16_t>(22050, 2000), 1, 22050)));
    }
    // The result points into the manager's own list, so look it up again after anything that may
    // change the list. Null means the key is not registered.
    static const SampleRecord* record(int32_t key) {
        for (const SampleRecord& r : soundManager.records)
            if (r.key == key) return &r;
        return nullptr;
    }
    // The file, radii and position are set first because postLoad passes them on to the manager.
    Ambient* ambient(const char* file) {
        auto* a = usable_test::made<Ambient>("Ambient");
        a->soundFile = file;
        a->minRadius = 2.0f;
        a->maxRadius = 10.0f;
        a->position = Vec3(5.0f, 1.0f, 5.0f);
        a->postLoad();
        return a;
    }
    DevicelessSound sound;
};

TEST_F(AmbientTest, LoadRegistersTheSoundStopped) {
    Ambient* a = ambient("sounds/wind.wav");
    EXPECT_STREQ(usable_test::made<Ambient>("Ambient")->name.c_str(), "Unnamed Ambient");
    const int32_t key = a->selfHandle.index;
    const SampleRecord* r = record(key);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->position.x, 5.0f);
    EXPECT_EQ(r->position.z, 5.0f);
    EXPECT_EQ(r->velocity.x, 0.0f);
    EXPECT_EQ(r->minDistance, 2.0f);
    EXPECT_EQ(r->maxDistance, 10.0f);
    EXPECT_EQ(r->loop, 1);
    EXPECT_EQ(r->type, Ambient::soundType);
    EXPECT_FALSE(soundManager.isPlaying(key));

    // The listener within the far radius starts it, beyond it stops it.
    soundManager.setListenerPosition(8.0f, 1.0f, 5.0f);
    // Only x differs from the sound's place: 8 - 5 = 3, within maxRadius 10.
    EXPECT_TRUE(soundManager.isPlaying(key));
    // 40 - 5 = 35, well beyond 10.
    soundManager.setListenerPosition(40.0f, 1.0f, 5.0f);
    EXPECT_FALSE(soundManager.isPlaying(key));

    a->destroy();
    EXPECT_EQ(record(key), nullptr);
}

TEST_F(AmbientTest, ANameOutsideTheDataPlaysNothing) {
    // The first name climbs out of the data directory and the second is absolute. A refused name
    // leaves no record, but the entity itself stays.
    for (const char* bad : {"../x.wav", "/etc/x.wav", ""}) {
        SCOPED_TRACE(bad);
        Ambient* a = ambient(bad);
        EXPECT_EQ(record(a->selfHandle.index), nullptr);
    }
}

TEST_F(AmbientTest, RecordCarriesTheFileAndRadii) {
    auto* a = usable_test::made<Ambient>("Ambient");
    a->soundFile = "sounds/wind.wav";
    a->minRadius = 1.5f;
    a->maxRadius = 12.0f;
    auto* copy = usable_test::made<Ambient>("Ambient");
    ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*a)));
    EXPECT_STREQ(copy->soundFile.c_str(), "sounds/wind.wav");
    EXPECT_EQ(copy->minRadius, 1.5f);
    EXPECT_EQ(copy->maxRadius, 12.0f);
}

}  // namespace

#pragma once
// The kit of the door, switch and alarm tests: real actors on a floor with
// a Controller-led group (the AI kit), a door sprite written at test time
// with every state's sequences (the opening and closing ones send the
// sequence sound code), the sound manager on the device-less mixer, and
// helpers to run a door's sequence to its end and to find a roll.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tests/model/entity/usable/door_sprite.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "tests/model/entity/ai/brain_test_kit.h"
#include "model/entity/usable/door.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_cache.h"
#include "support/deviceless_sound.h"
#include "tools/sound/sound_fixtures.h"

namespace usable_object {

// Writes down the sound files the sound cache opens while it is mounted
// (it opens none itself: every name reaches the other devices).
class SoundOpenings : public FileDevice {
public:
    File* open(const String& name, uint32_t) override {
        if (std::string(name.c_str()).rfind("sound/", 0) == 0) opened.insert(name.c_str());
        return nullptr;
    }
    std::set<std::string> opened;
};

class UsableObjectTest : public brain_test::AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        ASSERT_TRUE(sound.started);
        data.write("door.spr", doorSprite(4, 8, 1));
        user = member(human, 0.0f, 0.0f);
        fileManager.addDevice(openings);
    }
    void TearDown() override {
        fileManager.removeDevice(openings);
        openings->release();
        AIWorldTest::TearDown();
    }

    // A door showing the test sprite at (x, z), its tag entered.
    template <class T = Door>
    T* door(float x, float z, const char* tag = "", const char* className = "Door") {
        auto* d = usable_test::made<T>(className);
        d->position = Vec3(x, 1.0f, z);
        d->tagName = tag;
        EXPECT_TRUE(d->setSprite(String("door.spr")));
        d->updateMapBounds();
        d->postLoad();
        return d;
    }
    // An item carrying the tag, equipped in the actor's slot.
    EntityHandle keyIn(Actor& a, const char* tag, int32_t slot) {
        Collectable* key = usable_test::stack("key", 1);
        key->tagName = tag;
        EntityHandle displaced;
        EXPECT_EQ(a.equip(key->selfHandle, displaced, slot).flags, 0u);
        return key->selfHandle;
    }
    // Steps the door's sequence until its state changes.
    static void finish(Door& d) {
        const String before = d.stateName;
        for (int i = 0; i < 10 && d.stateName == before; ++i) d.stepSequence();
    }
    static bool passableBit(const Entity& e) { return (e.tileFlags & 0x1) != 0; }

    // The sound files asked for since the last call (the cache is emptied,
    // so that every sound asked for is opened again).
    std::set<std::string> soundsAsked() {
        std::set<std::string> out;
        out.swap(openings->opened);
        DevicelessSound::unloadCachedSounds();
        return out;
    }
    void writeSound(const std::string& file) {
        data.write(file, sound_fixtures::asString(sound_fixtures::wave16(std::vector<int16_t>(2205, 1000), 1, 22050)));
    }
    static const SampleRecord* recordOf(int32_t key) {
        for (const SampleRecord& r : soundManager.records)
            if (r.key == key) return &r;
        return nullptr;
    }

    // Leaves the World's generator where the user's next roll at the
    // chance passes the test.
    void seedRoll(Entity& actor, int32_t chance, const std::function<bool(const RollResult&)>& want) {
        ASSERT_TRUE(usable_test::seedRoll(world, actor, chance, want)) << "no seed gives the roll";
    }

    DevicelessSound sound;
    Actor* user = nullptr;

    SoundOpenings* openings = new SoundOpenings;
};

}  // namespace usable_object

// The actor's sounds on the device-less mixer: which file each event plays
// in each state, under which key and sound type, the footstep volumes, and
// the two warnings of an attack. The sound files are written at test time,
// so what the manager records is what the actor asked for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actor_damage_kit.h"
#include "morvane/sound/sound_manager.h"
#include "support/deviceless_sound.h"
#include "support/warning_capture.h"
#include "tools/sound/sound_fixtures.h"

namespace {

using actor_damage::DamageTest;

// Puts each actor into a state by hand, calls playSoundEvent with an event number and checks what
// the sound manager then holds. SetUp writes one wave under each file name the tests expect to
// hear, so the file name tells the sounds apart. The helpers arm the actor, set its race or make
// it attack. Results are read back through record, by the actor's handle index, or through
// voiceTypeOf, by file, for sounds played under key 0.
class SoundTest : public DamageTest {
protected:
    // The base SetUp runs first because the files go into the data folder. The started check uses
    // ASSERT, so without a running mixer no files are written.
    void SetUp() override {
        DamageTest::SetUp();
        ASSERT_TRUE(sound.started);
        const std::string wave = sound_fixtures::asString(sound_fixtures::wave16(std::vector<int16_t>(22050, 900), 1, 22050));
        for (const char* name : {"MaleNormalHit", "SkarnHit", "SMGReload", "PistolReload", "PistolOutofAmmo",
                                 "MaleNormalDeath", "CritterDeath", "HumanExplode", "SecretDeath", "MaleNormalAttack1",
                                 "MaleNormalAttack2", "PistolSingle", "clubHtH", "FootRight", "FootLeft"})
            data.write(std::string("sound/") + name + ".wav", wave);
    }

public:
    // Answers the first record under the key, or null when there is none. The pointer leads into
    // the manager's own records, so read it before playing anything else.
    static const SampleRecord* record(int32_t key) {
        for (const SampleRecord& r : soundManager.records)
            if (r.key == key) return &r;
        return nullptr;
    }
    // The sound type of a voice that plays the file, or -1: key 0 keeps no record.
    static int32_t voiceTypeOf(const std::string& file) {
        // Searches the 3D voices, then the 2D ones, skipping voices without a sound. The match is
        // by file name alone and does not tell which actor made the sound.
        for (const std::vector<SampleVoice*>* pool : {&soundManager.voices3D, &soundManager.voices2D})
            for (const SampleVoice* v : *pool)
                if (v->sound && std::string(v->sound->name.c_str()) == file) return v->type;
        return -1;
    }

    // A weapon in the actor's active hand with the sound type and a first
    // mode of the animation name.
    Weapon* held(Actor& a, const char* soundType, const char* mode = "Single", bool unarmed = false) {
        // The magazine capacity of 10 matters to AttackWarnings: with a magazine, a missing sound
        // type is warned about. Rows for reloading and empty weapons need only the weapon in the
        // hand; attack rows also go through attacking.
        Weapon* w = gun();
        if (unarmed) w->itemType = "Unarmed";
        w->soundTypeName = soundType;
        w->magazineCapacity = 10;
        w->modes[0].enable = 1;
        w->modes[0].animationName = mode;
        a.equipped[a.currentHand] = EntityHandle(w);
        return w;
    }
    // The actor attacking with the weapon.
    static void attacking(Actor& a, Weapon* w) {
        // An attack needs both the action and the weapon in the outgoing message; holding the
        // weapon is not enough to set one up. No sequence is played, so the test alone decides
        // which event arrives.
        a.currentAction = "Attack";
        a.outgoingMessage.weapon = EntityHandle(w);
    }
    void race(Actor& a, const char* name) {
        a.attributes.current.traits[Traits::race] = gameData.getRaceIndex(String(name));
    }

    // As a member it is built before SetUp runs and destroyed before the DamageTest base.
    DevicelessSound sound;
};

TEST_F(SoundTest, EachStateAndEventPlaysItsFile) {
    // Only a marker: the loop compares a row's key with 0 and otherwise looks under the actor's
    // handle index, which is not known until the actor is made.
    constexpr int32_t self = -1;  // the actor's own key
    struct Case {
        const char* name;
        // The fixture arrives as a SoundTest reference, which is why held and race are public: the
        // class TEST_F derives could not reach protected members through a reference to its base.
        std::function<void(SoundTest&, Actor&)> setUp;
        int32_t event;
        const char* file;  // null: nothing
        int32_t key;
        int32_t type;
    };
    // State and event decide together. At -44 a recoiling actor plays its hit sound, an attacking
    // one its weapon and a running one nothing. Event 2 plays the empty weapon even during Recoil.
    // An armed attack joins sound type and mode, "Pistol" and "Single" giving PistolSingle, but
    // the club gives clubHtH whatever its "Swing" mode. Types are 4 for hits and deaths, 3 for
    // weapons and unarmed attacks, 8 for footsteps.
    const Case cases[] = {
        {"hit", [](SoundTest&, Actor& a) { a.currentAction = "Recoil"; }, -44, "MaleNormalHit", self, 4},
        {"hit, a body without gender",
         [](SoundTest& t, Actor& a) {
             a.currentAction = "Recoil";
             t.race(a, "Skarn");
         },
         -44, "SkarnHit", self, 4},
        {"hit at a footstep event", [](SoundTest&, Actor& a) { a.currentAction = "Recoil"; }, -40, nullptr, 0, 0},
        {"reload, an SMG", [](SoundTest& t, Actor& a) { t.held(a, "LightSMG"); }, 1, "SMGReload", self, 3},
        {"reload", [](SoundTest& t, Actor& a) { t.held(a, "Pistol"); }, 1, "PistolReload", self, 3},
        {"out of ammunition", [](SoundTest& t, Actor& a) { t.held(a, "Pistol"); }, 2, "PistolOutofAmmo", self, 3},
        {"out of ammunition while hit",
         [](SoundTest& t, Actor& a) {
             t.held(a, "Pistol");
             a.currentAction = "Recoil";
         },
         2, "PistolOutofAmmo", self, 3},
        {"the death cry", [](SoundTest&, Actor& a) { a.kill(String()); }, 0, "MaleNormalDeath", 0, 4},
        {"a creature's death animation",
         [](SoundTest& t, Actor& a) {
             t.race(a, "Rat");
             a.kill(String());
             a.currentAction = String();
         },
         -44, "CritterDeath", self, 4},
        {"a human's death animation",
         [](SoundTest&, Actor& a) {
             a.kill(String());
             a.currentAction = "Explode";
         },
         -44, "HumanExplode", self, 4},
        {"a corpse placed as one",
         [](SoundTest&, Actor& a) {
             a.kill(String());
             a.makeDead = 1;
         },
         0, nullptr, 0, 0},
        {"an unarmed attack, mode One", [](SoundTest& t, Actor& a) { attacking(a, t.held(a, "Fist", "One", true)); }, -44,
         "MaleNormalAttack1", self, 3},
        {"an unarmed attack, mode Two", [](SoundTest& t, Actor& a) { attacking(a, t.held(a, "Fist", "Two", true)); }, -44,
         "MaleNormalAttack2", self, 3},
        {"an armed attack", [](SoundTest& t, Actor& a) { attacking(a, t.held(a, "Pistol")); }, -44, "PistolSingle",
         self, 3},
        {"a club", [](SoundTest& t, Actor& a) { attacking(a, t.held(a, "club", "Swing")); }, -44, "clubHtH", self, 3},
        {"an attack at a footstep", [](SoundTest& t, Actor& a) { attacking(a, t.held(a, "Pistol")); }, -40, nullptr, 0,
         0},
        {"walking, steps heard",
         [](SoundTest&, Actor& a) {
             a.currentAction = "Walk";
             a.mapFlags |= 0x10;
         },
         -41, "FootRight", self, 8},
        {"walking, steps not heard", [](SoundTest&, Actor& a) { a.currentAction = "Walk"; }, -41, nullptr, 0, 0},
        {"running", [](SoundTest&, Actor& a) { a.currentAction = "Run"; }, -40, "FootLeft", self, 8},
        {"running at the hit event", [](SoundTest&, Actor& a) { a.currentAction = "Run"; }, -44, nullptr, 0, 0},
        {"standing", [](SoundTest&, Actor&) {}, -41, nullptr, 0, 0},
    };
    float x = -6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new actor, and earlier ones are not destroyed, so their records stay
        // under their own indexes and cannot answer for this row.
        Actor* a = fighter(1, x += 0.5f, 2.0f);
        c.setUp(*this, *a);
        a->playSoundEvent(c.event);
        const SampleRecord* r = record(a->selfHandle.index);
        // Silent rows also carry key 0, so they must be handled before the key test, which would
        // look for a voice.
        if (!c.file) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        const std::string file = std::string("sound/") + c.file + ".wav";
        if (c.key == 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(voiceTypeOf(file), c.type);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name.c_str(), file.c_str());
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->position, a->position);
        EXPECT_EQ(r->loop, 0);
    }
}

TEST_F(SoundTest, ASecretRaceDiesAsSecret) {
    Actor* a = fighter(1);
    const int32_t rat = gameData.getRaceIndex(String("Rat"));
    const String old = gameData.physicalTypes[size_t(rat)];
    // The file is SecretDeath although "Secret" stands in the middle of the type name; the same
    // race with its usual type plays CritterDeath in the table above.
    gameData.physicalTypes[size_t(rat)] = "TopSecretBeast";
    race(*a, "Rat");
    a->kill(String());
    a->currentAction = String();
    a->playSoundEvent(-44);
    // Restored before the assertions, since a failing ASSERT_NE returns at once and would leave
    // the changed type in the shared game data.
    gameData.physicalTypes[size_t(rat)] = old;
    const SampleRecord* r = record(a->selfHandle.index);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name.c_str(), "sound/SecretDeath.wav");
}

TEST_F(SoundTest, FootstepVolumes) {
    struct Case {
        const char* name;
        const char* action;
        bool heard, sneaking;
        int32_t volume;  // 127: left as played
    };
    // The heard flag works differently by gait: a walker without it plays nothing, as the table
    // above shows, while a sneaking runner without it still plays, at 127 instead of 10.
    const Case cases[] = {
        {"walking", "Walk", true, false, 15},
        {"running, sneaking, heard", "Run", true, true, 10},
        {"running, sneaking, not heard", "Run", false, true, 127},
        {"running in the open", "Run", true, false, 127},
    };
    float x = -6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* a = fighter(1, x += 0.5f, 2.0f);
        a->currentAction = c.action;
        if (c.heard) a->mapFlags |= 0x10;
        a->setSneaking(c.sneaking);
        a->playSoundEvent(-40);
        const SampleRecord* r = record(a->selfHandle.index);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->volume, c.volume);
    }
}

// One actor and one weapon go through four steps, each keeping what the last one set, so the order
// matters.
TEST_F(SoundTest, AttackWarnings) {
    WarningCapture warnings;
    Actor* a = fighter(1);
    Weapon* w = held(*a, "None");
    w->displayName = "Quiet Gun";
    attacking(*a, w);
    a->playSoundEvent(-44);
    EXPECT_TRUE(warnings.saw("game/entity/actor/actor(0): warning: weapon: Quiet Gun has no sound type"))
        << warnings.text();
    EXPECT_EQ(record(a->selfHandle.index), nullptr);

    // A weapon without a magazine needs no sound.
    warnings.clear();
    // The capacity stays -1 from here on, so the next step also shows that the "is not playing"
    // warning does not depend on a magazine.
    w->magazineCapacity = -1;
    a->playSoundEvent(-44);
    EXPECT_EQ(warnings.count(), 0u) << warnings.text();

    // A sound that cannot be found is not playing.
    w->soundTypeName = "Missing";
    // The mode is still "Single", and SetUp wrote no file for the "Missing" type. With "Pistol"
    // below, PistolSingle exists and the attack is silent in the log.
    a->playSoundEvent(-44);
    EXPECT_TRUE(warnings.saw("game/entity/actor/actor(0): warning: weapon attack: Quiet Gun is not playing"))
        << warnings.text();

    warnings.clear();
    w->soundTypeName = "Pistol";
    a->playSoundEvent(-44);
    EXPECT_TRUE(soundManager.isPlaying(a->selfHandle.index));
    EXPECT_EQ(warnings.count(), 0u) << warnings.text();
}

}  // namespace

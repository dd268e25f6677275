// Projectile and effect sprites, combat effects, lights and the vehicle
// weapon, with sprite files (sequences carrying step sizes) and light files
// written into the kit World's data folder.
#include <cmath>
#include <numbers>

#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/ai/physics.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/vehicle_weapon.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_light.h"
#include "morvane/map/map_search.h"
#include "morvane/sound/sound_cache.h"
#include "morvane/sound/sound_manager.h"
#include "platform/sound/sound_library.h"
#include "tools/sound/sound_fixtures.h"
#include "morvane/sprite/sprite_data.h"
#include "support/failing_close_device.h"
#include "support/warning_capture.h"
#include "tools/sprite_file.h"

namespace {

using namespace usable_test;
using world_test::place;
using world_test::TestEntity;

// An owner that writes down what its sprite reports.
class Owner : public Entity {
public:
    // Where each arrival was reported, in order. A flight is expected to add exactly one entry.
    std::vector<Vec3> arrivals;
    // Counts the reported ends, which shows an end reported twice as well as one that is missing.
    int32_t ended = 0;
    std::vector<int32_t> sounds;
    void arrive(const Vec3& p) override { arrivals.push_back(p); }
    void flightEnded() override { ++ended; }
    void playSoundEvent(int32_t e) override { sounds.push_back(e); }
};

// A carrier of a vehicle weapon whose attack check the test sets.
class Carrier : public TestEntity {
public:
    // The answer is not all zeros, so it can be told from the zeros a turret returns while it is
    // still turning.
    AttackCheck answer{50, 0, 0};
    int32_t checks = 0;
    // The comma counts the call first and then gives the answer. Both overloads share one counter,
    // so a test sees how often the weapon asked, whichever way it aimed.
    AttackCheck checkAttackOn(EntityHandle) override { return ++checks, answer; }
    AttackCheck checkAttackAt(const Vec3&) override { return ++checks, answer; }
};

// A target that reports itself as lying down, used to check that hit heights follow the posture.
class Fallen : public TestEntity {
public:
    bool isFallen() override { return true; }
};

// Names relative to the data folder. The fixture writes both files before each test, so a test can
// rely on the sequences given there.
constexpr const char* shotSprite = "sprites/fx/shot.spr";
constexpr const char* boomSprite = "sprites/fx/boom.spr";

// The common ground for the effect, light and turret tests: a map, two sprite files and helpers
// that start sprites, run them to their end and find what is attached to whom.
class EffectsTest : public WorldTest {
protected:
    void SetUp() override {
        // At 0.25 units a cell the map is 128 by 64 by 128 units, which leaves room for the
        // flights and for targets placed far from where a shot lands.
        ASSERT_TRUE(world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
        // A flight of eight frames, step sizes 0.5 then 2.0.
        kit.data.write(shotSprite, sprite_file::effectBytes({{"default", {0, 1, 2, 3, 4, 5, 6, 7}, 0, 0.0f, {0.5f, 0.5f, 2, 2, 2, 2, 2, 2}},
                                               {"a", {0}, 0, 0.0f, {1}}, {"b", {1}, 0, 0.0f, {1}}, {"c", {2}, 0, 0.0f, {1}}}));
        // In "floor" the -44 stands between two pictures and has to reach the owner as a sound
        // event. The single-picture sequences a, b and c also exist in the projectile, so a name
        // picked from there can be shown by this sprite.
        kit.data.write(boomSprite, sprite_file::effectBytes({{"default", {0, 1}, 0, 0.0f, {}},
                                               {"floor", {0, -44, 1}, 0, 0.0f, {}},
                                               {"blast", {0, 1}, 0, 0.0f, {}},
                                               {"a", {0}, 0, 0.0f, {}}, {"b", {1}, 0, 0.0f, {}}, {"c", {2}, 0, 0.0f, {}}}));
    }
    template <class T>
    T* entity(const Vec3& at) {
        // The entity is made first and then placed, so tests get it already standing on the map at
        // the given point.
        T* e = world_test::make<T>("e");
        place(*e, at);
        return e;
    }
    // A sprite started on the owner.
    Unusable* sprite(Entity& owner) {
        // The sprite is linked before anything is started on it, because its arrival, its end and
        // its sounds are reported to the linked entity.
        Unusable* u = Unusable::create();
        u->setLinkedHandle(owner.selfHandle);
        return u;
    }
    // Thinks the sprite until it is gone; answers the thinks it took.
    static int32_t runOut(Unusable& u, int32_t limit = 100) {
        // Reaching the limit means that the sprite did not end by itself, so an answer of 100
        // stands for "goes on". The deleted flag can still be read afterwards, as the deletions
        // are not flushed here.
        int32_t n = 0;
        while (!u.deleted && n < limit) {
            u.think();
            ++n;
        }
        return n;
    }
    std::vector<Unusable*> spritesOf(const Entity& owner) { return usable_test::spritesOf(world, owner); }
    // Goes through the World's light list and keeps the undeleted lights that ride on the carrier.
    // A light already destroyed but still listed is not counted.
    std::vector<Light*> lightsOn(const Entity& carrier) {
        std::vector<Light*> out;
        for (EntityHandle h : world.lights)
            if (auto* l = as<Light>(h); l && !l->deleted && l->attached == carrier.selfHandle) out.push_back(l);
        return out;
    }
    // Makes a light just to write it out as an entity file in the folder for weapon lights.
    void writeLight(const char* file) {
        Light* l = Light::create();
        l->radius = 3.0f;
        kit.data.write(std::string(WeaponLightFX::folder) + file, entityFileOf(*l));
        // The helper light has to leave the World at once, as some tests later expect the list of
        // lights to be empty.
        l->destroy();
        world.flushDeletes();
    }
    // The arguments pick the kind of attack: a calibre makes a shot, calibre "None" without a
    // radius a thrown weapon, and "None" with a radius a grenade. Only mode 0 is set up, so the
    // messages must use that mode.
    Weapon* gun(const char* lightFx = "None", float radius = 0.0f, const char* calibre = "9mm") {
        auto* w = made<Weapon>("Weapon");
        w->calibreName = calibre;
        w->damageRadius = radius;
        w->projectileSprite = shotSprite;
        w->modes[0].enable = 1;
        w->modes[0].lightFx = lightFx;
        w->modes[0].impactFx = boomSprite;
        return w;
    }
    // Fills in who, at whom, with what and along which line. The rounds and the location keep
    // their defaults, and a test that depends on them sets them itself.
    CombatMessage shot(Entity& attacker, Entity& target, Weapon& w, const Vec3& from, const Vec3& to) {
        CombatMessage m;
        m.attacker = attacker.selfHandle;
        m.target = target.selfHandle;
        m.weapon = w.selfHandle;
        m.origin = from;
        m.aimPoint = to;
        return m;
    }
};

// The flight covers one unit at the start, then one step size per think, and stops as soon as less
// than a step is left. It reports where it stands and not the point it was aimed at.
TEST_F(EffectsTest, AFlightStepsBySizeAndReportsItsOwnPosition) {
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    Unusable* u = sprite(*owner);
    Matrix3 from(Vec3(10.0f, 0.0f, 10.0f));
    u->startFlight(from, String(shotSprite), Vec3(19.5f, 0.0f, 10.0f), 0);
    EXPECT_EQ(u->displayName, String("Projectile"));
    EXPECT_EQ(u->mode, int32_t(Unusable::Flight));
    EXPECT_EQ(u->position, Vec3(11.0f, 0.0f, 10.0f));  // one unit at once
    // Five thinks carry it from 11 to 18. The sixth finds 1.5 left, less than the step of 2, and
    // ends the flight.
    EXPECT_EQ(runOut(*u), 6);
    ASSERT_EQ(owner->arrivals.size(), 1u);
    // The step sizes of positions 0 and 1, then 2 a step: 11.5, 12, 14, 16,
    // 18, where the 1.5 left is below a step.
    EXPECT_EQ(owner->arrivals[0], Vec3(18.0f, 0.0f, 10.0f));
    EXPECT_TRUE(u->deleted);

    // The destination is only 0.8 away, so the first unit already overshoots it. The first think
    // has to end the flight instead of letting it go on for ever.
    Unusable* near = sprite(*owner);
    near->startFlight(from, String(shotSprite), Vec3(10.8f, 0.0f, 10.0f), 0);
    EXPECT_EQ(near->position, Vec3(11.0f, 0.0f, 10.0f));  // past the destination
    EXPECT_EQ(runOut(*near), 1);
    EXPECT_EQ(owner->arrivals.back(), Vec3(11.0f, 0.0f, 10.0f));
}

TEST_F(EffectsTest, TheCollisionCheckEndsAFlightOneStepShort) {
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    TestEntity* wall = entity<TestEntity>(Vec3(16.0f, 0.0f, 10.0f));
    // In cells: x 64 to 68 is 16 to 17 in world units, and the height of 16 cells covers the
    // flight line at 0.5.
    wall->bounds = MapBox{64, 0, 40, 68, 16, 44};
    wall->updateMapBounds();
    for (int32_t check : {0, 1}) {
        SCOPED_TRACE(check);
        // The owner serves both cases, so the arrival of the first must not be counted in the
        // second.
        owner->arrivals.clear();
        Unusable* u = sprite(*owner);
        // The last argument switches the collision check. The two flights are otherwise the same,
        // so the difference in landing comes from the wall.
        u->startFlight(Matrix3(Vec3(10.0f, 0.5f, 10.0f)), String(shotSprite), Vec3(19.5f, 0.5f, 10.0f), check);
        runOut(*u);
        ASSERT_EQ(owner->arrivals.size(), 1u);
        // Unblocked it lands at 18; the step from 14 to 16 crosses the wall,
        // so it ends a step back from 14.
        EXPECT_EQ(owner->arrivals[0].x, check ? 12.0f : 18.0f);
    }
}

// "blast" has two pictures and each takes one think, so one play is gone after 2 thinks and three
// plays after 6. A count of 0 loops until somebody destroys the sprite.
TEST_F(EffectsTest, EffectsPlayTheirCountAndPassSoundsToTheOwner) {
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    struct Case {
        int32_t count;
        int32_t thinks;  // until the sprite is gone; 100: never
    } cases[] = {{1, 2}, {3, 6}, {0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        owner->ended = 0;
        Unusable* u = sprite(*owner);
        u->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String(boomSprite), String("blast"), c.count);
        EXPECT_EQ(u->displayName, String("Effect ") + boomSprite);
        EXPECT_EQ(runOut(*u), c.thinks);
        // The end is reported once for the whole effect and not once for each play.
        EXPECT_EQ(owner->ended, c.count == 0 ? 0 : 1);
        // The looping sprite is still alive after the limit and has to be removed here.
        if (!u->deleted) u->destroy();
    }
    Unusable* u = sprite(*owner);
    u->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String(boomSprite), String("floor"), 1);
    runOut(*u);
    EXPECT_EQ(owner->sounds, (std::vector<int32_t>{-44}));
}

// A sprite whose sequence loops back (a restart, or a jump to an earlier
// step) still ends an effect played a counted number of times: each loop
// back is the end of one play. Played looped it goes on, and so does a
// sprite placed on the map that no effect started.
TEST_F(EffectsTest, AnEffectPlayedOnceEndsWhereItsSequenceLoopsBack) {
    // The -4 starts the sequence again, and the -5 jumps to the step whose number follows it. In
    // "ahead" the jump goes to step 4, so the 9 is skipped and the pictures 0, 1 and 2 are shown.
    kit.data.write("sprites/fx/fire.spr", sprite_file::effectBytes({{"restart", {0, 1, 2, -4}, 0, 0.0f, {}},
                                                                    {"jump", {0, 1, 2, -5, 1}, 0, 0.0f, {}},
                                                                    {"ahead", {0, -5, 4, 9, 1, 2}, 0, 0.0f, {}}}));
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    struct Case {
        const char* sequence;
        int32_t count;
        int32_t thinks;  // until the sprite is gone; 100: never
    } cases[] = {{"restart", 1, 3}, {"restart", 2, 6}, {"jump", 1, 3}, {"jump", 3, 9},
                 {"ahead", 1, 3},  // a jump forward is no loop
                 {"restart", 0, 100}, {"jump", 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sequence) + " " + std::to_string(c.count));
        owner->ended = 0;
        Unusable* u = sprite(*owner);
        u->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String("sprites/fx/fire.spr"), String(c.sequence), c.count);
        // Three plays of "jump" take 9 thinks and not 3 + 2 + 2 = 7, so a counted play begins
        // again at the first step even where the sequence would jump back to step 1.
        EXPECT_EQ(runOut(*u), c.thinks);
        EXPECT_EQ(owner->ended, c.count == 0 ? 0 : 1);
        if (!u->deleted) u->destroy();
    }
    // Saved and read back mid-play, the effect still ends.
    Unusable* u = sprite(*owner);
    u->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String("sprites/fx/fire.spr"), String("restart"), 1);
    // The copy must bring the count with it. Without effectShown it would be taken for a placed
    // sprite and loop for ever.
    Unusable* loaded = Unusable::create();
    ASSERT_TRUE(readRecord(*loaded, recordOf(*u)));
    EXPECT_EQ(loaded->effectShown, 1);
    EXPECT_LT(runOut(*loaded), 100);
    // The original was never run to its end, so it is destroyed by hand.
    u->destroy();
    // A picture that is missing, or lacks the sequence, ends the effect at
    // once: nothing would ever step it.
    for (const char* picture : {"", "sprites/fx/none.spr", "sprites/fx/fire.spr"}) {
        SCOPED_TRACE(picture);
        owner->ended = 0;
        Unusable* lost = sprite(*owner);
        lost->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String(picture), String("nosuch"), 2);
        // The effect is gone before any think, and the owner hears of the end once although two
        // plays were asked for. An owner waiting for the end would otherwise wait for ever.
        EXPECT_TRUE(lost->deleted);
        EXPECT_EQ(owner->ended, 1);
    }
    // Placed, not shown as an effect: the loop goes on.
    Unusable* placed = entity<Unusable>(Vec3(12, 0, 12));
    Unusable::setDataSprite(*placed, String("sprites/fx/fire.spr"));
    placed->selectSequence(String("restart"));
    EXPECT_EQ(runOut(*placed), 100);
}

// Sprites have to stay out of searches, so that effects do not block shots or movement. The loaded
// copy is checked too, since reading a record could put it back among the things that are found.
TEST_F(EffectsTest, SpritesAreNeverFoundByMapSearches) {
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    Unusable* u = sprite(*owner);
    u->showEffect(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String(boomSprite), String("blast"), 0);
    Unusable* loaded = Unusable::create();
    ASSERT_TRUE(readRecord(*loaded, recordOf(*u)));
    for (Unusable* e : {u, loaded}) {
        // Even after its bounds are brought up to date the sprite must not turn up, so this gives
        // it every chance to enter the map.
        e->updateMapBounds();
        TouchSearch search;
        // Entities are asked for and the box is the sprite's own, so a miss cannot come from the
        // settings of the search.
        search.includeEntities = 1;
        search.begin();
        search.box = e->bounds;
        world.map.search(search);
        // The search may rightly find something else in the box, such as the owner. The test
        // therefore compares with the two sprites and does not ask for an empty result.
        EXPECT_NE(search.found, static_cast<MapObjectCore*>(e));
        EXPECT_NE(search.found, static_cast<MapObjectCore*>(u));
    }
}

TEST_F(EffectsTest, AFlightWithoutAStepSizeLandsAtOnce) {
    kit.data.write("sprites/fx/still.spr", sprite_file::effectBytes({{"default", {0, 1, 2}, 0, 0.0f, {}}}));
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    Unusable* u = sprite(*owner);
    // Set up before the flight starts, so that a warning given by the start itself is caught as
    // well.
    WarningCapture warnings;
    u->startFlight(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String("sprites/fx/still.spr"), Vec3(30.0f, 0.0f, 10.0f), 0);
    runOut(*u);
    ASSERT_EQ(owner->arrivals.size(), 1u);
    // Without a step size there is nothing to move by, so the flight reports the destination
    // itself, unlike a stepped flight, which reports its own last position.
    EXPECT_EQ(owner->arrivals[0], Vec3(30.0f, 0.0f, 10.0f));
    int32_t said = 0;
    // Adds 1 for each line with the message. The total of 1 shows that the warning is not repeated
    // with every think.
    for (const std::string& line : warnings.all()) said += line.find("No step size in sprite.") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST_F(EffectsTest, AFlightSavedMidwayLandsWhereItWouldHave) {
    Owner* owner = entity<Owner>(Vec3(10, 0, 10));
    Unusable* u = sprite(*owner);
    // A slanting line makes the positions uneven fractions, so a loss of precision in the record
    // would show in the final comparison.
    u->startFlight(Matrix3(Vec3(10.0f, 0.0f, 10.0f)), String(shotSprite), Vec3(20.0f, 0.0f, 13.0f), 1);
    u->think();
    u->think();
    const std::string saved = recordOf(*u);
    Unusable* copy = Unusable::create();
    ASSERT_TRUE(readRecord(*copy, saved));
    EXPECT_EQ(copy->mode, u->mode);
    EXPECT_EQ(copy->collisionCheck, 1);
    EXPECT_EQ(copy->destination, u->destination);
    EXPECT_EQ(copy->sequenceFrame, u->sequenceFrame);
    EXPECT_EQ(copy->nextEngineThink, u->nextEngineThink);
    copy->attached = owner->selfHandle;  // a loaded World links by its own slots
    // After two thinks the flight is 2 units out of about 10.44. Four steps of 2 bring it to 10,
    // and the fifth think finds 0.44 left and ends it.
    EXPECT_EQ(runOut(*u), 5);
    EXPECT_EQ(runOut(*copy), 5);
    ASSERT_EQ(owner->arrivals.size(), 2u);
    // Exact equality is meant: the copy has to repeat the same float steps and not just land
    // nearby.
    EXPECT_EQ(owner->arrivals[0], owner->arrivals[1]);
}

TEST_F(EffectsTest, WeaponLightTable) {
    // The result is a row number for the table below and -1 when no row fits, so a caller has to
    // test it before using it as an index.
    EXPECT_EQ(WeaponLightFX::find(String("SingleLaser")), 4);
    EXPECT_STREQ(WeaponLightFX::rows[4].muzzle, "SingleLaser.ent");
    EXPECT_STREQ(WeaponLightFX::rows[4].projectile, "Laser.ent");
    // The lower-case spelling finds no row, although the list of names below begins with "None".
    EXPECT_EQ(WeaponLightFX::find(String("none")), -1);
    std::vector<String> names;
    WeaponLightFX::names(names);
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names.front(), String("None"));
    EXPECT_EQ(names[17], String("Rocket"));
    EXPECT_EQ(names.back(), String("Flamer"));
}

// Follows one shot through its stages: launch makes a flying sprite with a light, the arrival
// turns the effect to its impact, and the impact shows a new sprite.
TEST_F(EffectsTest, AProjectileFliesWithItsLightAndShowsItsImpact) {
    // Only the file of the projectile column is written, as the light riding on the flying sprite
    // comes from there.
    writeLight("Laser.ent");
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* target = entity<TestEntity>(Vec3(40, 0, 40));  // far from where it lands
    Weapon* w = gun("SingleLaser");
    CombatFX* fx = CombatFX::create();
    CombatMessage m = shot(*attacker, *target, *w, Vec3(10, 1, 10), Vec3(19.5f, 1, 10));
    m.rounds = 0;  // the attack missed
    fx->launch(m, false, false);
    EXPECT_EQ(fx->state, int32_t(CombatFX::ProjectileFlight));
    EXPECT_EQ(fx->spriteName, String(shotSprite));
    // The sprites belong to the effect and not to the attacker, because the effect has to hear of
    // the arrival.
    auto flying = spritesOf(*fx);
    ASSERT_EQ(flying.size(), 1u);
    auto lights = lightsOn(*flying[0]);
    ASSERT_EQ(lights.size(), 1u);
    // The three rows are a half turn about the y axis, and the translation puts the light one unit
    // off along the sprite's negative z axis.
    EXPECT_EQ(lights[0]->attachFrame.row(0), Vec3(-1, 0, 0));
    EXPECT_EQ(lights[0]->attachFrame.row(1), Vec3(0, 1, 0));
    EXPECT_EQ(lights[0]->attachFrame.row(2), Vec3(0, 0, -1));
    EXPECT_EQ(lights[0]->attachFrame.translation, Vec3(0, 0, -1));

    // The last think of the sprite reports the arrival, and the effect changes to its impact
    // within that call.
    runOut(*flying[0]);
    // Nothing stood there: a miss, logged with no rounds, and the impact
    // shows "floor" at the target. "SingleLaser" has no impact light.
    EXPECT_EQ(fx->state, int32_t(CombatFX::Impact));
    EXPECT_EQ(fx->combatInfo.rounds, 0);
    EXPECT_EQ(fx->position, Vec3(18.0f, 1.0f, 10.0f));
    auto impact = spritesOf(*fx);
    ASSERT_EQ(impact.size(), 1u);
    EXPECT_EQ(impact[0]->spriteName, String(boomSprite));
    EXPECT_EQ(impact[0]->sequenceName, String("floor"));
    // The effect itself stays where the projectile ended, at x 18, while the impact picture of a
    // miss goes to the target.
    EXPECT_EQ(impact[0]->position, target->position);
    EXPECT_TRUE(lightsOn(*impact[0]).empty());

    // The projectile's light went out with the projectile; the tick's pass
    // drops it.
    world.tickLights();
    EXPECT_TRUE(world.lights.empty());

    // "None" gives no light at all.
    CombatFX* plain = CombatFX::create();
    CombatMessage m2 = shot(*attacker, *target, *gun("None"), Vec3(10, 1, 10), Vec3(20, 1, 10));
    plain->launch(m2, false, false);
    EXPECT_TRUE(world.lights.empty());
}

// A weapon without calibre and without radius flies as itself. At the end the effect is gone, the
// weapon lies on the map again and a mover takes over its fall.
TEST_F(EffectsTest, AThrownKnifeLandsWithAMover) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* target = entity<TestEntity>(Vec3(40, 0, 40));
    Weapon* knife = gun("None", 0.0f, "None");
    CombatFX* fx = CombatFX::create();
    // The path goes 11, 11.5, 12 and then has 1.9 left, less than the step of 2, so the knife
    // comes down at 12.
    CombatMessage m = shot(*attacker, *target, *knife, Vec3(10, 1, 10), Vec3(13.9f, 1, 10));
    fx->launch(m, false, false);
    EXPECT_EQ(fx->state, int32_t(CombatFX::ThrownFlight));
    // The checked access throws when the launch made no sprite, so the test fails there instead of
    // reading past the end.
    runOut(*spritesOf(*fx).at(0));
    EXPECT_TRUE(fx->deleted);
    EXPECT_EQ(knife->position, Vec3(12.0f, 1.0f, 10.0f));
    EXPECT_TRUE(knife->isRegistered());
    std::vector<EntityHandle> all;
    // The mover is not handed out by the launch, so all live entities are searched for it. The
    // same pass counts the sprites, to show that the flying one was removed.
    world.collectLiveEntities(all);
    Physics* mover = nullptr;
    int32_t sprites = 0;
    for (EntityHandle h : all) {
        if (auto* p = as<Physics>(h); p && !p->deleted) mover = p;
        if (auto* u = as<Unusable>(h); u && !u->deleted) ++sprites;
    }
    ASSERT_TRUE(mover);
    EXPECT_EQ(mover->name, String("Weapon Physics"));
    EXPECT_EQ(mover->motionFlags, 27);
    // The link goes from the mover to the knife, so the knife itself needs to know nothing of its
    // fall.
    EXPECT_EQ(mover->attached, knife->selfHandle);
    EXPECT_EQ(sprites, 0);
}

TEST_F(EffectsTest, AGrenadeExplodesWithARandomAnimationOfItsProjectile) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* target = entity<TestEntity>(Vec3(40, 0, 40));
    // Several seeds, so that a fixed choice of the animation could hardly agree with all of them.
    for (uint32_t seed : {3u, 11u, 12345u}) {
        SCOPED_TRACE(seed);
        // Held by nobody, as a thrown one: its burst spends it.
        Weapon* grenade = gun("None", 2.0f, "None");
        // The handle is kept from the start, as it is looked up at the end to see that the grenade
        // was spent.
        EntityHandle grenadeHandle = grenade->selfHandle;
        CombatFX* fx = CombatFX::create();
        CombatMessage m = shot(*attacker, *target, *grenade, Vec3(10, 1, 10), Vec3(14, 1, 10));
        fx->launch(m, false, false);
        EXPECT_EQ(fx->state, int32_t(CombatFX::ProjectileFlight));
        Unusable* flying = spritesOf(*fx).at(0);
        // Flight steps draw nothing; the area damage of an empty spot neither.
        world.randomState.setSeed(seed);
        // A second generator with the same seed foretells the draw without using up the World's
        // own numbers.
        Random copy(seed);
        runOut(*flying);
        const char* names[] = {"default", "a", "b", "c"};
        auto impact = spritesOf(*fx);
        ASSERT_EQ(impact.size(), 1u);
        // The first draw is taken modulo 4, the number of sequences in the projectile sprite. The
        // impact sprite has six, so a choice made from that one would give other names.
        EXPECT_EQ(impact[0]->sequenceName, String(names[copy.draw() % 4]));
        EXPECT_EQ(fx->sequenceName, impact[0]->sequenceName);
        // An explosion shows where the grenade came down, unlike the missed shot, whose picture
        // goes to the target.
        EXPECT_EQ(impact[0]->position, fx->position);
        fx->destroy();
        // The deletions have not been flushed yet, so the handle still leads to the grenade and
        // its flag can be read.
        EXPECT_TRUE(world.entityFromHandle(grenadeHandle)->deleted);
    }
}

// The shot comes along +x, and the target is 2 high with a radius of 0.5. Most locations lie one
// radius along the shot from the target's position, at x 14.5, but the head and eyes stay on the
// centre line at 14 and height 1.9.
TEST_F(EffectsTest, HitHeightsByCalledLocation) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* target = entity<TestEntity>(Vec3(14, 0, 10));
    target->bounds = MapBox{56, 0, 40, 60, 8, 44};  // 1 x 2 x 1 world units; r 0.5, h 2
    Fallen* lying = entity<Fallen>(Vec3(14, 0, 10));
    lying->bounds = target->bounds;
    struct Case {
        const char* name;
        // The called location. Legs give a height of 0.5, a quarter of 2, and a number without a
        // rule of its own, like 9, gives 1.5.
        int32_t location;
        bool fallen;
        Vec3 at;
    } cases[] = {
        {"none", 0, false, {14.5f, 1.0f, 10.0f}},   {"Torso", 1, false, {14.5f, 1.0f, 10.0f}},
        {"Head", 2, false, {14.0f, 1.9f, 10.0f}},   {"Eyes", 3, false, {14.0f, 1.9f, 10.0f}},
        {"Groin", 6, false, {14.5f, 1.0f, 10.0f}},  {"Left Leg", 7, false, {14.5f, 0.5f, 10.0f}},
        {"Right Leg", 8, false, {14.5f, 0.5f, 10.0f}}, {"other", 9, false, {14.5f, 1.5f, 10.0f}},
        {"knocked down", 2, true, {14.5f, 0.25f, 10.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatMessage m;
        m.attacker = attacker->selfHandle;
        // The fallen case calls the head, location 2, and still gets 0.25 instead of 1.9, so lying
        // down overrules the called location.
        m.target = c.fallen ? lying->selfHandle : target->selfHandle;
        m.location = c.location;
        const Matrix3 t = CombatFX::hitTransform(m);
        EXPECT_NEAR(t.translation.x, c.at.x, 1e-5f);
        EXPECT_NEAR(t.translation.y, c.at.y, 1e-5f);
        EXPECT_NEAR(t.translation.z, c.at.z, 1e-5f);
        EXPECT_NEAR(t.row(2).x, 1.0f, 1e-6f);  // facing along the shot
    }
}

// Counts the opens of one name, serving none.
class NameOpenings : public FileDevice {
public:
    explicit NameOpenings(const char* name) : name_(name) {}
    File* open(const String& name, uint32_t) override {
        // Adds 1 when the name is the watched one; other files asked for meanwhile do not change
        // the count.
        opened += name == name_;
        return nullptr;
    }
    int32_t opened = 0;

private:
    String name_;
};

TEST_F(EffectsTest, AMissingBloodSpriteIsLookedForOnce) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* victim = entity<TestEntity>(Vec3(14, 0, 10));
    auto* openings = new NameOpenings(CombatFX::bloodSquirtSprite);
    // Puts the counting device ahead of the others, so that it sees a request before another
    // device could answer it.
    FirstDevice first(openings);
    WarningCapture quiet;
    CombatMessage m;
    m.attacker = attacker->selfHandle;
    m.target = victim->selfHandle;
    // Twenty separate effects ask for the same missing picture. The failure has to be remembered
    // outside the single effect, or a long fight would go to the disk with each wound.
    for (int i = 0; i < 20; ++i) CombatFX::create()->bleed(m);
    EXPECT_EQ(openings->opened, 1);
    // The name that could not be loaded answers index 0, so this value has to be read as "no
    // sprite".
    EXPECT_EQ(world.map.getSpriteIndex(String(CombatFX::bloodSquirtSprite)), 0);
}

TEST_F(EffectsTest, BloodPoolsFadeAndCorpseMarksStayOnlyUnderTheDead) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* victim = entity<TestEntity>(Vec3(14, 0, 10));
    for (uint32_t seed : {5u, 77u, 4242u}) {
        SCOPED_TRACE(seed);
        world.randomState.setSeed(seed);
        // The twin generator repeats the draws of the pool below. The expected values have to be
        // drawn in the same order: z offset, x offset, frame, delay.
        Random copy(seed);
        CombatFX* pool = CombatFX::create();
        CombatMessage m;
        m.attacker = attacker->selfHandle;
        m.target = victim->selfHandle;
        pool->spawnBloodPool(m, false);
        // A draw below 32768 becomes a fraction from -0.5 up to 0.5, so the pool lies at most 0.75
        // to either side. Swapping this line with the next would swap the two offsets.
        const float dz = 1.5f * (float(copy.draw()) / 32768.0f - 0.5f);
        const float dx = 1.5f * (float(copy.draw()) / 32768.0f - 0.5f);
        // Cutting off the fraction of a number from 3 up to 9 gives a whole frame from 3 to 8.
        const int32_t frame = int32_t(copy.uniform(3.0f, 9.0f));
        const float delay = copy.uniform(10.0f, 20.0f);
        EXPECT_EQ(pool->state, int32_t(CombatFX::FadingPool));
        // The middle of the spread is 2 units beyond the victim along the shot: the attacker is at
        // 10, the victim at 14, the pool around 16.
        EXPECT_EQ(pool->position, Vec3(16.0f + dx, 0.0f, 10.0f + dz));
        EXPECT_LE(std::fabs(dx), 0.75f);
        EXPECT_EQ(pool->animationFrame, frame);
        EXPECT_GE(frame, 3);
        EXPECT_LE(frame, 8);
        EXPECT_EQ(pool->nextEngineThink, world.tickTime + delay);
        EXPECT_EQ(pool->attached, victim->selfHandle);
        int32_t steps = 0;
        while (!pool->deleted && steps < 20) {
            const float before = world.tickTime;
            pool->think();
            ++steps;
            // A pool that has just been removed has no next think, so the wait is checked only
            // while it lives.
            if (!pool->deleted) {
                const float wait = pool->nextEngineThink - before;
                EXPECT_GE(wait, 10.0f);
                EXPECT_LT(wait, 20.0f);
            }
        }
        // Each think fades the pool by one frame and the last one removes it, so a pool that
        // starts at frame 5 lasts 5 thinks.
        EXPECT_EQ(steps, frame);
    }

    CombatFX* onTarget = CombatFX::create();
    CombatMessage trail;
    trail.target = victim->selfHandle;
    // With the flag set the pool goes exactly to the target without any scatter. The message names
    // no attacker, so this way must not need a shot direction.
    onTarget->spawnBloodPool(trail, true);
    EXPECT_EQ(onTarget->position, victim->position);

    CombatFX* living = CombatFX::create();
    // On a living victim the mark removes itself at once, so a caller must not count on the effect
    // after this call.
    living->spawnCorpseMark(victim->selfHandle);
    EXPECT_TRUE(living->deleted);
    victim->alive = false;
    CombatFX* mark = CombatFX::create();
    mark->spawnCorpseMark(victim->selfHandle);
    EXPECT_FALSE(mark->deleted);
    EXPECT_EQ(mark->state, int32_t(CombatFX::CorpsePool));
    EXPECT_EQ(mark->position, victim->position);
    // These two calls end other effects when their sprite is done. A corpse mark has to ignore
    // both.
    mark->onSequenceEnd();
    mark->flightEnded();
    EXPECT_FALSE(mark->deleted);  // the mark stays with the body
}

// A shot in flight is two records, the effect and its sprite. Both are taken at the same moment,
// loaded into new entities, and run to the end beside the originals.
TEST_F(EffectsTest, AShotSavedInFlightStillLands) {
    TestEntity* attacker = entity<TestEntity>(Vec3(10, 0, 10));
    TestEntity* target = entity<TestEntity>(Vec3(40, 0, 40));
    Weapon* w = gun("None");
    CombatFX* fx = CombatFX::create();
    CombatMessage m = shot(*attacker, *target, *w, Vec3(10, 1, 10), Vec3(20, 1, 10));
    // Values that differ from what a new effect would hold, so the comparison below shows that
    // they were really stored.
    m.location = 4;
    m.hitList = {1, 2, 3};
    fx->launch(m, false, false);
    Unusable* flying = spritesOf(*fx).at(0);
    flying->think();
    const std::string fxRecord = recordOf(*fx), spriteRecord = recordOf(*flying);

    CombatFX* fx2 = CombatFX::create();
    ASSERT_TRUE(readRecord(*fx2, fxRecord));
    EXPECT_EQ(fx2->state, fx->state);
    EXPECT_EQ(fx2->destination, fx->destination);
    EXPECT_EQ(fx2->combatInfo.weapon, w->selfHandle);
    EXPECT_EQ(fx2->combatInfo.target, target->selfHandle);
    EXPECT_EQ(fx2->combatInfo.location, 4);
    EXPECT_EQ(fx2->combatInfo.hitList, m.hitList);
    Unusable* flying2 = Unusable::create();
    ASSERT_TRUE(readRecord(*flying2, spriteRecord));
    // The sprite's record still names the first effect. Without this link the copy would report
    // its arrival there, and the second effect would stay in flight.
    flying2->attached = fx2->selfHandle;

    runOut(*flying);
    runOut(*flying2);
    // Both effects must end alike in place, rounds and animation, so the impact depends on nothing
    // outside the two records.
    EXPECT_EQ(fx2->position, fx->position);
    EXPECT_EQ(fx2->combatInfo.rounds, fx->combatInfo.rounds);
    EXPECT_EQ(spritesOf(*fx2).at(0)->sequenceName, spritesOf(*fx).at(0)->sequenceName);

    // A damaged blob keeps the reset state.
    CombatFX* fx3 = CombatFX::create();
    std::string cut = fxRecord;
    world_test::readBytes(std::string(), [&](BIStream& in) {
        fx3->readBlob(in);
        return true;
    });
    EXPECT_EQ(fx3->state, int32_t(CombatFX::Impact));
}

// The impact sound through a running sound manager on the library's
// deviceless mixer.
class ImpactSoundTest : public EffectsTest {
protected:
    // The deviceless mode is chosen before the manager starts, so that the mixer opens no sound
    // hardware. Each of the two files is a tenth of a second: 4410 samples at 44100 a second.
    void SetUp() override {
        EffectsTest::SetUp();
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(true);
        ASSERT_TRUE(soundManager.init());
        for (const char* name : {"rocketExplode", "bulletHit"})
            kit.data.write(std::string("sound/") + name + ".wav",
                           sound_fixtures::asString(sound_fixtures::wave16(std::vector<int16_t>(4410, 1000), 1, 44100)));
    }
    // Takes things down in the reverse order: the manager stops first, then the cached sounds are
    // unloaded, and the library under them is reset last.
    void TearDown() override {
        soundManager.shutdown();
        while (Proxy* p = soundCache.leastRecent()) soundCache.unload(p);
        platform::resetSoundLibrary();
    }
    // The pointer leads into the manager's own records, so it is good only until that list
    // changes. Null means that nothing was played under the key.
    const SampleRecord* recordOfKey(int32_t key) {
        for (const SampleRecord& r : soundManager.records)
            if (r.key == key) return &r;
        return nullptr;
    }
};

// Three things have to agree for a sound: an explosion sound on the weapon, event -44 and an
// effect in its impact state. Each of the silent cases breaks one of them.
TEST_F(ImpactSoundTest, OnlyExplosionsPlayAtTheImpactEvent) {
    struct Case {
        const char* sound;
        int32_t event;
        int32_t state;
        bool plays;
    } cases[] = {{"rocketExplode", -44, CombatFX::Impact, true},
                 {"rocketExplode", -40, CombatFX::Impact, false},
                 {"rocketExplode", -44, CombatFX::FadingPool, false},
                 {"bulletHit", -44, CombatFX::Impact, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sound) + " " + std::to_string(c.event) + " " + std::to_string(c.state));
        Weapon* w = gun();
        w->modes[0].impactSoundFx = c.sound;
        CombatFX* fx = CombatFX::create();
        fx->position = Vec3(3.0f, 0.0f, 4.0f);
        // The effect has no sound name itself. It looks it up through the weapon of its combat
        // info, so this handle has to be set first.
        fx->combatInfo.weapon = w->selfHandle;
        fx->state = c.state;
        fx->playSoundEvent(c.event);
        const SampleRecord* r = recordOfKey(int32_t(fx->tileIndex));
        EXPECT_EQ(r != nullptr, c.plays);
        if (r) {
            EXPECT_TRUE(r->is3D);
            EXPECT_EQ(r->position, fx->position);
            EXPECT_EQ(r->type, 2);
        }
        // The key is copied while the effect still exists, as the flush below may free it.
        // Removing the sample keeps a leftover record from being found by the next case.
        const int32_t key = int32_t(fx->tileIndex);
        fx->destroy();
        world.flushDeletes();
        soundManager.removeSample(key);
    }
}

// ---- Lights ----

class LightTest : public EffectsTest {
protected:
    // The radius is written directly, so the shading has to be worked out again afterwards. The
    // tests do the same after changing the intensity, arc or colours and before they measure.
    Light* light(float radius) {
        Light* l = Light::create();
        l->radius = radius;
        l->refreshShading();
        return l;
    }
    static Vec3 at(Light& l, const Vec3& p) {
        const float dx = p.x - l.position.x, dy = p.y - l.position.y, dz = p.z - l.position.z;
        // Starts from a colour that no light here gives. If lightAt left its output alone at a
        // dark point, the comparison with black would fail.
        Vec3 out(9, 9, 9);
        // The caller supplies the squared distance along with the point, and the two have to
        // agree.
        l.lightAt(out, p, dx * dx + dy * dy + dz * dz);
        return out;
    }
};

TEST_F(LightTest, FlickerConeRampAndBounds) {
    Light* l = light(3.0f);
    // After the refresh the first letter counts, and each think moves to the next and round again.
    // With radius 3 the 'a' leaves the light full and the 'z' puts it out.
    l->intensity = "az";
    l->refreshShading();
    const Vec3 p(1.0f, 0.0f, 0.0f);
    // The brightness falls with the squared distance over the squared radius: at distance 1 of
    // radius 3 it is 1 - 1/9, about 0.89.
    const float a = 1.0f - 1.0f / 9.0f;
    EXPECT_EQ(at(*l, p), Vec3(a, a, a));
    l->think();
    EXPECT_EQ(at(*l, p), Vec3());
    l->think();
    EXPECT_EQ(at(*l, p), Vec3(a, a, a));
    l->intensity = "{";
    l->refreshShading();
    EXPECT_EQ(at(*l, p), Vec3());  // past 'z' lights as 'z'
    // The same 'z' that darkens the light of radius 3 leaves this larger one at its full value
    // here, so the letter's effect depends on the radius.
    Light* big = light(6.0f);
    big->intensity = "z";
    big->refreshShading();
    const float b = 1.0f - 1.0f / 36.0f;
    EXPECT_EQ(at(*big, p), Vec3(b, b, b));

    Light* cone = light(5.0f);
    cone->useArc = 1;
    // The arc is the whole opening, so 90 degrees reach 45 to either side of the axis: 45 is lit
    // and 46 is dark.
    cone->arc = 90;
    cone->refreshShading();
    const double rad45 = 45.0 * std::numbers::pi / 180.0, rad46 = 46.0 * std::numbers::pi / 180.0;
    EXPECT_GT(at(*cone, Vec3(float(std::sin(rad45)), 0.0f, float(std::cos(rad45)))).x, 0.0f);
    EXPECT_EQ(at(*cone, Vec3(float(std::sin(rad46)), 0.0f, float(std::cos(rad46)))), Vec3());
    EXPECT_GT(at(*cone, Vec3()).x, 0.0f);  // its own point counts as on the axis

    Light* ramp = light(2.0f);
    ramp->useColour2 = 1;
    ramp->colour1 = Vec3(1.0f, 0.0f, 0.0f);
    ramp->colour2 = Vec3(0.0f, 0.0f, 1.0f);
    ramp->refreshShading();
    EXPECT_EQ(at(*ramp, Vec3()), Vec3(1.0f, 0.0f, 0.0f));
    // At the squared distance 2 of 4 the two colours are mixed half and half, and the brightness
    // is 0.5 too, so red and blue each come to 0.25.
    const Vec3 half = at(*ramp, Vec3(float(std::sqrt(2.0)), 0.0f, 0.0f));  // a = 0.5
    EXPECT_NEAR(half.x, 0.25f, 1e-6f);
    EXPECT_NEAR(half.z, 0.25f, 1e-6f);
    EXPECT_EQ(at(*ramp, Vec3(2.0f, 0.0f, 0.0f)), Vec3());  // the rim is dark
    EXPECT_EQ(at(*ramp, Vec3(2.1f, 0.0f, 0.0f)), Vec3());

    ramp->highBound = 0.5f;
    // The bound cuts off points more than 0.5 above the light, though they lie well within the
    // radius.
    EXPECT_EQ(at(*ramp, Vec3(0.0f, 0.6f, 0.0f)), Vec3());
    EXPECT_GT(at(*ramp, Vec3(0.0f, 0.4f, 0.0f)).x, 0.0f);

    Vec3 low, high;
    ramp->position = Vec3(1, 2, 3);
    // The box is the position less and plus the radius of 2 on each axis. The bound set above does
    // not make it any smaller.
    ramp->getBounds(low, high);
    EXPECT_EQ(low, Vec3(-1, 0, 1));
    EXPECT_EQ(high, Vec3(3, 4, 5));

    // Zero, negative, not a number and infinite: none of these radii may light even the centre,
    // where a division by the radius could give any result.
    for (float r : {0.0f, -2.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(r);
        Light* dark = light(r);
        EXPECT_EQ(at(*dark, Vec3()), Vec3());
    }
}

// The cone decides most points on a float cosine and only those near its rim
// on the angle itself; every answer must be the angle's. The reference is the
// rule as written: the angle in double, narrowed to degrees, against half the
// arc, with no direction and a cosine rounded past -1 or 1 on the axis.
TEST_F(LightTest, ConeAnswersAreThoseOfTheExactAngle) {
    int32_t pastTheBack = 0;  // points whose rounded cosine fell below -1
    const auto referenceLit = [&pastTheBack](const Light& l, const Vec3& p) {
        const double dx = double(p.x) - l.position.x, dy = double(p.y) - l.position.y,
                     dz = double(p.z) - l.position.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        double nx = 0.0, ny = 0.0, nz = 0.0;
        // A point at the light itself has no direction, so the three parts stay 0 and no division
        // by zero is made here.
        if (length > 0.0) nx = dx / length, ny = dy / length, nz = dz / length;
        const Vec3 a = l.orientation.row(2);
        const double nLength = std::sqrt(nx * nx + ny * ny + nz * nz);
        const double aLength = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
        // With no direction or no axis this is 0 / 0, which is not a number.
        const double k = (nx * a.x + ny * a.y + nz * a.z) / (nLength * aLength);
        pastTheBack += k < -1.0;
        // A value that is not a number fails both comparisons, just like a cosine rounded past the
        // limits, and so gets the angle 0, on the axis.
        const float angle = (k >= -1.0 && k <= 1.0) ? float(std::acos(k) * 180.0 / std::numbers::pi) : 0.0f;
        // A negative arc lights nothing, since even the angle 0 is greater than half of it.
        return angle <= float(l.arc) * 0.5f;
    };
    // One light throughout, so that each new arc and axis replaces the last.
    Light* l = light(1000.0f);
    l->useArc = 1;
    struct Axis {
        const char* name;
        Vec3 position;  // of the light
        Vec3 row;       // the axis, not always of unit length
        Vec3 across;    // a direction at right angles to it
    };
    // A position away from the origin brings the rounding of the subtraction into the points.
    const Vec3 away(100.25f, 3.0f, -7.5f);
    const Axis axes[] = {{"z", away, Vec3(0, 0, 1), Vec3(1, 0, 0)},
                         {"slanted, length 2.5", away, Vec3(1.5f, 2.0f, 0.0f), Vec3(0, 0, 1)},
                         {"down", away, Vec3(0, -1, 0), Vec3(0.6f, 0, 0.8f)},
                         {"none", away, Vec3(0, 0, 0), Vec3(1, 0, 0)},
                         // 2.08786559 times it behind the origin rounds past -1.
                         {"odd", Vec3(), Vec3(-0.619395256f, 2.61323452f, 0.23290062f), Vec3(0, -0.0887f, 0.996f)}};
    // The limits are the point of this list: 0 leaves just the axis, 180 a half space, 360 and
    // more the whole sphere, and negative values nothing.
    const int32_t arcs[] = {0, 1, 45, 90, 91, 120, 179, 180, 270, 359, 360, 361, 720, -1, -90};
    uint32_t seed = 99;
    // A small generator with a fixed seed, so each run tests the same points and a failure can be
    // repeated. The unsigned product wraps at 32 bits, and the division by 2 to the 32nd gives a
    // number from 0 up to 1.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    int32_t lit = 0, dark = 0;
    for (const Axis& axis : axes) {
        l->position = axis.position;
        l->orientation.setRow(2, axis.row);
        const double aLength = std::sqrt(double(axis.row.x) * axis.row.x + double(axis.row.y) * axis.row.y +
                                         double(axis.row.z) * axis.row.z);
        // The stored axis may have another length or none. The points are built from a unit axis,
        // with z standing in where there is none.
        const Vec3 u = aLength > 0 ? axis.row * float(1.0 / aLength) : Vec3(0, 0, 1);
        const Vec3 v = axis.across;
        // The cross product gives the third direction, so that v and w span the circle round the
        // axis on which the rim points are turned.
        const Vec3 w = Vec3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        for (int32_t arc : arcs) {
            l->arc = arc;
            l->refreshShading();
            // The light's own place and a point straight ahead are the two cases on the axis
            // itself.
            std::vector<Vec3> points = {l->position, l->position + u * 2.0f};
            // Straight behind, where rounding can put the cosine past -1.
            for (float back : {0.1f, 1.0f, 2.08786559f, 3.3f, 17.0f}) points.push_back(l->position - axis.row * back);
            // Round the rim, inside and outside by a hair, at several
            // distances and turns about the axis, then anywhere.
            for (double offset : {0.0, 1e-7, -1e-7, 1e-6, -1e-6, 1e-5, -1e-5, 1e-4, -1e-4, 1e-3, -1e-3, 0.5, -0.5}) {
                for (double distance : {1e-3, 1.0, 37.0}) {
                    for (int turn = 0; turn < 4; ++turn) {
                        // The offset is in degrees and moves the point just inside or outside half
                        // the arc. The smallest offsets fall where a cosine in float can no longer
                        // decide.
                        const double t = (arc * 0.5 + offset) * std::numbers::pi / 180.0;
                        const double phi = next() * 2.0 * std::numbers::pi;
                        const double along = std::cos(t), off = std::sin(t);
                        const double ox = off * std::cos(phi), oy = off * std::sin(phi);
                        points.push_back(Vec3(float(l->position.x + distance * (along * u.x + ox * v.x + oy * w.x)),
                                              float(l->position.y + distance * (along * u.y + ox * v.y + oy * w.y)),
                                              float(l->position.z + distance * (along * u.z + ox * v.z + oy * w.z))));
                    }
                }
            }
            // With these 200 an arc has 2 + 5 + 156 + 200 = 363 points, which makes 27225 over the
            // 15 arcs and 5 axes.
            for (int i = 0; i < 200; ++i)
                points.push_back(l->position + Vec3(float(next() * 60 - 30), float(next() * 60 - 30),
                                                    float(next() * 60 - 30)));
            for (const Vec3& p : points) {
                const bool expected = referenceLit(*l, p);
                // The radius of 1000 is far larger than the distances used, so a black answer
                // comes from the cone and not from the falloff.
                const bool got = at(*l, p) != Vec3();
                if (got != expected) {
                    ADD_FAILURE() << "axis " << axis.name << ", arc " << arc << ", point " << p.x << " " << p.y
                                  << " " << p.z << ": lit " << got << ", the angle says " << expected;
                }
                (got ? lit : dark) += 1;
            }
        }
    }
    // These counts guard the test itself: the points have to fall on both sides of the rim, and
    // the rounding past -1 has to occur at least once.
    EXPECT_GT(lit, 1000);
    EXPECT_GT(dark, 1000);
    EXPECT_GT(pastTheBack, 0);
}

// A flash (a muzzle light) plays its flicker once and goes out; the World's
// light pass then destroys it. Without a flicker it lasts one think. A map
// light with the same flicker goes on. A saved game keeps the flash a flash.
TEST_F(LightTest, AFlashGoesOutAfterItsFlickerAndIsDestroyed) {
    struct Case {
        const char* flicker;
        bool once;
        int32_t thinks;  // until it went out; 50: never
    } cases[] = {{"", true, 1}, {"abc", true, 3}, {"a", true, 1}, {"abc", false, 50}, {"", false, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flicker) + (c.once ? " flash" : " map light"));
        Light* l = light(3.0f);
        l->intensity = c.flicker;
        if (c.once) l->setFlashOnce();
        int32_t n = 0;
        // The limit of 50 ends the loop for map lights, which do not go out.
        while (l->alive && n < 50) {
            l->think();
            ++n;
        }
        EXPECT_EQ(n, c.thinks);
        // The handle is taken before the flush, after which the light of a flash may be gone and
        // its pointer must not be used.
        const EntityHandle h = l->selfHandle;
        world.tickLights();
        world.flushDeletes();
        EXPECT_EQ(std::count(world.lights.begin(), world.lights.end(), h), c.once ? 0 : 1);
        // A map light is still there after the pass and has to be removed by hand, while the flash
        // has already been taken away.
        if (!c.once) l->destroy();
    }
    Light* l = light(3.0f);
    l->intensity = "abc";
    l->setFlashOnce();
    worldSavedGame = true;
    const auto record = recordOf(*l);
    Light* back = Light::create();
    const bool read = readRecord(*back, record);
    // The flag goes off before the check, because a failed check leaves the test at once and would
    // pass the flag on to the tests after it.
    worldSavedGame = false;
    ASSERT_TRUE(read);
    EXPECT_EQ(back->flashOnce, 1);
    Light* fresh = Light::create();
    ASSERT_TRUE(readRecord(*fresh, recordOf(*l)));  // a light file: no flash
    EXPECT_EQ(fresh->flashOnce, 0);
}

TEST_F(LightTest, StoredRecordClampsTheRateAndKeepsARidingLightWhenSaved) {
    Light* l = light(3.0f);
    // A rate below the least one allowed. The light keeps it when it is set directly, and reading
    // the record raises it to 66.
    l->rate = 10;
    Light* back = Light::create();
    ASSERT_TRUE(readRecord(*back, recordOf(*l)));
    EXPECT_EQ(back->rate, 66);
    // Creating and then reading a light must list it once. A second entry would make the World
    // handle it twice.
    EXPECT_EQ(std::count(world.lights.begin(), world.lights.end(), back->selfHandle), 1);
    back->reset();  // a light reset again stays listed once
    EXPECT_EQ(std::count(world.lights.begin(), world.lights.end(), back->selfHandle), 1);

    TestEntity* carrier = entity<TestEntity>(Vec3(5, 0, 5));
    l->setLinkedHandle(carrier->selfHandle);
    l->setAttachFrame(Matrix3(Vec3(0, 1, 0)));
    // Moves the light to its carrier through the frame, here one unit up. The position and the
    // frame are then compared round a save, which must leave both as they are.
    l->updateAttachment();
    const Vec3 where = l->position;
    recordOf(*l);  // saving changes nothing
    EXPECT_EQ(l->attachFrame.translation, Vec3(0, 1, 0));
    EXPECT_EQ(l->position, where);
    EXPECT_TRUE(l->alive);

    l->setScriptState(0);
    EXPECT_EQ(l->onOff, 0);
    EXPECT_EQ(l->scriptState(), 0);
    const EntityHandle h = l->selfHandle;
    l->destroy();
    // The light leaves the list when it is destroyed and does not wait for the deletions to be
    // flushed.
    EXPECT_EQ(std::count(world.lights.begin(), world.lights.end(), h), 0);
}

// ---- Vehicle weapon ----

class TurretTest : public EffectsTest {
protected:
    // Hands back the turret and, through the reference, its carrier. The carrier is set both as
    // the link and as the vehicle; a weapon linked to a plain entity refuses to aim.
    VehicleWeapon* turret(Carrier*& carrier) {
        carrier = entity<Carrier>(Vec3(10, 0, 10));
        VehicleWeapon* v = VehicleWeapon::create();
        v->setLinkedHandle(carrier->selfHandle);
        v->vehicle = carrier->selfHandle;
        v->position = carrier->position;
        v->modes[0].enable = 1;
        return v;
    }
    static float degrees(float h) { return float(double(h) * 180.0 / std::numbers::pi); }
    // A point 10 units away, with 0 degrees along +z and 90 along +x, the same sense in which
    // heading counts.
    static Vec3 pointAt(const Vec3& from, double deg) {
        const double r = deg * std::numbers::pi / 180.0;
        return Vec3(from.x + float(10.0 * std::sin(r)), from.y, from.z + float(10.0 * std::cos(r)));
    }
    // Sets the direction directly, without a turn, so that a test can begin at any angle.
    static void face(VehicleWeapon& v, double deg) { v.orientation.fromEuler(Vec3(0.0f, float(deg * std::numbers::pi / 180.0), 0.0f)); }
};

// The angle runs from 0 up to a full turn and has no negative values: (-1, 0) is three quarters of
// a turn, 4.712389, and not a negative quarter. No direction gives 0.
TEST_F(TurretTest, HeadingsAndReset) {
    EXPECT_EQ(VehicleWeapon::heading(1, 0), 1.5707964f);
    EXPECT_EQ(VehicleWeapon::heading(-1, 0), 4.712389f);
    EXPECT_EQ(VehicleWeapon::heading(0, 0), 0.0f);
    EXPECT_NEAR(VehicleWeapon::heading(-1, -1), 3.926991f, 1e-6f);
    Carrier* c;
    VehicleWeapon* v = turret(c);
    EXPECT_EQ(v->currentAction, String("Parked"));
    EXPECT_TRUE(v->destReached);
    EXPECT_TRUE(v->target.isNull());
    EXPECT_TRUE(v->mapFlags & VehicleWeapon::renderFlag);
    EXPECT_TRUE(v->isVehicleWeapon());
}

TEST_F(TurretTest, TurnsFiveDegreesAThinkAndFiresTheWaitingAttack) {
    Carrier* c;
    VehicleWeapon* v = turret(c);
    TestEntity* target = entity<TestEntity>(pointAt(c->position, 30.0));
    // All zeros mean that the attack is waiting for the turn to end. The carrier is not asked
    // until then, as the count below shows.
    EXPECT_EQ(v->aimAt(target->selfHandle, 2), AttackCheck{});  // zeros: turning
    EXPECT_EQ(v->target, target->selfHandle);
    EXPECT_EQ(c->checks, 0);
    int32_t thinks = 0;
    while (!v->destReached && thinks < 20) {
        v->think();
        ++thinks;
    }
    // Thirty degrees at five a think make six thinks, and the last of them also fires.
    EXPECT_EQ(thinks, 6);
    EXPECT_NEAR(degrees(v->ownHeading()), 30.0f, 1e-3f);
    EXPECT_EQ(c->checks, 1);  // the waiting attack fired
    // The waiting target is cleared once the attack is made, while the combat info keeps the
    // target and location for what follows.
    EXPECT_TRUE(v->target.isNull());
    EXPECT_EQ(v->combatInfo.target, target->selfHandle);
    EXPECT_EQ(v->combatInfo.location, 2);

    // From 350 towards 10 degrees: through 0, with positive steps.
    face(*v, 350.0);
    v->moveTo(pointAt(v->position, 10.0), false, 0, 0, 0);
    v->think();
    EXPECT_NEAR(degrees(v->ownHeading()), 355.0f, 1e-3f);
    // The next two thinks go from 355 to 0 and on to 5. Going the long way round would have turned
    // it down to 340 instead.
    v->think();
    v->think();
    EXPECT_NEAR(degrees(v->ownHeading()), 5.0f, 1e-3f);
}

TEST_F(TurretTest, NearTargetsFireAtOnceAndRefusalsChangeNothing) {
    Carrier* c;
    VehicleWeapon* v = turret(c);
    // Ten degrees off is near enough to fire without turning, while the 20 degrees of the other
    // target are not.
    TestEntity* near = entity<TestEntity>(pointAt(c->position, 10.0));
    EXPECT_EQ(v->aimAt(near->selfHandle, 0), c->answer);
    EXPECT_EQ(c->checks, 1);
    EXPECT_TRUE(v->destReached);

    TestEntity* far = entity<TestEntity>(pointAt(c->position, 20.0));
    // The second target gets zeros and a turn, and the count stays at 1, so no check was made for
    // it yet.
    EXPECT_EQ(v->aimAt(far->selfHandle, 0), AttackCheck{});
    EXPECT_FALSE(v->destReached);
    EXPECT_EQ(c->checks, 1);

    // Attached to a plain entity: refused, unchanged, nothing stored.
    VehicleWeapon* plain = VehicleWeapon::create();
    // A plain entity instead of a carrier, standing at the same place, so the refusal comes from
    // what it is and not from the angle or distance.
    TestEntity* base = entity<TestEntity>(Vec3(10, 0, 10));
    plain->setLinkedHandle(base->selfHandle);
    plain->position = base->position;
    EXPECT_EQ(plain->aimAt(near->selfHandle, 0), AttackCheck::refusal());
    EXPECT_EQ(plain->attack(near->position), AttackCheck::refusal());
    // A refused order must leave nothing waiting, or the weapon could turn and fire later by
    // itself.
    EXPECT_TRUE(plain->target.isNull());
    EXPECT_EQ(plain->currentAction, String("Parked"));
}

TEST_F(TurretTest, ReleaseFollowingAndStoredAction) {
    kit.data.write("sprites/fx/turret.spr", sprite_file::effectBytes({{"Parked", {0}, 0, 0.0f, {}}, {"Attack", {0, 1, 2}, 0, 0.0f, {}}}));
    Carrier* c;
    VehicleWeapon* v = turret(c);
    Unusable::setDataSprite(*v, String("sprites/fx/turret.spr"));
    v->setAction(String("Attack"));
    EXPECT_EQ(v->currentAction, String("Attack"));
    // The sprite has no sequence of this name, so the action falls back to "Parked" and does not
    // keep a name that cannot be shown.
    v->setAction(String("Dance"));
    EXPECT_EQ(v->currentAction, String("Parked"));

    WarningCapture warnings;
    // No attack was stored, so there is nothing to release: the call warns and returns.
    v->onSequenceRelease(Integer3{0, 4, 8});
    EXPECT_TRUE(warnings.saw("onSequenceRelease called with no combat info set."));

    c->position = Vec3(30, 0, 30);
    // The weapon takes over the carrier's position when it thinks, not when the carrier moves.
    v->think();
    EXPECT_EQ(v->position, c->position);

    v->setAction(String("Attack"));
    const std::string saved = recordOf(*v);
    EXPECT_EQ(v->sequenceFrame, 0);  // saving did not replay it
    v->think();
    // The think moves the sequence on, so that the frame after reading can be told from the one
    // that was playing.
    const uint16_t playing = v->sequenceFrame;
    ASSERT_TRUE(readRecord(*v, saved));
    EXPECT_EQ(v->currentAction, String("Attack"));
    EXPECT_NE(v->sequenceFrame, playing);  // reading replayed the sequence

    // A turn saved half-way goes on after loading.
    v->moveTo(pointAt(v->position, 40.0), false, 0, 0, 0);
    v->think();
    const std::string turning = recordOf(*v);
    VehicleWeapon* copy = VehicleWeapon::create();
    ASSERT_TRUE(readRecord(*copy, turning));
    // One think before the save and four after it turn 25 of the 40 degrees, so the two are
    // compared in the middle of the turn.
    for (int i = 0; i < 4; ++i) {
        v->think();
        copy->think();
    }
    EXPECT_EQ(copy->destReached, v->destReached);
    EXPECT_EQ(copy->ownHeading(), v->ownHeading());
}

}  // namespace

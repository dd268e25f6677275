// A 20-round burst resolved twice from one generator state, a fading blood
// pool, a light riding on an actor and a door's picture rectangle saved
// midway ("save, reload, go on" equals "go on"), the fire modes' choice
// lists of the editor, a shot showing no sequence, and an actor loading
// real punch and kick weapons from entity files.
#include <sstream>
#include <tuple>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "tests/model/core/rules_test_util.h"
#include "tests/model/entity/usable/door_sprite.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_light.h"
#include "model/world/world-file.h"
#include "tools/sprite_file.h"

namespace {

using namespace usable_test;
using world_test::place;

constexpr const char* burstShot = "sprites/fx/burst_shot.spr";
constexpr const char* burstBoom = "sprites/fx/burst_boom.spr";

// A target that writes down every hit it takes.
class Struck : public world_test::TestEntity {
public:
    std::vector<std::tuple<int32_t, int32_t, int32_t>> hits;  // amount, rounds, location
    void takeDamage(CombatMessage& m) override { hits.emplace_back(m.amount, m.rounds, m.location); }
};

class BurstSaveTest : public WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
        kit.data.write(burstShot, sprite_file::effectBytes({{"default", {0, 1, 2, 3}, 0, 0.0f, {1.5f, 1.5f, 2, 2}}}));
        kit.data.write(burstBoom, sprite_file::effectBytes({{"default", {0, 1}, 0, 0.0f, {}},
                                               {"floor", {0, 1}, 0, 0.0f, {}}}));
        for (const char* file : {"Plasma.ent", "PlasmaImpact.ent"}) {
            Light* l = Light::create();
            l->radius = 3.0f;
            kit.data.write(std::string(WeaponLightFX::folder) + file, entityFileOf(*l));
            l->destroy();
        }
        world.flushDeletes();
    }
    template <class T>
    T* at(const Vec3& p) {
        T* e = world_test::make<T>("e");
        place(*e, p);
        return e;
    }
    std::vector<Unusable*> spritesOf(const Entity& owner) { return usable_test::spritesOf(world, owner); }

    // What one burst leaves behind, compared by value between two runs.
    struct Outcome {
        std::vector<std::tuple<int32_t, int32_t, int32_t>> hits;
        std::vector<std::tuple<int32_t, float, float, float, int32_t, int32_t>> effects;  // state, position, rounds, amount
        std::vector<std::string> impactSequences;
        size_t lights = 0;
        uint32_t generator = 0;
        bool operator==(const Outcome&) const = default;
    };

    Outcome burst(uint32_t seed) {
        world.randomState.setSeed(seed);
        auto* attacker = at<world_test::TestEntity>(Vec3(10, 0, 10));
        auto* target = at<Struck>(Vec3(24, 0, 10));
        auto* w = made<Weapon>("Weapon");
        w->calibreName = "9mm";
        w->minimumDamage = 4;
        w->maximumDamage = 12;
        w->projectileSprite = burstShot;
        w->modes[0].enable = 1;
        w->modes[0].lightFx = "BurstPlasma";
        w->modes[0].impactFx = burstBoom;
        std::vector<CombatFX*> fxs;
        for (int32_t i = 0; i < 20; ++i) {
            CombatMessage m;
            m.attacker = attacker->selfHandle;
            m.target = target->selfHandle;
            m.weapon = w->selfHandle;
            m.origin = Vec3(10, 1, 10);
            m.aimPoint = Vec3(24.0f + 0.1f * float(i % 4), 1, 10);
            m.rounds = i % 5 == 4 ? 0 : 1;  // every fifth round misses
            m.location = i % 3;
            CombatFX* fx = CombatFX::create();
            fx->launch(m, false, false);
            fxs.push_back(fx);
        }
        // Every projectile flies until it lands.
        for (int32_t step = 0; step < 50; ++step)
            for (CombatFX* fx : fxs)
                for (Unusable* u : spritesOf(*fx))
                    if (u->spriteName == String(burstShot)) u->think();
        Outcome o;
        o.hits = target->hits;
        for (CombatFX* fx : fxs) {
            o.effects.emplace_back(fx->state, fx->position.x, fx->position.y, fx->position.z, fx->combatInfo.rounds,
                                   fx->combatInfo.amount);
            for (Unusable* u : spritesOf(*fx)) o.impactSequences.push_back(std::string(u->sequenceName.c_str()));
        }
        world.flushDeletes();
        // Projectile lights went out with their projectiles; the tick's light
        // pass drops them.
        world.tickLights();
        for (EntityHandle h : world.lights)
            if (auto* l = as<Light>(h); l && !l->deleted && l->alive) ++o.lights;
        o.generator = world.randomState.seed();
        // Clear the stage for the next run.
        for (CombatFX* fx : fxs) {
            for (Unusable* u : spritesOf(*fx)) u->destroy();
            fx->destroy();
        }
        for (EntityHandle h : std::vector<EntityHandle>(world.lights.begin(), world.lights.end()))
            if (Entity* l = liveEntity(h)) l->destroy();
        for (Entity* e : {static_cast<Entity*>(attacker), static_cast<Entity*>(target), static_cast<Entity*>(w)})
            e->destroy();
        world.flushDeletes();
        return o;
    }
};

TEST_F(BurstSaveTest, ABurstResolvedTwiceFromOneStateIsTheSame) {
    const Outcome first = burst(1234);
    // The burst did its work: 16 hits landed, every effect reached its impact.
    ASSERT_EQ(first.hits.size(), 16u);
    EXPECT_EQ(first.effects.size(), 20u);
    EXPECT_EQ(first.impactSequences.size(), 20u);
    EXPECT_EQ(first.lights, 20u);  // one impact light each
    for (const auto& e : first.effects) EXPECT_EQ(std::get<0>(e), int32_t(CombatFX::Impact));
    EXPECT_NE(first.generator, 1234u);
    const Outcome again = burst(1234);
    EXPECT_TRUE(again == first);
    EXPECT_EQ(again.hits, first.hits);
    EXPECT_EQ(again.generator, first.generator);
    // Another state gives other damage, so the comparison above can fail.
    EXPECT_FALSE(burst(99) == first);
}

TEST_F(BurstSaveTest, AFadingBloodPoolSavedMidwayFadesAsIfNeverSaved) {
    auto* attacker = at<world_test::TestEntity>(Vec3(10, 0, 10));
    auto* victim = at<world_test::TestEntity>(Vec3(14, 0, 10));
    world.randomState.setSeed(321);
    CombatFX* pool = CombatFX::create();
    CombatMessage m;
    m.attacker = attacker->selfHandle;
    m.target = victim->selfHandle;
    pool->spawnBloodPool(m, false);
    pool->think();  // one fade step
    ASSERT_FALSE(pool->deleted);

    const int32_t frame = pool->animationFrame;
    const float next = pool->nextEngineThink;
    const Vec3 where = pool->position;
    const std::string saved = recordOf(*pool, false);  // as a saved game holds it
    EXPECT_EQ(pool->animationFrame, frame);  // saving changes nothing
    EXPECT_EQ(pool->nextEngineThink, next);
    EXPECT_EQ(pool->position, where);
    EXPECT_EQ(recordOf(*pool, false), saved);

    CombatFX* back = CombatFX::create();
    ASSERT_TRUE(readRecord(*back, saved, false));
    EXPECT_EQ(back->state, int32_t(CombatFX::FadingPool));
    EXPECT_EQ(back->animationFrame, frame);
    EXPECT_EQ(back->nextEngineThink, next);
    EXPECT_EQ(back->position, where);

    // Go on from the same generator state: the same frames at the same times.
    const auto goOn = [&](CombatFX& fx) {
        world.randomState.setSeed(555);
        std::vector<std::pair<int32_t, float>> steps;
        for (int32_t n = 0; n < 20 && !fx.deleted; ++n) {
            fx.think();
            steps.emplace_back(fx.animationFrame, fx.deleted ? 0.0f : fx.nextEngineThink);
        }
        EXPECT_TRUE(fx.deleted);
        return steps;
    };
    const auto original = goOn(*pool);
    EXPECT_EQ(goOn(*back), original);
    EXPECT_EQ(original.size(), size_t(frame));
}

TEST_F(BurstSaveTest, ALightRidingOnAnActorSavedMidwayFollowsItAsIfNeverSaved) {
    Actor* carrier = actorWith();
    place(*carrier, Vec3(5, 0, 5));
    Light* l = Light::create();
    l->radius = 3.0f;
    l->intensity = "amz";
    l->rate = 100;
    l->refreshShading();
    // As a burst hangs it on its carrier: linked, riding above its origin.
    l->setLinkedHandle(carrier->selfHandle);
    l->setAttachFrame(Matrix3(Vec3(0.0f, 1.0f, 0.5f)));
    l->updateAttachment();
    l->think();
    const Vec3 where = l->position;
    const int32_t flicker = l->intensityPosition;
    ASSERT_NE(flicker, 0);
    // A mission or entity file holds neither the frame nor the letter.
    const std::string mission = recordOf(*l, false);
    EXPECT_EQ(mission.find("Attach Frame"), std::string::npos);
    EXPECT_EQ(mission.find("Intensity Position"), std::string::npos);
    worldSavedGame = true;
    const std::string saved = recordOf(*l, false);  // as a saved game holds it
    EXPECT_EQ(l->position, where);  // saving changes nothing
    EXPECT_EQ(l->intensityPosition, flicker);
    EXPECT_EQ(l->attached, carrier->selfHandle);
    EXPECT_TRUE(l->alive);

    Light* back = Light::create();
    ASSERT_TRUE(readRecord(*back, saved, false));
    worldSavedGame = false;
    EXPECT_EQ(back->attached, carrier->selfHandle);
    EXPECT_EQ(back->position, where);
    EXPECT_EQ(back->attachFrame.translation, l->attachFrame.translation);
    EXPECT_EQ(back->intensityPosition, flicker);
    EXPECT_EQ(back->nextEngineThink, l->nextEngineThink);
    EXPECT_TRUE(back->alive);
    EXPECT_EQ(back->intensity, l->intensity);
    EXPECT_EQ(back->radius, l->radius);
    EXPECT_EQ(back->rate, l->rate);

    // The actor walks on; both lights ride along and flicker in step.
    const Vec3 probe(9.0f, 1.0f, 9.0f);
    for (int32_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        place(*carrier, Vec3(6.0f + float(n), 0.0f, 8.0f));
        for (Light* light : {l, back}) {
            light->think();
            light->updateAttachment();
        }
        EXPECT_EQ(back->position, l->position);
        EXPECT_EQ(back->position, carrier->position + Vec3(0.0f, 1.0f, 0.5f));
        Vec3 a, b;
        const Vec3 d = probe - l->position;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        l->lightAt(a, probe, d2);
        back->lightAt(b, probe, d2);
        EXPECT_EQ(a, b);
    }
}

// A shot saved in flight through the World's file flies on as if never
// saved: its effect keeps its place off the map and selects no sprite of
// its own (it only remembers the trail), and the light riding on its flying
// picture, read before that picture when it sits in a lower slot, keeps its
// carrier instead of losing the link to a handle not read yet.
TEST_F(BurstSaveTest, AShotSavedInFlightInAWorldFileFliesOnAsIfNeverSaved) {
    world_test::ScriptedClient client;
    client.setServer(new world_test::RecordingServer());
    // Bodies with a sprite, whose box a loaded game takes from it again.
    kit.data.write("crate.spr", usable_object::doorSprite(4, 8, 1));
    auto body = [&](const Vec3& at) {
        auto* b = made<Breakable>("Breakable");
        EXPECT_TRUE(b->setSprite(String("crate.spr")));
        b->position = at;
        b->updateMapBounds();
        return b;
    };
    Breakable* attacker = body(Vec3(10, 0, 10));
    Breakable* target = body(Vec3(24, 0, 10));
    auto* w = made<Weapon>("Weapon");
    w->calibreName = "9mm";
    w->projectileSprite = burstShot;
    w->modes[0].enable = 1;
    w->modes[0].lightFx = "BurstPlasma";
    w->modes[0].impactFx = burstBoom;
    // Free slots that the effect, its picture and the light take, the
    // picture's above the light's.
    std::vector<Entity*> spare;
    for (int i = 0; i < 3; ++i) spare.push_back(made<Breakable>("Breakable"));
    for (Entity* e : spare) e->destroy();
    world.flushDeletes();

    CombatMessage m;
    m.attacker = attacker->selfHandle;
    m.target = target->selfHandle;
    m.weapon = w->selfHandle;
    m.origin = Vec3(10, 1, 10);
    m.aimPoint = Vec3(24, 1, 10);
    m.rounds = 1;
    CombatFX* fx = CombatFX::create();
    fx->launch(m, false, false);
    const std::vector<Unusable*> pictures = spritesOf(*fx);
    ASSERT_EQ(pictures.size(), 1u);
    const EntityHandle shot = pictures[0]->selfHandle, effect = fx->selfHandle;
    EntityHandle lightHandle;
    for (EntityHandle h : world.lights)
        if (auto* l = as<Light>(h); l && l->attached == shot) lightHandle = h;
    ASSERT_FALSE(lightHandle.isNull());
    ASSERT_LT(lightHandle.index, shot.index) << "the light is read before its carrier";

    const auto syncs = [&] {
        std::vector<std::string> out;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            Entity* e = world.entityTable[i].entity;
            out.push_back(e == world.nullEntity ? std::string("-")
                                                : entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(e->writeSyncState(o)); }));
        }
        return out;
    };
    // Steps of the flight (it lands on the third) and the World's light
    // pass: the sync records of every slot after each.
    const auto goOn = [&] {
        std::vector<std::vector<std::string>> steps;
        for (int32_t n = 0; n < 6; ++n) {
            if (auto* u = as<Unusable>(shot)) u->think();
            world.tickLights();
            steps.push_back(syncs());
        }
        return steps;
    };
    as<Unusable>(shot)->think();
    world.tickLights();

    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", world_test::worldFileOf(world, false, &client));
    const std::string save = world_test::worldFileOf(world, true, &client);
    const std::vector<std::string> atSave = syncs();
    const auto played = goOn();
    ASSERT_TRUE(played[0][lightHandle.index - 1] != atSave[lightHandle.index - 1]) << "the light rode along";
    ASSERT_NE(as<CombatFX>(effect), nullptr);
    ASSERT_EQ(as<CombatFX>(effect)->state, int32_t(CombatFX::Impact)) << "the shot landed";

    ASSERT_TRUE(world_test::loadSavedGame(world, save, &client));
    worldSavedGame = false;
    auto* light = as<Light>(lightHandle);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->attached, shot);
    EXPECT_TRUE(light->alive);
    auto* back = as<CombatFX>(effect);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->state, int32_t(CombatFX::ProjectileFlight));
    EXPECT_EQ(back->position, Vec3(10, 1, 10));
    EXPECT_EQ(back->spriteIndex, 0);
    EXPECT_TRUE(back->sequenceName.isEmpty());
    EXPECT_TRUE(world_test::worldFileOf(world, true, &client) == save) << "the loaded game saves other bytes";
    const std::vector<std::string> loaded = syncs();
    ASSERT_EQ(loaded.size(), atSave.size());
    for (size_t i = 0; i < atSave.size(); ++i) EXPECT_TRUE(loaded[i] == atSave[i]) << "slot " << i + 1;
    const auto again = goOn();
    for (size_t n = 0; n < played.size(); ++n) {
        SCOPED_TRACE(n);
        for (size_t i = 0; i < played[n].size(); ++i) EXPECT_TRUE(again[n][i] == played[n][i]) << "slot " << i + 1;
    }
}

// The picture's rectangle ("ImageRect") a saved game holds is the one the
// entity shows after loading, though the fix-ups of reading choose its
// sequence's picture afresh: a loaded game saves the bytes it was loaded
// from.
TEST_F(BurstSaveTest, ADoorLoadsFromASavedGameShowingTheRectangleItWasSavedWith) {
    kit.data.write("door.spr", usable_object::doorSprite(4, 8, 1));
    auto* door = made<Door>("Door");
    ASSERT_TRUE(door->setSprite(String("door.spr")));
    place(*door, Vec3(5, 0, 5));
    door->postLoad();
    // A rectangle the sequence has moved past, as a frame step leaves it.
    const Rect shown = door->spriteExtent;
    door->spriteExtent = Rect{shown.left - 2, shown.top, shown.right + 2, shown.bottom};
    worldSavedGame = true;
    const std::string saved = recordOf(*door, false);
    auto* back = made<Door>("Door");
    ASSERT_TRUE(readRecord(*back, saved, false));
    back->postLoad();
    back->restoreSavedState();  // as loading a World does, after the fix-ups
    EXPECT_EQ(recordOf(*back, false), saved);
    worldSavedGame = false;
    EXPECT_EQ(back->spriteExtent, door->spriteExtent);
}

// A shot that shows no sequence loads showing none: the fix-ups set its
// sprite again, which selects the sprite's "default", and a shot's sequence
// ending ends the shot.
TEST_F(BurstSaveTest, AShotShowingNoSequenceLoadsShowingNone) {
    CombatFX* shot = CombatFX::create();
    shot->state = CombatFX::ProjectileFlight;
    ASSERT_TRUE(shot->setSprite(String(burstShot)));
    ASSERT_FALSE(shot->sequence.steps.empty());
    // Its sprite chosen, no sequence shown; the name it keeps is an impact's.
    shot->sequence = AnimationRecord();
    shot->sequenceName = "floor";
    place(*shot, Vec3(10, 1, 10));
    worldSavedGame = true;
    const std::string saved = recordOf(*shot, false);
    CombatFX* back = CombatFX::create();
    ASSERT_TRUE(readRecord(*back, saved, false));
    back->postLoad();
    back->restoreSavedState();  // as loading a World does, after the fix-ups
    EXPECT_EQ(recordOf(*back, false), saved);
    worldSavedGame = false;
    EXPECT_TRUE(back->sequence.steps.empty());
    EXPECT_TRUE(back->sequence.name.isEmpty());
    EXPECT_EQ(back->sequenceName, String("floor"));
    EXPECT_EQ(back->state, int32_t(CombatFX::ProjectileFlight));
    EXPECT_FALSE(back->deleted);
}

TEST_F(BurstSaveTest, TheEditorDescribesFireModeChoiceListsAndHeights) {
    Weapon* w = made<Weapon>("Weapon");
    EntityStream s;
    s.describe(*w, {}, 0, false);
    std::vector<String> lights;
    WeaponLightFX::names(lights);
    int32_t seen = 0;
    for (const EntityStreamField& f : s.records) {
        const std::string name(f.name.c_str());
        if (name == "Light FX") {
            ++seen;
            EXPECT_EQ(f.allowed, lights);
            EXPECT_EQ(f.listHeight, 18 * 22 + 5);
        } else if (name == "Action Cost (type)" || name == "Impact Sound FX") {
            ++seen;
            EXPECT_FALSE(f.allowed.empty()) << name;
            EXPECT_EQ(f.listHeight, 18 * int32_t(f.allowed.size()) + 5) << name;
        } else if (name == "Weapon Skill" || name == "Range Class" || name == "Spread (Arc)") {
            ++seen;
            EXPECT_FALSE(f.allowed.empty()) << name;
            EXPECT_EQ(f.listHeight, 0) << name;
        }
    }
    EXPECT_EQ(seen, 6 * 6);  // six modes
}

// An actor's punch and kick weapons loaded from real weapon entity files.
TEST_F(BurstSaveTest, AnActorLoadsRealPunchAndKickWeapons) {
    // The kit's race table with its own unarmed lists replaced by two files.
    std::string races;
    std::istringstream lines(rules_test::raceTable());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("punch_", 0) != 0 && line.rfind("kick_", 0) != 0) races += line + "\n";
    ASSERT_TRUE(rules_test::loadGameData(rules_test::aiTable,
                                         races +
                                             "punch_entities = {Fist}\nkick_entities = {Kick}\n"
                                             "punch_table = { {2 0 1 0 0 0} }\nkick_table = { {2 0 1 0 0 0} }\n"));
    for (const auto& [file, minimum] : {std::pair{"Punches/Fist", 2}, std::pair{"Kicks/Kick", 5}}) {
        Weapon* w = made<Weapon>("Weapon");
        w->displayName = file;
        w->itemType = "Unarmed";
        w->minimumDamage = minimum;
        w->modes[0].enable = 1;
        w->modes[0].rangeClass = "Hand2Hand";
        kit.data.write(std::string("entities/weapons/") + file + ".ent", entityFileOf(*w));
        w->destroy();
    }
    world.flushDeletes();
    Actor* a = actorWith();
    a->itemType = "Tribal";
    a->attributes.current.traits[Traits::experience] = 0;
    a->loadUnarmedWeapons();
    Weapon* punch = as<Weapon>(a->unarmedSlot1);
    Weapon* kick = as<Weapon>(a->unarmedSlot2);
    ASSERT_TRUE(punch && kick);
    EXPECT_EQ(punch->displayName, String("Punches/Fist"));
    EXPECT_EQ(kick->displayName, String("Kicks/Kick"));
    EXPECT_TRUE(punch->isUnarmed());
    EXPECT_TRUE(kick->isUnarmed());
    EXPECT_EQ(punch->minimumDamage, 2);
    EXPECT_EQ(kick->minimumDamage, 5);
    EXPECT_EQ(punch->calibre(), String("None"));
    EXPECT_TRUE(punch->hasAmmo());  // usage 0 needs no magazine
    EXPECT_EQ(a->itemInSlot(Actor::Hand1), a->unarmedSlot1);
    EXPECT_EQ(a->itemInSlot(Actor::Hand2), a->unarmedSlot2);
}

}  // namespace

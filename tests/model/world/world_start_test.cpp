// Mission start: the random encounter around the spawn points, placing the
// players' squads, free places and standing heights, and the registration
// and briefing of startMission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/model/entity/entity_file_util.h"
#include "tests/model/world/draw_seeds.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/core/exception.h"
#include "morvane/file/string_file.h"
#include "morvane/sound/sound_manager.h"
#include "support/warning_capture.h"

using namespace world_test;
using entity_file_test::ScopedClass;
using entity_file_test::TestType;

namespace {

// A brain an actor is made with.
class StartBrain : public TestEntity {
public:
    bool isAI() override { return true; }
};

// A brain the registry makes as "BaseAI": the new brain of a computer
// player's squad member. It counts its bindings (a loaded brain binds its
// nature in postLoad).
class FreshBrain : public StartBrain {
public:
    static TestType<FreshBrain> type;
    const ClassType& getClassType() const override { return type; }
    void postLoad() override {
        StartBrain::postLoad();
        ++bindings;
    }
    int32_t bindings = 0;
};
inline TestType<FreshBrain> FreshBrain::type{"BaseAI", 6};

// The registry's "Controller": counts the orders to stand still.
class Leader : public TestEntity {
public:
    static TestType<Leader> type;
    const ClassType& getClassType() const override { return type; }
    bool isController() override { return true; }
    void moveStationary() override { ++stationary; }
    void regroup() override { ++regroups; }
    bool addMember(EntityHandle) override {
        ++added;
        return true;
    }
    int32_t stationary = 0, regroups = 0, added = 0;
};
inline TestType<Leader> Leader::type{"Controller", 6};

// An actor that can be saved and read back: made with a brain linked both
// ways, a box 2 x height x 2 map units centred on its position, its
// "Height" stored; it notes its squad order, get-ups and announcements.
class Trooper : public TestActor {
public:
    class Type : public Entity::ClassType {
    public:
        Entity* create(bool inWorld) override {
            if (!inWorld) return new Trooper();
            Trooper* t = make<Trooper>("trooper");
            StartBrain* b = make<StartBrain>("brain");
            t->setLinkedHandle(b->selfHandle);
            b->setLinkedHandle(t->selfHandle);
            t->ownBrain = b->selfHandle;
            t->shape();
            return t;
        }
        String name() const override { return String("Trooper"); }
        int32_t flags() const override { return 1; }
    };
    static inline Type type;
    Trooper() { className = "Trooper"; }
    const ClassType& getClassType() const override { return type; }
    void stream(EntityStream& s) override {
        Entity::stream(s);
        s.field("Height", &height, 8, KindInt, 0);
        if (s.mode == EntityStream::Read) {
            attached = ownBrain;
            shape();
        }
    }
    void shape() {
        bounds = MapBox{0, 0, 0, 2, height, 2};
        centreOffset = Vec3(-0.25f, 0.0f, -0.25f);
    }
    void setSquadSlot(int32_t n) override { squad = n; }
    int32_t squadSlot() override { return squad; }
    void getUp() override { ++gotUp; }
    EntityHandle itemInSlot(int32_t slot) override { return slot >= 0 && slot < 3 ? slots[slot] : EntityHandle(); }

    EntityHandle ownBrain;
    int32_t height = 8;
    int32_t squad = 0;
    int32_t gotUp = 0;
    EntityHandle slots[3];
};

class SpawnMark : public TestEntity {
public:
    bool isSpawnPoint() override { return true; }
};

// A block of the map: anything that stands or is stopped.
class Block : public TestEntity {};

// Notes each announcement with the wearer's display name and the slot.
class Gear : public TestEntity {
public:
    void onEquip(EntityHandle wearer, int32_t slot) override {
        EntityHandle w = wearer;
        told.push_back(std::string(w.getEntity()->displayName.c_str()) + " " + std::to_string(slot));
    }
    std::vector<std::string> told;
};

class CentreHandler : public RecordingHandler {
public:
    void centreView(Player* p, const Vec3* at) override {
        views.push_back(std::to_string(p - theWorld->players.data()) + " " + std::to_string(at->x) + " " +
                        std::to_string(at->z));
    }
    std::vector<std::string> views;
};

class MissionStart : public WorldTest {
protected:
    MissionStart() { world.handler = &handler; }
    ~MissionStart() override {
        world.handler = nullptr;
        SoundManager::playObserver = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512})); }

    // A block of the map in map units.
    Block* block(const MapBox& b) {
        Block* e = make<Block>("block");
        e->bounds = MapBox{0, 0, 0, b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0};
        e->position = Vec3(float(b.x0) * 0.25f, float(b.y0) * 0.25f, float(b.z0) * 0.25f);
        e->updateMapBounds();
        return e;
    }
    // Flat ground whose top is at height y (map units) over the square.
    Block* ground(int32_t half, int32_t y = 4) { return block(MapBox{-half, y - 4, -half, half, y, half}); }

    SpawnMark* spawnPoint(const Vec3& at, int32_t playerIndex = 0, const char* tag = "") {
        SpawnMark* s = make<SpawnMark>("spawn");
        s->position = at;
        s->playerIndex = playerIndex;
        s->tagName = tag;
        return s;
    }
    // A trooper's entity image, made and saved in the World, then gone.
    std::string image(const char* name, int32_t height = 8, const char* tag = "", Entity::ClassType* type = nullptr) {
        Entity* e = (type ? type : &Trooper::type)->create(true);
        e->displayName = name;
        e->tagName = tag;
        if (auto* t = dynamic_cast<Trooper*>(e)) t->height = height;
        std::string bytes = entity_test::writtenBy(
            [&](BOStream& out) { EXPECT_TRUE(EntityRegistry::saveEntityFile(out, e->selfHandle)); });
        EntityHandle brain = e->attached;
        if (Entity* b = brain.getEntity(); b != world.nullEntity) b->destroy();
        e->destroy();
        world.flushDeletes();
        return bytes;
    }
    void carry(const std::string& bytes) {
        campaign.carriedEntities.push_back(RefPtr<File>(new StringFile(estream_test::stringOf(bytes))));
    }
    // The live troopers in slot order.
    std::vector<Trooper*> troopers() {
        std::vector<Trooper*> out;
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (auto* t = dynamic_cast<Trooper*>(world.entityTable[i].entity); t && !t->deleted) out.push_back(t);
        return out;
    }
    static Entity* linked(Entity* e) {
        EntityHandle h = e->attached;
        return h.getEntity();
    }

    ScopedClass trooperClass{Trooper::type}, brainClass{FreshBrain::type}, leaderClass{Leader::type},
        crateClass{entity_file_test::Crate::type};
    CentreHandler handler;
};

// ---------------------------------------------------------------------------
// Free places and standing heights

TEST_F(MissionStart, StandingHeightsInOrder) {
    struct Case {
        std::vector<int32_t> tops;  // thin slabs' tops, relative to the candidate
        int32_t height;             // of the entity's box
        int32_t found;              // relative height chosen; 99: none
    };
    const Case cases[] = {
        {{0}, 8, 0},         {{-1}, 8, -1},        {{-2}, 8, -2},       {{1}, 8, 1},       {{2}, 8, 2},
        {{3}, 8, 3},         {{-3}, 8, 99},        {{4}, 8, 99},        {{-1, 2}, 1, -1},  {{-2, 1}, 1, -2},
        {{1, 3}, 1, 1},      {{-2, 0}, 1, 0},      {{3, -2}, 1, -2},
        // A slab over the ground leaves no room for a tall box.
        {{0, 6}, 8, 99},
    };
    const Integer3 candidate{40, 20, -12};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tops " << c.tops.front() << " height " << c.height);
        std::vector<Block*> slabs;
        for (int32_t top : c.tops)
            slabs.push_back(block(MapBox{candidate.x - 4, candidate.y + top - 1, candidate.z - 4, candidate.x + 4,
                                         candidate.y + top, candidate.z + 4}));
        Trooper* t = make<Trooper>();
        t->height = c.height;
        t->shape();
        Vec3 out(-1.0f, -1.0f, -1.0f);
        const bool fits = world.findStandingHeight(t->selfHandle, candidate, out);
        EXPECT_EQ(fits, c.found != 99);
        if (fits) {
            EXPECT_EQ(out, Vec3(10.0f, float(candidate.y + c.found) * 0.25f, -3.0f));
        }
        for (Block* b : slabs) b->destroy();
        t->destroy();
        world.flushDeletes();
    }
}

TEST_F(MissionStart, FreePlacesRingByRing) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> pads;  // ground under these (dx, dz) only
        std::pair<int32_t, int32_t> found;              // {99, 99}: none
    };
    const Case cases[] = {
        {{{-1, -1}}, {-1, -1}},
        // The z - r side in rising x, then the x - r side, the z + r side
        // and the x + r side in rising z.
        {{{-1, 1}, {1, -1}}, {1, -1}},
        {{{1, 1}, {-1, 1}}, {-1, 1}},
        {{{0, -2}, {-2, -2}}, {-2, -2}},
        {{{0, 2}, {-2, 0}}, {-2, 0}},
        {{{2, 0}, {0, 2}}, {0, 2}},
        {{{2, 2}, {-3, 3}}, {2, 2}},
        {{{8, 8}}, {8, 8}},
        // The point itself, places off the rings' steps and the ninth ring
        // are never tried.
        {{{0, 0}}, {99, 99}},
        {{{1, 0}}, {99, 99}},
        {{{8, 1}}, {99, 99}},
        {{{9, 0}}, {99, 99}},
    };
    // The point in map units: 1.3 x 4 rounds to 5.
    const Vec3 point(1.3f, 1.0f, -2.0f);
    const int32_t px = 5, py = 4, pz = -8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pads.front().first << "," << c.pads.front().second);
        std::vector<Block*> pads;
        for (auto [dx, dz] : c.pads)
            pads.push_back(block(MapBox{px + dx, py - 1, pz + dz, px + dx + 1, py, pz + dz + 1}));
        Trooper* t = make<Trooper>();
        t->height = 4;
        t->bounds = MapBox{0, 0, 0, 1, 4, 1};
        t->position = Vec3(50.0f, 0.0f, 50.0f);
        const bool placed = world.findFreePosition(t->selfHandle, point);
        EXPECT_EQ(placed, c.found.first != 99);
        if (placed) {
            EXPECT_EQ(t->position, Vec3(float(px + c.found.first) * 0.25f, 1.0f, float(pz + c.found.second) * 0.25f));
        } else {
            EXPECT_EQ(t->position, Vec3(50.0f, 0.0f, 50.0f));
        }
        // Not on the map: placing it leaves it off.
        EXPECT_FALSE(t->isRegistered());
        for (Block* b : pads) b->destroy();
        t->destroy();
        world.flushDeletes();
    }
    // One already on the map has its map box follow.
    ground(40);
    Trooper* t = make<Trooper>();
    t->shape();
    t->updateMapBounds();
    ASSERT_TRUE(world.findFreePosition(t->selfHandle, Vec3(2.0f, 1.0f, 2.0f)));
    EXPECT_EQ(t->position, Vec3(1.75f, 1.0f, 1.75f));
    EXPECT_EQ(t->bounds, (MapBox{6, 4, 6, 8, 12, 8}));
}

// ---------------------------------------------------------------------------
// The squad

TEST_F(MissionStart, SquadInAHexagonFacingOut) {
    for (int i = 0; i < 7; ++i) carry(image(("m" + std::to_string(i)).c_str(), 8, "old"));
    const Vec3 at(10.0f, 2.0f, -4.0f);
    SpawnMark* s = spawnPoint(at, 1, "Squad");
    world.players[1].human = 1;
    world.tickTime = 3.5f;
    world.spawnSquad(s->selfHandle, 1, campaign.carriedEntities, s->tagName);

    const float offsets[7][2] = {{1.5f, 0.0f},    {0.75f, -1.299f}, {-0.75f, -1.299f}, {-1.5f, 0.0f},
                                 {-0.75f, 1.299f}, {0.75f, 1.299f},  {0.75f, 1.299f}};
    std::vector<Trooper*> squad = troopers();
    ASSERT_EQ(squad.size(), 7u);
    std::vector<EntityHandle> tagged;
    world.findByName(String("Squad"), tagged);
    std::vector<EntityHandle> old;
    world.findByName(String("old"), old);
    EXPECT_TRUE(old.empty());
    for (size_t k = 0; k < squad.size(); ++k) {
        SCOPED_TRACE(k);
        Trooper* t = squad[k];
        EXPECT_EQ(t->displayName, String(("m" + std::to_string(k)).c_str()));
        EXPECT_EQ(t->squad, int32_t(k) + 1);
        EXPECT_EQ(t->playerIndex, 1);
        EXPECT_EQ(t->tagName, String("Squad"));
        EXPECT_EQ(tagged.at(k), t->selfHandle);
        EXPECT_EQ(t->gotUp, 1);
        EXPECT_EQ(t->position, Vec3(at.x + offsets[k][0], at.y, at.z + offsets[k][1]));
        EXPECT_TRUE(t->isRegistered());
        // Facing away from the spawn point.
        const Vec3 away = (t->position - at).normalized();
        EXPECT_NEAR(t->facing().x, away.x, 1e-5f);
        EXPECT_NEAR(t->facing().z, away.z, 1e-5f);
        EXPECT_GE(t->nextEngineThink, 3.5f);
        EXPECT_LT(t->nextEngineThink, 4.5f);
        // A human's members keep the brains they came with.
        EXPECT_EQ(linked(t), t->ownBrain.getEntity());
        EXPECT_EQ(dynamic_cast<FreshBrain*>(linked(t)), nullptr);
        EXPECT_NE(t->internalName(), String("Sentry Bot"));
    }
    EXPECT_EQ(world.players[1].startPosition, at);
    EXPECT_EQ(handler.views, std::vector<std::string>{"1 10.000000 -4.000000"});
}

TEST_F(MissionStart, ComputerSquadsGetNewBrains) {
    carry(image("a"));
    carry(image("box", 8, "", &entity_file_test::Crate::type));
    carry(image("b"));
    world.players.resize(3);
    SpawnMark* s = spawnPoint(Vec3(), 2);
    world.spawnSquad(s->selfHandle, 2, campaign.carriedEntities, String());
    std::vector<Trooper*> squad = troopers();
    ASSERT_EQ(squad.size(), 2u);
    // The crate took an entry: b is the third, and stands on the third place.
    EXPECT_EQ(squad[1]->squad, 3);
    EXPECT_EQ(squad[1]->position, Vec3(-0.75f, 0.0f, -1.299f));
    for (Trooper* t : squad) {
        SCOPED_TRACE(t->displayName.c_str());
        auto* brain = dynamic_cast<FreshBrain*>(linked(t));
        ASSERT_NE(brain, nullptr);
        EXPECT_EQ(linked(brain), t);
        EXPECT_EQ(brain->bindings, 1);
        EXPECT_TRUE(t->ownBrain.getEntity()->deleted || t->ownBrain.getEntity() == world.nullEntity);
        EXPECT_EQ(t->internalName(), String("Sentry Bot"));
        EXPECT_EQ(t->playerIndex, 2);
    }
    // No crate is left, and a computer player's view is not centred.
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        EXPECT_TRUE(!dynamic_cast<entity_file_test::Crate*>(e) || e->deleted);
    }
    EXPECT_TRUE(handler.views.empty());

    // A player index that names no player places nothing.
    const size_t before = troopers().size();
    world.spawnSquad(s->selfHandle, 7, campaign.carriedEntities, String());
    EXPECT_EQ(troopers().size(), before);
}

// ---------------------------------------------------------------------------
// Players

PlayerInfo lobby(uint8_t number, const char* name = "Ann") {
    PlayerInfo info;
    info.number = number;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.human = 1;
    info.team = 4;
    info.sessionKey = 77;
    return info;
}

TEST_F(MissionStart, PlayersTakeTheirSpawnPoints) {
    world.players.resize(3);
    carry(image("a"));
    spawnPoint(Vec3(1.0f, 0.0f, 1.0f), 0, "Any");
    spawnPoint(Vec3(2.0f, 0.0f, 2.0f), 2, "Second");
    spawnPoint(Vec3(3.0f, 0.0f, 3.0f), 1, "First");

    // The scenery joins nobody.
    EXPECT_TRUE(world.spawnPlayers(lobby(0)));
    EXPECT_TRUE(troopers().empty());

    PlayerInfo info = lobby(1);
    std::memset(info.name, 'x', sizeof info.name);  // no terminator
    ASSERT_TRUE(world.spawnPlayers(info));
    Player& p = world.players[1];
    EXPECT_EQ(p.used, 1);
    EXPECT_EQ(p.sessionKey, 77u);
    EXPECT_EQ(std::string(p.name), std::string(31, 'x'));
    // Player 1 always plays for team 1.
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.startPosition, Vec3(3.0f, 0.0f, 3.0f));
    ASSERT_EQ(troopers().size(), 1u);
    EXPECT_EQ(troopers()[0]->tagName, String("First"));

    // Twice is refused.
    try {
        world.spawnPlayers(lobby(1));
        ADD_FAILURE() << "no exception";
    } catch (const XRuntime& e) {
        EXPECT_EQ(e.what(), String("world_spawnp_already"));
    }

    // Player 2 has its own; a record naming no player fails.
    ASSERT_TRUE(world.spawnPlayers(lobby(2)));
    EXPECT_EQ(world.players[2].startPosition, Vec3(2.0f, 0.0f, 2.0f));
    EXPECT_EQ(world.players[2].team, 4);
    EXPECT_FALSE(world.spawnPlayers(lobby(3)));
}

TEST_F(MissionStart, AnySpawnPointServesAPlayerWithoutOne) {
    world.players.resize(4);
    SpawnMark* any = spawnPoint(Vec3(5.0f, 0.0f, 5.0f), 0, "Any");
    ASSERT_TRUE(world.spawnPlayers(lobby(3)));
    EXPECT_EQ(any->playerIndex, 3);
    EXPECT_EQ(world.players[3].startPosition, Vec3(5.0f, 0.0f, 5.0f));

    // None left: the view goes to player 1's first entity.
    world.players[1].human = 1;
    TestEntity* mine = make<TestEntity>();
    mine->playerIndex = 1;
    mine->position = Vec3(7.0f, 1.0f, 9.0f);
    WarningCapture warnings;
    ASSERT_TRUE(world.spawnPlayers(lobby(2)));
    EXPECT_EQ(world.players[1].startPosition, Vec3(7.0f, 1.0f, 9.0f));
    EXPECT_EQ(handler.views.back(), "1 7.000000 9.000000");
    EXPECT_EQ(World::observerMode, 0);
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(MissionStart, WithoutAPlaceThePlayerWatches) {
    WarningCapture warnings;
    ASSERT_TRUE(world.spawnPlayers(lobby(1)));
    EXPECT_TRUE(warnings.saw("could not spawn player - entering mission in observer mode"));
    EXPECT_EQ(World::observerMode, 1);
    // A new mission starts without it.
    world.clear();
    EXPECT_EQ(World::observerMode, 0);
}

// ---------------------------------------------------------------------------
// The random encounter

class Encounter : public MissionStart {
protected:
    // The draws of the reseeded generator, in order.
    static uint32_t wallSeed() { return uint32_t(FixedClocks::wallSeconds) * 214013u + 2531011u; }

    void force(const char* name, const char* alignment, std::vector<const char*> files, int32_t count = 1) {
        RandomForce f;
        f.name = name;
        f.alignment = alignment;
        f.minCount = f.maxCount = count;
        for (const char* file : files) {
            f.memberFiles.push_back(String(file));
            f.memberWeights.push_back(1);
        }
        campaign.randomForces.push_back(f);
        campaign.encounters.push_back(String(name));
    }
    void entityFile(const char* path, const char* name, int32_t height = 8) {
        kit.data.write(path, image(name, height));
    }
    void relationsStayAsSet() {
        for (int a = 0; a < World::teamCount; ++a)
            for (int b = 0; b < World::teamCount; ++b) {
                const int8_t want = a == b ? (a == 0 ? 0 : 10) : 0;
                EXPECT_EQ(world.targetRelations[a][b], want);
                EXPECT_EQ(world.currentRelations[a][b], want);
            }
    }
};

TEST_F(Encounter, ForcesAroundTheirSpawnPoints) {
    // Five spawn points on a line, 10 units apart, in slot order.
    std::vector<SpawnMark*> spawns;
    for (int i = 0; i < 5; ++i) spawns.push_back(spawnPoint(Vec3(float(i) * 10.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(std::is_sorted(spawns.begin(), spawns.end(),
                               [](SpawnMark* a, SpawnMark* b) { return a->tileIndex < b->tileIndex; }));
    ground(200);
    world.players.resize(6);
    entityFile("entities/rat.ent", "rat");
    force("Good", "good", {"entities/rat.ent"});
    force("Bad", "bad", {"entities/rat.ent"});
    force("Critter", "critter", {"entities/rat.ent"});
    force("Other", "neutral", {"entities/rat.ent"});

    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    uint32_t s = wallSeed();
    const size_t chosen = drawFrom(s) % 5;
    EXPECT_EQ(World::chosenSpawnPoint, int32_t(chosen));

    // The others by distance from the chosen one, ties in slot order.
    std::vector<size_t> near;
    for (size_t i = 0; i < 5; ++i)
        if (i != chosen) near.push_back(i);
    std::stable_sort(near.begin(), near.end(), [&](size_t a, size_t b) {
        return std::abs(int(a) - int(chosen)) < std::abs(int(b) - int(chosen));
    });

    const uint16_t teams[4] = {1, 2, 3, 0};
    std::vector<Trooper*> placed = troopers();
    ASSERT_EQ(placed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Player& p = world.players[i + 2];
        EXPECT_EQ(p.team, teams[i]);
        EXPECT_TRUE(p.isControllerMode());
        EntityHandle leader = p.controller;
        auto* l = dynamic_cast<Leader*>(leader.getEntity());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->stationary, 1);
        // Its member stands near its spawn point, facing away from it.
        Trooper* t = nullptr;
        for (Trooper* candidate : placed)
            if (candidate->playerIndex == int32_t(i) + 2) t = candidate;
        ASSERT_NE(t, nullptr);
        const Vec3 at = spawns[near[i]]->position;
        EXPECT_LE(std::abs(t->position.x - at.x), 7.5f);
        EXPECT_LE(std::abs(t->position.z - at.z), 7.5f);
        EXPECT_EQ(t->position.y, 1.0f);
        EXPECT_TRUE(t->isRegistered());
        const Vec3 away = (t->position - at).normalized();
        EXPECT_NEAR(t->facing().x, away.x, 1e-5f);
        EXPECT_NEAR(t->facing().z, away.z, 1e-5f);
    }
    for (int a = 0; a < World::teamCount; ++a)
        for (int b = 0; b < World::teamCount; ++b) {
            const int8_t want = (a == 0 && b == 0) ? 0 : (a == b ? 10 : -10);
            EXPECT_EQ(world.targetRelations[a][b], want);
            EXPECT_EQ(world.currentRelations[a][b], want);
        }
    EXPECT_TRUE(campaign.encounters.empty());

    // The players' squad goes to the chosen spawn point, whatever its
    // player index.
    spawns[chosen]->playerIndex = 5;
    carry(image("squad"));
    ASSERT_TRUE(world.spawnPlayers(lobby(1)));
    EXPECT_EQ(world.players[1].startPosition, spawns[chosen]->position);
}

TEST_F(Encounter, DrawsInOrder) {
    // One force of one member at the one other spawn point: the draws are
    // the choice, the count, the pick, z, x, the thinning's keep, then the
    // think jitter.
    SpawnMark* a = spawnPoint(Vec3(0.0f, 1.0f, 0.0f));
    SpawnMark* b = spawnPoint(Vec3(30.0f, 1.0f, 0.0f));
    ground(200);
    world.players.resize(3);
    entityFile("entities/rat.ent", "rat");
    force("Rats", "critter", {"entities/rat.ent"});
    world.tickTime = 2.0f;
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));

    uint32_t s = wallSeed();
    const size_t chosen = drawFrom(s) % 2;
    drawFrom(s);  // the count
    drawFrom(s);  // the pick
    const float dz = float(int32_t(drawFrom(s) % 10) - 5);
    const float dx = float(int32_t(drawFrom(s) % 10) - 5);
    drawFrom(s);  // the thinning's keep: no items
    const float jitter = float(drawFrom(s)) / 32768.0f;
    const Vec3 at = (chosen == 0 ? b : a)->position;
    std::vector<Trooper*> placed = troopers();
    ASSERT_EQ(placed.size(), 1u);
    // The first ring place of the target, in map units: (x - 1, z - 1).
    const Vec3 target(at.x + dx, 1.0f, at.z + dz);
    EXPECT_EQ(placed[0]->position,
              Vec3((std::round(target.x * 4.0f) - 1.0f) * 0.25f, 1.0f, (std::round(target.z * 4.0f) - 1.0f) * 0.25f));
    EXPECT_EQ(placed[0]->nextEngineThink, 2.0f + jitter);
    EXPECT_EQ(world.randomState.seed(), s);
}

TEST_F(Encounter, TooFewSpawnPoints) {
    world.players.resize(3);
    entityFile("entities/rat.ent", "rat");
    force("Rats", "bad", {"entities/rat.ent"});
    ground(200);
    SpawnMark* only = spawnPoint(Vec3(4.0f, 1.0f, 4.0f));
    WarningCapture warnings;
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    EXPECT_TRUE(warnings.saw("not enough spawn points for full random encounter"));
    EXPECT_TRUE(troopers().empty());
    EXPECT_EQ(world.players[2].team, 0);
    EXPECT_FALSE(world.players[2].isControllerMode());
    relationsStayAsSet();
    EXPECT_EQ(campaign.encounters.size(), 1u);
    EXPECT_EQ(World::chosenSpawnPoint, 0);

    // The squad goes to that one spawn point.
    carry(image("squad"));
    ASSERT_TRUE(world.spawnPlayers(lobby(1)));
    EXPECT_EQ(world.players[1].startPosition, only->position);
    EXPECT_EQ(troopers().size(), 1u);
}

TEST_F(Encounter, NoSpawnPointAtAll) {
    world.players.resize(3);
    entityFile("entities/rat.ent", "rat");
    force("Rats", "bad", {"entities/rat.ent"});
    world.randomState.setSeed(5);
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    EXPECT_TRUE(troopers().empty());
    relationsStayAsSet();
    EXPECT_EQ(campaign.encounters.size(), 1u);
    EXPECT_EQ(World::chosenSpawnPoint, -1);
    // Reseeded, and nothing drawn.
    EXPECT_EQ(world.randomState.seed(), wallSeed());

    // Without forces waiting nothing happens, not even the reseed.
    campaign.encounters.clear();
    world.randomState.setSeed(5);
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    EXPECT_EQ(world.randomState.seed(), 5u);
}

TEST_F(Encounter, MembersWithoutRoomAreDestroyed) {
    for (int i = 0; i < 4; ++i) spawnPoint(Vec3(float(i) * 20.0f, 1.0f, 0.0f));
    world.players.resize(3);
    ground(200);
    // A ceiling 3 units over the ground: room for the short ones only.
    block(MapBox{-200, 16, -200, 200, 20, 200});
    entityFile("entities/short.ent", "short", 8);
    entityFile("entities/tall.ent", "tall", 40);
    force("Mixed", "bad", {"entities/short.ent", "entities/tall.ent"}, 6);
    // Unknown forces use up their spawn point; a force whose player does
    // not exist places nothing.
    force("Nobody", "bad", {"entities/short.ent"});
    force("Unknown", "bad", {});
    campaign.randomForces.pop_back();
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    world.flushDeletes();

    // The picks follow the spawn point's choice and the count.
    uint32_t s = wallSeed();
    drawFrom(s);
    drawFrom(s);
    size_t shorts = 0;
    for (int i = 0; i < 6; ++i) shorts += drawFrom(s) % 2 == 0;
    ASSERT_GT(shorts, 0u);
    ASSERT_LT(shorts, 6u);
    std::vector<Trooper*> placed = troopers();
    EXPECT_EQ(placed.size(), shorts);
    for (Trooper* t : placed) {
        EXPECT_EQ(t->displayName, String("short"));
        EXPECT_EQ(t->playerIndex, 2);
    }
    EXPECT_FALSE(world.players[2].isDisabled());
    EXPECT_TRUE(campaign.encounters.empty());
}

// ---------------------------------------------------------------------------
// startMission

TEST_F(MissionStart, StartRegistersAnnouncesAndBriefs) {
    std::vector<std::string> played;
    SoundManager::playObserver = [&](int32_t key, const String& name, bool loop, int32_t type) {
        played.push_back(std::to_string(key) + " " + name.c_str() + " " + std::to_string(loop) + " " +
                         std::to_string(type));
    };
    kit.data.write("missions/m1.txt", "M1_BRIEF = \"Go north.\"\n");
    world.loadSpeechFile(String("missions/m1.txt"));

    world.players.resize(3);
    Trooper* a = make<Trooper>("a");
    a->playerIndex = 1;
    Gear* gun = make<Gear>();
    Gear* armour = make<Gear>();
    a->slots[0] = gun->selfHandle;
    a->slots[2] = armour->selfHandle;
    Trooper* lost = make<Trooper>("lost");
    lost->playerIndex = 9;
    Leader* leader = make<Leader>();
    leader->playerIndex = 2;
    // Preparing the squads clears what each player had pending.
    for (Player& p : world.players) p.pendingExperience = 3.0f;

    ASSERT_TRUE(world.startMission());
    for (const Player& p : world.players) EXPECT_EQ(p.pendingExperience, 0.0f);
    EXPECT_EQ(world.players[1].members, std::list<EntityHandle>{a->selfHandle});
    EXPECT_EQ(world.players[2].controller, leader->selfHandle);
    EXPECT_EQ(gun->told, std::vector<std::string>{"a 0"});
    EXPECT_EQ(armour->told, std::vector<std::string>{"a 2"});
    ASSERT_EQ(world.speechNames.size(), 1u);
    EXPECT_EQ(world.speechNames[0], String("Brief"));
    EXPECT_EQ(world.speechLists[0].size(), 1u);
    EXPECT_EQ(played, std::vector<std::string>{"77777 missions/M1_BRIEF.mp3 0 1"});
}

// A briefing with a title of its own is listed under it, the title its
// text box shows, so the box adds to that entry instead of a second one.
TEST_F(MissionStart, TheBriefingIsListedUnderItsOwnTitle) {
    kit.data.write("missions/m1.txt", "M1_BRIEF = \"Go north.\"\ntitle_M1_BRIEF = \"The Old Road\"\n");
    world.loadSpeechFile(String("missions/m1.txt"));
    ASSERT_TRUE(world.startMission());
    ASSERT_EQ(world.speechNames.size(), 1u);
    EXPECT_EQ(world.speechNames[0], String("The Old Road"));
    world.addSpeechList(String("The Old Road"), String("Go north."));
    EXPECT_EQ(world.speechNames.size(), 1u);
    EXPECT_EQ(world.speechLists[0].size(), 1u);
}

TEST_F(MissionStart, SavedGameSkipsAnnouncementsAndBriefing) {
    kit.data.write("missions/m1.txt", "M1_BRIEF = \"Go north.\"\n");
    world.loadSpeechFile(String("missions/m1.txt"));
    Trooper* a = make<Trooper>("a");
    a->playerIndex = 1;
    Gear* gun = make<Gear>();
    a->slots[0] = gun->selfHandle;
    world.players[1].pendingExperience = 3.0f;
    worldSavedGame = true;
    ASSERT_TRUE(world.startMission());
    worldSavedGame = false;
    EXPECT_EQ(world.players[1].pendingExperience, 0.0f);
    EXPECT_EQ(world.players[1].members, std::list<EntityHandle>{a->selfHandle});
    EXPECT_TRUE(gun->told.empty());
    EXPECT_TRUE(world.speechNames.empty());
}

// A saved game's member lists come back in their order with the Controller
// that leads them: starting the mission neither adds the members again nor
// sorts or regroups them (which would move them off their route and draw
// from the generator); a list the saved game did not bring is made as for a
// mission.
TEST_F(MissionStart, ASavedGamesMemberListsAreKeptAsSaved) {
    for (const bool fromSave : {true, false}) {
        SCOPED_TRACE(fromSave);
        world.clear();
        world.players.resize(3);
        world.players[2].mode = Player::ControllerMode;
        Leader* leader = make<Leader>();
        leader->playerIndex = 2;
        Trooper* a = make<Trooper>("a");
        Trooper* b = make<Trooper>("b");
        a->playerIndex = b->playerIndex = 2;
        world.players[2].pendingExperience = 40.0f;
        if (fromSave) {
            // Saved in the order b, a, and still owed its kills' experience.
            world.players[2].members = {b->selfHandle, a->selfHandle};
            world.players[2].membersFromSave = 1;
        }
        worldSavedGame = true;
        ASSERT_TRUE(world.startMission());
        worldSavedGame = false;
        const std::list<EntityHandle> expected =
            fromSave ? std::list<EntityHandle>{b->selfHandle, a->selfHandle} : std::list<EntityHandle>{a->selfHandle, b->selfHandle};
        EXPECT_EQ(world.players[2].members, expected);
        EXPECT_EQ(world.players[2].controller, leader->selfHandle);
        EXPECT_EQ(leader->added, fromSave ? 0 : 2);
        EXPECT_EQ(leader->regroups, fromSave ? 0 : 1);
        EXPECT_EQ(world.players[2].membersFromSave, 0);
        EXPECT_EQ(world.players[2].pendingExperience, fromSave ? 40.0f : 0.0f);
    }
}

TEST_F(MissionStart, CriticalFailuresEarlyWithoutCampaign) {
    struct Case {
        uint64_t gameMs;
        bool campaignLoaded;
        uint8_t critical;
    };
    constexpr uint64_t day = 12ull * 86400000;  // a calendar day of the clock
    const Case cases[] = {
        {1, false, 1}, {19 * day + day - 1, false, 1}, {20 * day, false, 0}, {1, true, 0}, {25 * day, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameMs);
        campaign.coreMissions.clear();
        if (c.campaignLoaded) campaign.coreMissions.emplace_back();
        world.gameMs = c.gameMs;
        world.criticalFailures = 7;
        ASSERT_TRUE(world.startMission());
        EXPECT_EQ(world.criticalFailures, c.critical);
    }
}

// A multiplayer game: the local campaign reaches nothing of the World;
// its player still starts at its spawn point, the view on it.
TEST_F(Encounter, AMultiplayerWorldTakesNeitherEncountersNorCarriedSquads) {
    for (int i = 0; i < 3; ++i) spawnPoint(Vec3(float(i) * 10.0f, 1.0f, 0.0f), i == 1 ? 1 : 0, "Spawn");
    ground(200);
    world.players.resize(3);
    entityFile("entities/rat.ent", "rat");
    force("Bad", "bad", {"entities/rat.ent"});
    carry(image("carried"));
    world.withoutCampaign = 1;
    const size_t before = troopers().size();
    ASSERT_TRUE(world.spawnRandomEncounter(uint32_t(World::wallClockSeconds())));
    ASSERT_TRUE(world.spawnPlayers(lobby(1)));
    EXPECT_EQ(troopers().size(), before);
    EXPECT_EQ(world.players[1].used, 1);
    EXPECT_EQ(world.players[1].startPosition, Vec3(10.0f, 1.0f, 0.0f));
    EXPECT_EQ(handler.views, std::vector<std::string>{"1 10.000000 0.000000"});
    // The campaign's own lists stay for its next single-player game.
    EXPECT_EQ(campaign.encounters.size(), 1u);
    EXPECT_EQ(campaign.carriedEntities.size(), 1u);
    relationsStayAsSet();
}

}  // namespace

// The game's map searches (blocking, the direction probe), the nearest-actor
// query, the distance order and the sight cache's eye line, on small maps of
// placed tile objects and test entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/world/world-search.h"
#include "tools/map_scene.h"
#include "tests/model/world/world_test_kit.h"

namespace {

using world_test::make;
using world_test::TestActor;
using world_test::TestEntity;
using world_test::WorldTest;

// A test entity that can be a door or carry damage.
class Prop : public TestEntity {
public:
    // Both answers come from plain fields, so a test can change an entity's nature after it has
    // been placed.
    bool isDoor() override { return door; }
    bool countsAsAttacker() override { return attacker; }
    bool door = false;
    bool attacker = false;
};

// Sets up an empty map for the searches and offers ways to fill it. Placed objects and entities
// are separate kinds of content: the former are removed with drop, the latter with destroy and
// flushDeletes.
class SearchMap : public WorldTest {
protected:
    // Map boxes are in quarter units, so this map measures 128 x 64 x 128 world units.
    void SetUp() override { ASSERT_TRUE(world.map.create(MapBox{0, 0, 0, 512, 256, 512})); }

    // A placed tile object with the box (each side below 256) in region (0, 0).
    MapObjectCore* fixed(const MapBox& b, uint16_t flags = 0) {
        // The region takes ownership here. The returned pointer is only borrowed and is dead once
        // the object has gone through drop.
        MapObjectCore* o = map_scene::tileObject(b, 1, flags).release();
        world.map.regionAt(0, 0)->addObject(o);
        return o;
    }
    // Deletes placed objects again.
    void drop(const std::vector<MapObjectCore*>& objects) {
        MapRegion::Records records(objects.size());
        // The records are copies by which the region picks out the objects to delete.
        for (size_t i = 0; i < objects.size(); ++i) records[i].assign(*objects[i]);
        world.map.regionAt(0, 0)->removeById(records);
    }
    // An entity whose map box is exactly b.
    template <class T = TestEntity>
    T* standing(const MapBox& b) {
        T* e = make<T>();
        // The size goes into bounds, relative to the entity, and the low corner into position, in
        // world units. For {40, 1, 40, 44, 13, 44} that is {0, 0, 0, 4, 12, 4} at (10, 0.25, 10).
        // Quarters are exact in a float, so the map box comes out without rounding.
        e->bounds = MapBox{0, 0, 0, b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0};
        e->position = Vec3(float(b.x0) * 0.25f, float(b.y0) * 0.25f, float(b.z0) * 0.25f);
        // Position and bounds were written directly, so the map box has to be refreshed before a
        // search can rely on it.
        e->updateMapBounds();
        return e;
    }
};

// ---------------------------------------------------------------------------
// BlockSearch

TEST_F(SearchMap, BlockSearchIgnoresActorsSeeThroughAndTouchingFaces) {
    enum What { actor, attacker, plainEntity, seeThrough8, seeThrough4, faceOnly, plainFixed };
    struct Case {
        const char* name;
        std::vector<What> contents;
        bool includeB;
        uint8_t found;
        int32_t counted;
    };
    // The counter and found are separate results. Actors, attackers and see-through objects are
    // counted without blocking, while an object that is filtered out or only touches the box
    // leaves both at 0. The last row shows that one search can count and block at once.
    const Case cases[] = {
        {"two actors", {actor, actor}, false, 0, 2},
        {"an attacker", {attacker}, false, 0, 1},
        {"a plain entity", {plainEntity}, false, 1, 0},
        {"see-through 0x8", {seeThrough8}, false, 0, 1},
        {"see-through 0x4 asked for", {seeThrough4}, true, 0, 1},
        {"see-through 0x4 filtered", {seeThrough4}, false, 0, 0},
        {"touching a face", {faceOnly}, false, 0, 0},
        {"a placed object", {seeThrough8, plainFixed}, false, 1, 1},
    };
    // Contents are not removed between cases. Each case moves on by 40, and its box is 16 wide
    // with contents reaching at most 20, so earlier ones stay out of reach.
    int32_t x = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapBox box{x, 0, 8, x + 16, 16, 24};
        int32_t z = 9;
        for (What w : c.contents) {
            // The items lie one behind another inside the box: the first takes z 9..13, the second
            // z 15..19.
            const MapBox inside{x + 2, 1, z, x + 6, 9, z + 4};
            z += 6;
            switch (w) {
                case actor: standing<TestActor>(inside); break;
                case attacker: standing<Prop>(inside)->attacker = true; break;
                case plainEntity: standing(inside); break;
                case seeThrough8: fixed(inside, 0x8); break;
                case seeThrough4: fixed(inside, TILE_SEARCH_KIND_B); break;
                case faceOnly: fixed(MapBox{x + 16, 0, 8, x + 20, 16, 24}); break;
                case plainFixed: fixed(inside); break;
            }
        }
        BlockSearch s;
        // The options and the box are set before begin(), and begin() comes before the map search.
        // This flag decides whether a 0x4 object reaches the count at all: 1 when asked for, 0
        // when filtered.
        s.includeKindB = c.includeB;
        s.box = box;
        s.begin();
        world.map.search(s);
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.counter, c.counted);
        x += 40;
    }
}

// ---------------------------------------------------------------------------
// DirSearch

// The probed entity: 4 x 12 x 4 standing on y 1.
constexpr MapBox body{40, 1, 40, 44, 13, 44};

using Cells = std::vector<int32_t>;

// Lists indices in rising order, so an expected list has to be in that order too.
Cells openCells(const DirSearch& s) {
    Cells out;
    for (int32_t i = 0; i < DirSearch::cellCount; ++i)
        if (s.cells[i].open) out.push_back(i);
    return out;
}

// The eight neighbours at the entity's level, without those listed.
Cells levelRing(std::vector<std::pair<int32_t, int32_t>> without = {}) {
    // Looping over dx outside and dz inside yields rising indices, which lets the result be
    // compared directly with openCells.
    Cells out;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dz = -1; dz <= 1; ++dz)
            if ((dx || dz) && std::find(without.begin(), without.end(), std::make_pair(dx, dz)) == without.end())
                out.push_back(DirSearch::cellIndex(dx, 0, dz));
    return out;
}

class Probe : public SearchMap {
protected:
    // Runs the probe for the box over the map.
    void run(DirSearch& s) {
        // The search has to run first: it marks the cells that are occupied, and blockedDirections
        // works out from those marks which cells are open.
        world.map.search(s);
        s.blockedDirections();
    }
    // A slab from y 0 to 1, so the probed body stands right on it. It reaches well past the
    // shifted cells, which span 39..45 in x and z.
    void floor(uint16_t flags = 0) { fixed(MapBox{30, 0, 30, 60, 1, 60}, flags); }
};

TEST_F(Probe, CellsAreTheBoxShifted) {
    // Of the flags, the first admits 0x1 objects, the second makes actors and doors count, and the
    // last looks for thin objects to climb. The third is false in all these tests.
    DirSearch s(body, nullptr, false, false, false, false);
    // The index is (dx + 1) * 12 + (dy + 2) * 3 + (dz + 1), with dy running from -2 to 1. For (0,
    // -1, 0) that is 12 + 3 + 1 = 16. The 36 cells thus end at 35.
    EXPECT_EQ(DirSearch::cellIndex(-1, 0, -1), 6);
    EXPECT_EQ(DirSearch::cellIndex(0, -1, 0), 16);
    EXPECT_EQ(DirSearch::cellIndex(1, 1, 1), 35);
    EXPECT_EQ(s.cells[0].box, (MapBox{39, -1, 39, 43, 11, 43}));
    EXPECT_EQ(s.cell(1, -2, 0).box, (MapBox{41, -1, 40, 45, 11, 44}));
    // The searched box goes one unit past the body in x and z and two in y: 1 - 2 = -1 and 13 + 2
    // = 15. The reference box has the same sides and top but starts at the body's feet, y 1.
    EXPECT_EQ(s.box, (MapBox{39, -1, 39, 45, 15, 45}));
    EXPECT_EQ(s.reference, (MapBox{39, 1, 39, 45, 15, 45}));
}

TEST_F(Probe, FlatFloorOpensTheLevelRing) {
    floor();
    TestActor* self = standing<TestActor>(body);
    DirSearch s(body, self, false, true, false, false);  // counting actors: only the stamp keeps it out
    EXPECT_EQ(self->visitStamp, s.stamp);
    run(s);
    EXPECT_EQ(openCells(s), levelRing());
    EXPECT_EQ(s.firstOpen, 6);
    // The cell one down covers y 0..12 and overlaps the floor. The body's own cell starts at y 1
    // and only touches it; it would be occupied if the entity found itself.
    EXPECT_TRUE(s.cell(0, -1, 0).occupied);
    EXPECT_FALSE(s.cell(0, 0, 0).occupied);
    EXPECT_EQ(s.groundNear, 1);
}

TEST_F(Probe, NothingOpenInTheAir) {
    DirSearch s(body, nullptr, false, false, false, true);
    run(s);
    EXPECT_EQ(openCells(s), Cells{});
    // With no cell open, firstOpen is the cell count, one past the last index, so it must be
    // checked before it is used as an index.
    EXPECT_EQ(s.firstOpen, 36);
}

TEST_F(Probe, WhatAFloorMustBe) {
    struct Case {
        const char* name;
        uint16_t flags;
        bool includeA;
        bool occupied;
    };
    // Occupied and solid are different things. Three of these floors occupy the cell below, but
    // only the one without flags gives footing and opens the ring.
    const Case cases[] = {
        {"no flags", 0, false, true},
        {"0x1 asked for: there, but not solid", TILE_SEARCH_KIND_A, true, true},
        {"0x1 filtered", TILE_SEARCH_KIND_A, false, false},
        {"outside the map's bounds: not solid", TILE_OUTSIDE_BOUNDS, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectCore* f = fixed(MapBox{30, 0, 30, 60, 1, 60}, c.flags);
        DirSearch s(body, nullptr, c.includeA, false, false, false);
        run(s);
        EXPECT_EQ(s.cell(1, -1, 0).occupied, c.occupied);
        EXPECT_EQ(openCells(s), c.flags == 0 ? levelRing() : Cells{});
        // The floor must go before the next case, or its ground would still be there to carry the
        // body.
        drop({f});
    }
}

TEST_F(Probe, NoCornerCutting) {
    // A hole in a floor of unit tiles under one side: that side closes and
    // the two diagonals beside it close with it, though they have ground.
    const std::pair<int32_t, int32_t> sides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (auto [sx, sz] : sides) {
        SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sz));
        std::vector<MapObjectCore*> tiles;
        for (int32_t x = 30; x < 55; ++x)
            for (int32_t z = 30; z < 55; ++z)
                if (x < 40 + sx || x >= 44 + sx || z < 40 + sz || z >= 44 + sz)
                    tiles.push_back(fixed(MapBox{x, 0, z, x + 1, 1, z + 1}));
        DirSearch s(body, nullptr, false, false, false, false);
        run(s);
        // Adding the two parts gives a diagonal on the tested side, since one of them is 0: (-1,
        // 0) becomes (-1, -1) and (0, 1) becomes (1, 1).
        EXPECT_TRUE(s.cell(sx + sz, -1, sz + sx).occupied);  // a diagonal has ground
        const auto beside1 = sx ? std::make_pair(sx, -1) : std::make_pair(-1, sz);
        const auto beside2 = sx ? std::make_pair(sx, 1) : std::make_pair(1, sz);
        EXPECT_EQ(openCells(s), levelRing({{sx, sz}, beside1, beside2}));
        drop(tiles);
    }
}

TEST_F(Probe, AWallAheadClosesItsDiagonals) {
    floor();
    // The cells with dx = 1 cover x 41..45 and the wall starts at x 44. Its z range 40..44 crosses
    // all three of them. With its top at 25 it also fills the raised cell ahead, so there is no
    // step up.
    fixed(MapBox{44, 1, 40, 46, 25, 44});
    DirSearch s(body, nullptr, false, false, false, false);
    run(s);
    EXPECT_EQ(openCells(s), levelRing({{1, -1}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(s.cell(0, 1, 0).open);
}

TEST_F(Probe, StepsUpAndDown) {
    // Up onto a step a unit high, with ground underfoot.
    struct Case {
        int32_t height;
        bool floor;
        bool up;
    };
    // A step one high ends at y 2, just where the raised cells begin, so they stay free. One two
    // high ends at y 3 and reaches into them. The last case has the low step but nothing
    // underfoot.
    for (const Case& c : {Case{1, true, true}, Case{2, true, false}, Case{1, false, false}}) {
        SCOPED_TRACE(std::to_string(c.height) + (c.floor ? " on the floor" : " in the air"));
        // In the air, a tile far outside the searched box stands in for the floor, so there are
        // two objects to drop in either case.
        MapObjectCore* under = fixed(c.floor ? MapBox{30, 0, 30, 60, 1, 60} : MapBox{100, 0, 100, 101, 1, 101});
        MapObjectCore* step = fixed(MapBox{44, 1, 40, 48, 1 + c.height, 44});
        DirSearch s(body, nullptr, false, false, false, false);
        run(s);
        Cells expected = c.floor ? levelRing({{1, -1}, {1, 0}, {1, 1}}) : Cells{};
        // The way up is reported as the cell straight above, index 22, and not as the raised cell
        // ahead. It follows the last level cell left in the list, 20, so the order still holds.
        if (c.up) expected.push_back(DirSearch::cellIndex(0, 1, 0));
        EXPECT_EQ(openCells(s), expected);
        drop({under, step});
    }
    // Standing a unit above the floor: only down.
    floor();
    // The level cells have no ground directly below them. The cell one down covers y 1..13 and is
    // free, and the one below that reaches the floor, so the body can sink by one.
    DirSearch s(MapBox{40, 2, 40, 44, 14, 44}, nullptr, false, false, false, false);
    run(s);
    EXPECT_EQ(openCells(s), Cells{DirSearch::cellIndex(0, -1, 0)});
    EXPECT_EQ(s.firstOpen, 16);
}

TEST_F(Probe, ClimbingAThinObject) {
    // Hanging in the air in front of a ladder: centred on it, the entity
    // can climb up and down; off centre or not looking for ladders it is
    // stuck.
    struct Case {
        const char* name;
        MapBox ladder;
        bool detect;
        bool centred;
    };
    // Centring compares the middles along the ladder's width. The body's middle is 42; a ladder at
    // 41..45 has 43 and still counts, while one at 42..46 has 44 and does not.
    const Case cases[] = {
        {"along x, centred", {40, 1, 44, 44, 30, 45}, true, true},
        {"along x, one off", {41, 1, 44, 45, 30, 45}, true, true},
        {"along x, two off", {42, 1, 44, 46, 30, 45}, true, false},
        {"along z, centred", {44, 1, 40, 45, 30, 44}, true, true},
        {"along z, two off", {44, 1, 38, 45, 30, 42}, true, false},
        {"not detecting", {40, 1, 44, 44, 30, 45}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectCore* ladder = fixed(c.ladder, 0x10);
        DirSearch s(body, nullptr, false, false, false, c.detect);
        run(s);
        EXPECT_EQ(s.centredOnThin, c.centred);
        const Cells climb{DirSearch::cellIndex(0, -1, 0), DirSearch::cellIndex(0, 1, 0)};
        EXPECT_EQ(openCells(s), c.centred ? climb : Cells{});
        drop({ladder});
    }
    // Over a thin object that gives no footing (outside the map's bounds):
    // centred on the ladder ahead, the level cells open as if it did.
    const Cells climb{DirSearch::cellIndex(0, -1, 0), DirSearch::cellIndex(0, 1, 0)};
    // These are indices 6, 7, 16, 18, 22, 30 and 31. The three level cells with dz = 1 are missing
    // because the ladder at z 44..45 stands in them.
    const Cells around{DirSearch::cellIndex(-1, 0, -1), DirSearch::cellIndex(-1, 0, 0), DirSearch::cellIndex(0, -1, 0),
                       DirSearch::cellIndex(0, 0, -1),  DirSearch::cellIndex(0, 1, 0),  DirSearch::cellIndex(1, 0, -1),
                       DirSearch::cellIndex(1, 0, 0)};
    struct Over {
        const char* name;
        MapBox ladder;
        uint16_t belowFlags;
        Cells open;
    };
    // The object below ends at y 3 and the body's feet are at y 4, so only the cells two down
    // reach it. Flag 0x10 on it makes the difference: with a centred ladder it opens the level
    // cells, and off centre it still leaves the way down.
    const Over overs[] = {
        {"thin below, centred", {40, 1, 44, 44, 30, 45}, TILE_OUTSIDE_BOUNDS | 0x10, around},
        {"plain below, centred", {40, 1, 44, 44, 30, 45}, TILE_OUTSIDE_BOUNDS, climb},
        {"thin below, off centre", {42, 1, 44, 46, 30, 45}, TILE_OUTSIDE_BOUNDS | 0x10, {DirSearch::cellIndex(0, -1, 0)}},
    };
    for (const Over& c : overs) {
        SCOPED_TRACE(c.name);
        MapObjectCore* ladder = fixed(c.ladder, 0x10);
        MapObjectCore* below = fixed(MapBox{40, 1, 40, 41, 3, 41}, c.belowFlags);
        DirSearch s(MapBox{40, 4, 40, 44, 16, 44}, nullptr, false, false, false, true);
        run(s);
        EXPECT_EQ(openCells(s), c.open);
        drop({ladder, below});
    }
}

TEST_F(Probe, ActorsAttackersAndDoorsCountOnlyWhenAskedFor) {
    enum Kind { actor, attacker, door, plain };
    struct Case {
        const char* name;
        Kind kind;
        bool countAll;
        bool aheadOpen;
    };
    const Case cases[] = {
        {"actor", actor, false, true},       {"attacker", attacker, false, true}, {"door", door, false, true},
        {"plain", plain, false, false},      {"actor counted", actor, true, false},
        {"door counted", door, true, false},
    };
    // The floor is needed so that the cell ahead can open at all; after that, only the prop
    // decides.
    floor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prop touches the body's face at x 44 and reaches into the cell ahead, x 41..45.
        Prop* p = standing<Prop>(MapBox{44, 1, 40, 48, 13, 44});
        p->actor = c.kind == actor;
        p->attacker = c.kind == attacker;
        p->door = c.kind == door;
        DirSearch s(body, nullptr, false, c.countAll, false, false);
        run(s);
        EXPECT_EQ(s.cell(1, 0, 0).open, c.aheadOpen);
        p->destroy();
        // Clears the spot for the next prop, which is placed in the same box.
        world.flushDeletes();
    }
}

// ---------------------------------------------------------------------------
// NearestActorSearch and the distance order

class Nearest : public SearchMap {
protected:
    // Players 0-5: own (team 1), same team (1), hostile (2), neutral (3),
    // allied (4) and a disabled hostile one (2), each with one member
    // standing 2 units further along x than the one before.
    void SetUp() override {
        // The map has to exist before join places anyone on it, and the players must be resized
        // before join adds to their member lists.
        SearchMap::SetUp();
        const uint16_t teams[] = {1, 1, 2, 3, 4, 2};
        world.players.resize(6);
        for (int32_t p = 0; p < 6; ++p) {
            world.players[size_t(p)].team = teams[p];
            world.players[size_t(p)].mode = p == 5 ? Player::Disabled : Player::SquadMode;
            members.push_back(join(p, Vec3(10.0f + 2.0f * float(p), 0.0f, 10.0f)));
        }
        // Only the asker's team has relations set here: negative is hostile and positive allied.
        // Team 3 is left alone and counts as neutral.
        world.currentRelations[1][2] = -5;
        world.currentRelations[1][4] = 5;
        asker = members[0];
    }
    // Adds an actor both to the map and to its player's member list. The tests below undo one or
    // the other to see how the search copes.
    EntityHandle join(int32_t player, const Vec3& at) {
        TestActor* e = make<TestActor>();
        e->playerIndex = player;
        world_test::place(*e, at);
        world.players[size_t(player)].members.push_back(e->selfHandle);
        return e->selfHandle;
    }
    std::vector<EntityHandle> members;
    EntityHandle asker;
};

TEST_F(Nearest, KindsChoosePlayersByRelation) {
    struct Case {
        int32_t kind;
        std::vector<int32_t> players;
    };
    // Kind 0 takes hostile players, 1 the same team, 2 the asker's own player, 3 hostile and
    // neutral ones, and 4 everybody enabled. Numbers outside that range find nobody. Player 5 is
    // hostile but disabled, so it is missing even from kind 0.
    const Case cases[] = {{0, {2}}, {1, {0, 1}}, {2, {0}}, {3, {2, 3}}, {4, {0, 1, 2, 3, 4}}, {5, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A radius of 0 means no limit, not an empty circle. Measured from x 0 the members lie in
        // rising distance, so the first one found is also the nearest.
        NearestActorSearch s(asker, Vec3(0.0f, 0.0f, 10.0f), 0.0f, false, c.kind);
        std::vector<EntityHandle> expected;
        for (int32_t p : c.players) expected.push_back(members[size_t(p)]);
        EXPECT_EQ(s.found, expected);
        EXPECT_EQ(s.nearest, expected.empty() ? EntityHandle() : expected.front());
        EXPECT_EQ(s.ownTeam, 1);
    }
}

TEST_F(Nearest, RadiusLimitsTheListNotTheNearest) {
    // Members at x 10, 12 ... 18 from x 0: radius 13 keeps 10 and 12.
    NearestActorSearch within(asker, Vec3(0.0f, 0.0f, 10.0f), 13.0f, false, NearestActorSearch::Everyone);
    EXPECT_EQ(within.found, (std::vector<EntityHandle>{members[0], members[1]}));
    NearestActorSearch none(asker, Vec3(0.0f, 0.0f, 10.0f), 5.0f, false, NearestActorSearch::Everyone);
    EXPECT_TRUE(none.found.empty());
    // The nearest is tracked even when it lies outside the radius, here 10 away with a limit of 5,
    // so a set nearest does not mean that found has entries. The distance is kept squared: 10 * 10
    // = 100.
    EXPECT_EQ(none.nearest, members[0]);
    EXPECT_FLOAT_EQ(none.bestDistanceSquared, 100.0f);
    // The nearest is the nearest, not the first found: from x 16.5, player 3's.
    NearestActorSearch middle(asker, Vec3(16.5f, 0.0f, 10.0f), 0.0f, false, NearestActorSearch::Everyone);
    // Player 3's member at x 16 is 0.5 away, and the next best at x 18 is 1.5 away.
    EXPECT_EQ(middle.nearest, members[3]);
    EXPECT_EQ(middle.found.size(), 5u);
    // Of two equally near, the first visited.
    NearestActorSearch tie(asker, Vec3(13.0f, 0.0f, 10.0f), 0.0f, false, NearestActorSearch::Everyone);
    // The members at x 12 and 14 are both 1 away; a later one has to be strictly nearer to replace
    // the first.
    EXPECT_EQ(tie.nearest, members[1]);
}

TEST_F(Nearest, SkipsTheDeadTheUnplacedAndTheStale) {
    auto* dead = static_cast<TestEntity*>(world.entityFromHandle(members[1]));
    dead->alive = false;
    EntityHandle unplaced = join(1, Vec3(11.0f, 0.0f, 10.0f));
    // Off the map but still in the player's list, so the search has to notice this itself and
    // can't rely on the list alone.
    world.map.removeEntity(world.entityFromHandle(unplaced));
    EntityHandle gone = join(1, Vec3(11.0f, 0.0f, 10.0f));
    world.entityFromHandle(gone)->destroy();
    world.flushDeletes();
    world.players[1].members.push_back(EntityHandle());

    // The fourth argument limits the search to the living. Without it the dead member is found
    // again, while the unplaced, stale and null entries are still skipped.
    NearestActorSearch living(asker, Vec3(0.0f, 0.0f, 10.0f), 0.0f, true, NearestActorSearch::SameTeam);
    EXPECT_EQ(living.found, std::vector<EntityHandle>{members[0]});
    NearestActorSearch any(asker, Vec3(0.0f, 0.0f, 10.0f), 0.0f, false, NearestActorSearch::SameTeam);
    EXPECT_EQ(any.found, (std::vector<EntityHandle>{members[0], members[1]}));

    // An asker that is stale, null, or whose player does not exist finds nothing.
    EntityHandle stale = gone;
    // There are only six players, so index 9 must be caught before the asker's team is looked up.
    world.entityFromHandle(members[2])->playerIndex = 9;
    for (EntityHandle who : {stale, EntityHandle(), members[2]}) {
        NearestActorSearch s(who, Vec3(0.0f, 0.0f, 10.0f), 0.0f, false, NearestActorSearch::Everyone);
        EXPECT_TRUE(s.found.empty());
        EXPECT_TRUE(s.nearest.isNull());
    }
}

// Equal distances give false both ways round, as a sorting predicate requires.
TEST_F(Nearest, NearerOfIsStrict) {
    const Vec3 point(14.0f, 0.0f, 10.0f);  // members at 10, 12, 14, 16, 18
    EXPECT_TRUE(world.nearerOf(point, members[1], members[0]));
    EXPECT_FALSE(world.nearerOf(point, members[0], members[1]));
    EXPECT_FALSE(world.nearerOf(point, members[1], members[3]));  // both 2 away
    EXPECT_FALSE(world.nearerOf(point, members[3], members[1]));
    // Sorting by it keeps equal distances in their order.
    std::vector<EntityHandle> list = members;
    std::stable_sort(list.begin(), list.end(),
                     [&](EntityHandle a, EntityHandle b) { return world.nearerOf(point, a, b); });
    // The distances from x 14 are 4, 2, 0, 2, 4 and 6 in member order, so 1 stays before 3 and 0
    // before 4.
    EXPECT_EQ(list, (std::vector<EntityHandle>{members[2], members[1], members[3], members[0], members[4],
                                               members[5]}));
}

// ---------------------------------------------------------------------------
// The sight line

TEST_F(SearchMap, SightRunsFromEyeToEye) {
    // Eyes 0.95 of a 40-unit box up: y 38. A wall up to 37 lets the line
    // pass; one up to 39 blocks it.
    TestEntity* viewer = standing(MapBox{40, 0, 38, 44, 40, 42});
    TestEntity* target = standing(MapBox{80, 0, 38, 84, 40, 42});
    for (auto [top, seen] : {std::pair{37, true}, std::pair{39, false}}) {
        SCOPED_TRACE(top);
        // Both rounds ask about the same pair at the same time, so without clearing, the second
        // could get the answer cached with the lower wall.
        world.sightCache.entries.clear();
        // Stands between the two at x 58..62, and its z range 30..50 covers the line at z 40, so
        // only its height matters.
        MapObjectCore* wall = fixed(MapBox{58, 0, 30, 62, top, 50});
        EXPECT_EQ(world.sightCache.query(1.0f, viewer->selfHandle, target->selfHandle), seen);
        drop({wall});
    }
    // The World asks at the time of its tick: t = 10 from 10.4 s.
    world.sightCache.entries.clear();
    world.tickTime = 10.4f;
    EXPECT_TRUE(world.checkSight(viewer->selfHandle, target->selfHandle));
    ASSERT_EQ(world.sightCache.entries.size(), 1u);
    // The entry made at t = 10 is valid until 10 + 2 = 12.
    EXPECT_EQ(world.sightCache.entries.begin()->second.validUntil, 12u);
}

}  // namespace

// An entity on the map: how it draws itself (marker, ghost, dim, fade in),
// how it answers picking, what its box destroys and where it finds a free
// spot, with sprites written at test time and a render that records.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_render_info.h"
#include "morvane/time/time_manager.h"
#include "support/stub_render.h"

using namespace entity_test;

namespace {

// One drawSprite call: the request and a copy of its four layers.
struct DrawnSprite {
    SpriteDrawRequest request;
    std::array<ColourLayer, 4> layers;
};

// Keeps every draw request and a copy of its layers (the entity reuses its
// buffers, so a pointer would not tell); answers hit tests from a table
// keyed by sprite, animation, frame and direction.
class DrawRender : public StubRender {
public:
    DrawRender() { setViewCentred(Rect{0, 0, 800, 600}); }
    RenderItem* drawSprite(SpriteDrawRequest& r) override {
        DrawnSprite d{r, {}};
        for (int i = 0; i < 4 && r.layerLights; ++i) d.layers[size_t(i)] = r.layerLights[i];
        drawn.push_back(d);
        return nullptr;
    }
    float spriteHitTest(const SpriteDrawRequest& r, const Point& p) override {
        hitAsked.push_back(p);
        const auto found = hits.find({r.sprite, r.animation, r.frame, r.direction});
        return found == hits.end() ? 0.0f : found->second;
    }
    bool mapPassFlag() override { return true; }  // redraws the whole view
    std::vector<DrawnSprite> drawn;
    std::map<std::tuple<int, int, int, int>, float> hits;
    std::vector<Point> hitAsked;
};

class Drawable : public Entity {
public:
    bool isAlive() override { return alive; }
    bool isConcealed() override { return concealed; }
    bool alive = true;
    bool concealed = false;
};

constexpr Point circleOrigin{7, 3};

class EntityDraw : public ::testing::Test {
protected:
    void SetUp() override {
        SpriteRecipe body;
        body.sequences = {{"default", {2}}};
        scope.writeSprite("body.spr", body);
        SpriteRecipe circle;
        circle.origin = circleOrigin;
        circle.frames = 1;
        circle.directions = 1;
        circle.sequences = {{"default", {0}}};
        scope.writeSprite("sprites/misc/circle.spr", circle);
        scope.world.circleSprite = scope.world.map.getSpriteIndex(String("sprites/misc/circle.spr"));
        e = addToWorld<Drawable>();
        ASSERT_TRUE(e->setSprite(String("body.spr")));
        e->position = Vec3(10.0f, 0.0f, 12.0f);
        e->orientation.setRotationY(std::numbers::pi_v<float> / 2.0f);  // direction 2 of 8
        e->updateRotation();
        for (int i = 0; i < 4; ++i) e->colourLayers[i] = ColourLayer{0.2f, 0.6f, 1.0f, 0.5f, 0.25f};
        e->colourLayers[3].red = 0.0f;
    }

    // A record as the map fills it.
    static EntityDrawRecord record(float alpha = 0.8f, uint8_t dim = 0) {
        EntityDrawRecord r;
        r.x = 100;
        r.y = 50;
        r.alpha = alpha;
        r.dim = dim;
        return r;
    }
    std::vector<DrawnSprite> drawWith(EntityDrawRecord r) {
        render->drawn.clear();
        e->draw(render.get(), r);
        return render->drawn;
    }

    SpriteWorld scope;
    RefPtr<DrawRender> render{new DrawRender};
    Drawable* e = nullptr;
};

TEST_F(EntityDraw, PlainAndSelected) {
    auto plain = drawWith(record());
    ASSERT_EQ(plain.size(), 1u);
    const SpriteDrawRequest& r = plain[0].request;
    EXPECT_EQ(r.sprite, e->spriteIndex);
    EXPECT_EQ(r.animation, 0);
    EXPECT_EQ(r.frame, 2);
    EXPECT_EQ(r.direction, 2);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.alpha, 0.8f);
    EXPECT_EQ(r.layerLights, e->colourLayers) << "its own layers, not a copy";

    // Selected and alive: the marker first, at its projected feet less the
    // circle's origin, tinted in the first layer only.
    e->selected = 1;
    auto selected = drawWith(record());
    ASSERT_EQ(selected.size(), 2u);
    const DrawnSprite& marker = selected[0];
    EXPECT_EQ(marker.request.sprite, scope.world.circleSprite);
    EXPECT_EQ(std::tie(marker.request.animation, marker.request.frame, marker.request.direction),
              std::make_tuple(uint16_t(0), uint16_t(0), uint16_t(0)));
    const Point feet = scope.world.map.projection.worldToScreen(e->position + e->centreOffset);
    EXPECT_EQ(marker.request.x, feet.x - circleOrigin.x);
    EXPECT_EQ(marker.request.y, feet.y - circleOrigin.y);
    EXPECT_EQ(marker.request.alpha, 0.5f);
    EXPECT_EQ(marker.layers[0], (ColourLayer{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(marker.layers[1], e->colourLayers[1]);
    EXPECT_EQ(selected[1].request.sprite, e->spriteIndex);
    EXPECT_EQ(selected[1].request.x, 100);
    EXPECT_EQ(selected[1].request.alpha, 0.8f);
    EXPECT_EQ(selected[1].layers[0], (ColourLayer{0.2f, 0.6f, 1.0f, 0.5f, 0.25f})) << "first layer restored";

    e->alive = false;
    EXPECT_EQ(drawWith(record()).size(), 1u) << "no marker under the dead";

    // Outlined (a character): the picture alone in its place in depth
    // order, the marker alone in the second drawing after every object,
    // where the legs of a squad standing together cannot cover it.
    e->alive = true;
    EntityDrawRecord inPlace = record();
    inPlace.hasOutline = 1;
    auto first = drawWith(inPlace);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].request.sprite, e->spriteIndex);
    EntityDrawRecord after = record();
    after.hasOutline = after.outlinePass = 1;
    auto second = drawWith(after);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].request.sprite, scope.world.circleSprite);
    EXPECT_EQ(second[0].request.x, feet.x - circleOrigin.x);
    e->selected = 0;
    EXPECT_TRUE(drawWith(after).empty()) << "unselected, the second drawing draws nothing";
    e->selected = 1;
    e->alive = false;
    EXPECT_TRUE(drawWith(after).empty()) << "nor under the dead";
}

TEST_F(EntityDraw, AStaleRingIndexDrawsNoOtherSpriteAsTheRing) {
    // A map made again after the ring was looked up gives its index to the
    // next sprite loaded: a body, which drew as a flat white figure.
    scope.world.circleSprite = e->spriteIndex;
    e->selected = 1;
    for (uint8_t outlined : {0, 1}) {
        SCOPED_TRACE(outlined);
        EntityDrawRecord r = record();
        r.hasOutline = outlined;
        const auto drawn = drawWith(r);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].layers[0], (ColourLayer{0.2f, 0.6f, 1.0f, 0.5f, 0.25f})) << "its own picture only";
        r.outlinePass = outlined;
        if (outlined) {
            EXPECT_TRUE(drawWith(r).empty());
        }
    }
    scope.world.resetRandom();
    EXPECT_EQ(drawWith(record()).size(), 2u) << "the ring once looked up again";
}

TEST_F(EntityDraw, NothingToDraw) {
    struct Case {
        const char* what;
        uint16_t sprite;
        uint16_t frame;
        int8_t rotation;
        uint16_t set;
    };
    const uint16_t s = e->spriteIndex;
    const Case cases[] = {
        {"no sprite", 0, 2, 2, 0},     {"a sprite index past the list", 99, 2, 2, 0},
        {"a frame past the set", s, 10, 2, 0}, {"a direction past the frames", s, 2, 8, 0},
        {"a negative direction", s, 2, -1, 0}, {"a set the sprite lacks", s, 2, 2, 1},
    };
    render->hits[{s, 0, 2, 2}] = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->spriteIndex = c.sprite;
        e->animationFrame = c.frame;
        e->animationRotation = c.rotation;
        e->sequence.animationSet = c.set;
        e->selected = 1;
        EXPECT_TRUE(drawWith(record()).empty());
        EXPECT_EQ(e->pickTest(render.get(), Point{1, 1}), 0.0f);
    }
    EXPECT_TRUE(render->hitAsked.empty()) << "the renderer is never asked for a missing frame";
}

TEST_F(EntityDraw, GhostDimAndFadeIn) {
    // Concealed: each colour three quarters of the way to white, both
    // adjustments 1.0, half the alpha.
    e->concealed = true;
    auto ghost = drawWith(record(0.8f));
    ASSERT_EQ(ghost.size(), 1u);
    EXPECT_EQ(ghost[0].layers[0], (ColourLayer{0.2f + (1.0f - 0.2f) * 0.75f, 0.6f + (1.0f - 0.6f) * 0.75f, 1.0f,
                                               1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(ghost[0].layers[0].red, 0.8f);
    EXPECT_FLOAT_EQ(ghost[0].layers[3].red, 0.75f);
    EXPECT_EQ(ghost[0].request.alpha, 0.4f);
    EXPECT_EQ(e->colourLayers[0].red, 0.2f) << "its own layers untouched";

    // Dimly seen: the dim colour wins over the ghost.
    auto dim = drawWith(record(0.8f, 1));
    for (const ColourLayer& l : dim[0].layers) EXPECT_EQ(l, (ColourLayer{0.3f, 0.4f, 0.3f, 1.0f, 1.0f}));
    EXPECT_EQ(dim[0].request.alpha, 0.4f);
    e->concealed = false;
    EXPECT_EQ(drawWith(record(0.8f, 1))[0].request.alpha, 0.8f);

    // Fading in at 0.5: half way from the ghost back to its colours, opaque;
    // the flag stays until a record's alpha reaches 1.0.
    e->renderFlags = Entity::RENDER_FADE_IN;
    auto half = drawWith(record(0.5f));
    ASSERT_EQ(half.size(), 1u);
    EXPECT_FLOAT_EQ(half[0].layers[0].red, 0.5f);
    EXPECT_FLOAT_EQ(half[0].layers[0].green, 0.75f);
    EXPECT_FLOAT_EQ(half[0].layers[3].red, 0.375f);
    EXPECT_EQ(half[0].layers[0].strength, 1.0f);
    EXPECT_EQ(half[0].layers[0].desaturation, 1.0f);
    EXPECT_EQ(half[0].request.alpha, 1.0f);
    EXPECT_TRUE(e->renderFlags & Entity::RENDER_FADE_IN);
    // Fading in while dim blends toward the dim colour.
    auto dimFade = drawWith(record(0.5f, 1));
    EXPECT_FLOAT_EQ(dimFade[0].layers[0].red, 0.8f + (0.3f - 0.8f) * 0.5f);
    auto full = drawWith(record(1.0f));
    EXPECT_FLOAT_EQ(full[0].layers[0].red, 0.2f);
    EXPECT_EQ(full[0].request.alpha, 1.0f);
    EXPECT_FALSE(e->renderFlags & Entity::RENDER_FADE_IN);
}

TEST_F(EntityDraw, PickTestAsksTheRenderForTheShownFrame) {
    render->hits[{e->spriteIndex, 0, 2, 2}] = 0.75f;
    EXPECT_EQ(e->pickTest(render.get(), Point{4, 9}), 0.75f);
    ASSERT_EQ(render->hitAsked.size(), 1u);
    EXPECT_EQ(render->hitAsked[0], (Point{4, 9}));
    e->animationFrame = 3;
    EXPECT_EQ(e->pickTest(render.get(), Point{4, 9}), 0.0f) << "another frame, another answer";
}

uint32_t& drawTestTicks() {
    static uint32_t t = 0;
    return t;
}

// Through the map's render passes: the pick of a large entity asks its
// pixels, and an outlined entity draws once, in its place in depth order:
// its second drawing, after every object, draws nothing (the whole picture
// again put a character over the wall in front of it).
TEST_F(EntityDraw, ThroughTheRenderPasses) {
    struct Clock {
        Clock() {
            drawTestTicks() = 1000;
            setTickSource([] { return drawTestTicks(); });
            resetClock();
        }
        ~Clock() { setTickSource(nullptr); }
    } clock;
    MapManager& map = scope.world.map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 256, 512}));
    map.world = &scope.world;
    map.projection.setOrigin(Vec3{10.0f, 0.0f, 12.0f});
    // A new map has a new sprite list.
    ASSERT_TRUE(e->setSprite(String("body.spr")));
    e->updateMapBounds();
    e->mapFlags |= 0x2;  // outlined
    auto frame = [&] {
        drawTestTicks() += 100;
        render->drawn.clear();
        map.preRender(render.get(), nullptr, 0, nullptr, nullptr);
        DrawContext dc;
        dc.clip = map.dirtyRects;
        render->setDrawContext(&dc);
        map.render(render.get(), nullptr);
        render->setDrawContext(nullptr);
    };
    frame();
    ASSERT_NE(e->renderInfo, nullptr);
    ASSERT_EQ(render->drawn.size(), 1u);
    EXPECT_EQ(render->drawn[0].request.sprite, e->spriteIndex);
    EXPECT_EQ(render->drawn[0].request.x, e->renderInfo->screenRect.left);

    const Rect r = e->renderInfo->screenRect;
    ASSERT_GT(r.area(), 225) << "a large entity";
    render->hits[{e->spriteIndex, 0, 2, 2}] = 0.31f;
    map.pickRect = Rect{r.left + 5, r.top + 6, r.left + 6, r.top + 7};
    frame();
    ASSERT_EQ(map.pickCount(), 1u);
    EXPECT_EQ(map.getPicked(0), e->core());
    EXPECT_EQ(render->hitAsked.back(), (Point{5, 6}));
    render->hits[{e->spriteIndex, 0, 2, 2}] = 0.3f;
    frame();
    EXPECT_EQ(map.pickCount(), 0u);
    map.removeEntity(e);
}

// Collisions and free spots on a map with a floor.

class EntityPlaces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512})); }
    // An entity of a 4 x 8 x 4 box whose low corner stands at the point.
    Entity* standing(const Vec3& at, const MapBox& box = MapBox{0, 0, 0, 4, 8, 4}) {
        Entity* x = addToWorld<Entity>();
        x->bounds = box;
        x->position = at;
        x->updateMapBounds();
        return x;
    }
    // A 4 x 8 x 4 box centred on the point, which is its position.
    Entity* centred(const Vec3& at) {
        Entity* x = standing(Vec3(at.x - 0.5f, at.y, at.z - 0.5f));
        x->position = at;
        return x;
    }
    WorldScope scope;
};

TEST_F(EntityPlaces, CollideDoesNothingWhenDeleted) {
    Entity* falling = standing(Vec3(10.0f, 1.0f, 10.0f));
    Entity* below = standing(Vec3(10.0f, 0.0f, 10.0f));
    falling->deleted = 1;
    falling->collide();
    EXPECT_FALSE(below->deleted);
    falling->deleted = 0;
    falling->collide();
    EXPECT_TRUE(below->deleted);
    EXPECT_EQ(falling->visitStamp, MapSearch::lastStamp()) << "searched under a stamp of its own";
    scope.world.flushDeletes();
}

// The other stands at (40, 0, 40), this one 4 units toward +z, so the
// candidate at angle t is (40 + 3.75 sin t, 0, 40 + 3.75 cos t) for the
// distance 4.
TEST_F(EntityPlaces, FreeSpotAnglesInOrder) {
    const float pi = std::numbers::pi_v<float>;
    const float order[10] = {0, pi / 5, 9 * pi / 5, 2 * pi / 5, 8 * pi / 5, 3 * pi / 5, 7 * pi / 5, 4 * pi / 5,
                             6 * pi / 5, pi};
    const auto candidate = [](float t) { return Vec3(40.0f + 3.75f * std::sin(t), 0.0f, 40.0f + 3.75f * std::cos(t)); };
    standing(Vec3(0.0f, -2.0f, 0.0f), MapBox{0, 0, 0, 400, 8, 400});  // the floor, its top at 0
    Entity* other = centred(Vec3(40.0f, 0.0f, 40.0f));
    Entity* self = centred(Vec3(40.0f, 0.0f, 44.0f));
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        Vec3 out(-1.0f, -1.0f, -1.0f);
        const bool found = self->findFreeSpotNear(other->selfHandle, 4.0f, out);
        if (k == 10) {
            EXPECT_FALSE(found);
            EXPECT_NEAR(out.x, candidate(pi).x, 1e-4f) << "the last one tried";
            EXPECT_NEAR(out.z, candidate(pi).z, 1e-4f);
            break;
        }
        ASSERT_TRUE(found);
        const Vec3 want = candidate(order[k]);
        EXPECT_NEAR(out.x, want.x, 1e-4f);
        EXPECT_NEAR(out.y, 0.0f, 1e-6f);
        EXPECT_NEAR(out.z, want.z, 1e-4f);
        // Block this one for the next round.
        centred(want);
    }
}

TEST_F(EntityPlaces, FreeSpotRefusals) {
    standing(Vec3(0.0f, -2.0f, 0.0f), MapBox{0, 0, 0, 400, 8, 400});
    Entity* other = centred(Vec3(40.0f, 0.0f, 40.0f));
    Entity* self = centred(Vec3(40.0f, 0.0f, 44.0f));
    Vec3 out;
    // Widths of 8 map units each: 0.5 + 0.5 world units must fit in the
    // distance less 0.25.
    EXPECT_TRUE(self->findFreeSpotNear(other->selfHandle, 1.25f, out));
    out = Vec3(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(self->findFreeSpotNear(other->selfHandle, 1.24f, out));
    EXPECT_EQ(out, Vec3(7.0f, 7.0f, 7.0f)) << "refused before any candidate";
    EXPECT_FALSE(self->findFreeSpotNear(EntityHandle(), 4.0f, out)) << "the null entity";
    EXPECT_FALSE(self->findFreeSpotNear(EntityHandle(other->selfHandle.stamp + 1, other->selfHandle.index), 4.0f, out));
    Entity* loose = Entity::construct();  // in no table
    EXPECT_FALSE(loose->findFreeSpotNear(other->selfHandle, 4.0f, out));
    delete loose;

    // Standing on the other: every candidate is its position, where it stands.
    self->position = other->position;
    EXPECT_FALSE(self->findFreeSpotNear(other->selfHandle, 4.0f, out));
    EXPECT_EQ(out, other->position);

    // No ground under any candidate.
    WorldScope bare;
    ASSERT_TRUE(bare.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    Entity* a = centred(Vec3(40.0f, 0.0f, 40.0f));
    Entity* b = centred(Vec3(40.0f, 0.0f, 44.0f));
    EXPECT_FALSE(b->findFreeSpotNear(a->selfHandle, 4.0f, out));
}

}  // namespace

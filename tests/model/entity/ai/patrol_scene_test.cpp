// The AI at work tick by tick through the World's frames: two guards of a
// computer-led side walk their waypoint route with its pauses; a squad
// member in aggressive sentry mode steps into view, the guards turn to
// Attack on it and fire, and its sentry fires back. With a cover block
// between them and a table whose guards answer hits with the wish to take
// cover and to flee, a guard takes the spot behind the block and ducks
// there, and a guard flees once it is down to half its hit points. The same
// scene twice from one seed gives the same positions, actions, postures,
// demeanours, shots, hit points and generator states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "behaviour_kit.h"
#include "model/entity/ai/sentry_ai.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image_32.h"
#include "morvane/render/software/software_render.h"
#include "support/memory_display.h"
#include "tools/demo_map.h"
#include "tools/entity_scene.h"

namespace {

using behaviour_test::BehaviourTest;

// What one tick left: every fighter's position, action, posture and hit
// points, and the generator's state.
struct Frame {
    std::vector<Vec3> positions;
    std::vector<std::string> actions;
    std::vector<std::string> demeanours;  // the guards' current ones
    std::vector<char> postures;           // 'S', 'C' or 'P'
    std::vector<Vec3> goals;              // where each fighter's last walk was sent
    std::vector<int32_t> hitPoints;
    std::vector<int32_t> shots;  // attacks each fighter started so far
    uint32_t seed = 0;
    std::string text() const {
        std::ostringstream s;
        for (size_t i = 0; i < positions.size(); ++i)
            s << positions[i].x << "," << positions[i].z << " " << actions[i] << " " << postures[i] << " "
              << hitPoints[i] << " " << shots[i] << "; ";
        for (const std::string& d : demeanours) s << d << " ";
        s << seed;
        return s.str();
    }
};

// The actor sprite with the sequences, every frame a solid green block
// above the feet, so a drawn screen shows where each actor stands, under a
// red cap whose shade tells the direction shown.
const std::vector<Color>& capShades() {
    static const std::vector<Color> c = demo_map::shades(demo_map::rgb(250, 30, 30));
    return c;
}
constexpr int32_t capIndex(int32_t d) { return 15 - 2 * d; }
std::string paintedActorBytes(const std::vector<actor_motion::Seq>& seqs) {
    RefPtr<Sprite> sprite(new Sprite(String("actor")));
    sprite->setBound(2, 9, 2);
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(4, 8);
    const std::vector<Color> colours = demo_map::shades(demo_map::rgb(40, 220, 60));
    set->palette(0)->setColors(colours);
    set->palette(1)->setColors(capShades());
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t d = 0; d < 8; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = Rect{-6, -34, 6, 0};
            RefPtr<ImageZAR> image = demo_map::picture(
                12, 30, colours, [](int32_t, int32_t) { return 255; }, [](int32_t, int32_t) { return 15; });
            image->setPalette(set->palette(0));
            frame->setLayer(0, image.get(), 0, 4);
            RefPtr<ImageZAR> cap = demo_map::picture(
                12, 4, capShades(), [](int32_t, int32_t) { return 255; }, [d](int32_t, int32_t) { return capIndex(int32_t(d)); });
            cap->setPalette(set->palette(1));
            frame->setLayer(1, cap.get(), 0, 0);
        }
    sprite->appendAnimationSet(set.get());
    for (const actor_motion::Seq& q : seqs) {
        const String name(q.name.c_str());
        for (size_t i = 0; i < q.steps.size(); ++i) sprite->setStep(name, int32_t(i), q.steps[i], 0);
        if (q.stepSize == 0.0f) continue;
        const int32_t index = sprite->findAnimation(name);
        for (size_t i = 0; i < q.steps.size(); ++i) sprite->setValue(index, int32_t(i), q.stepSize);
    }
    return entity_scene::spriteBytes(sprite.get());
}

// The AI table of the cover-and-flight scene, as a designer writes it: the
// kit's table, but a soldier's hits raise only its wish to flee and to take
// cover, at full strength (weight 10 and gain 10, so one hit sets both
// levels to exactly 1). Attack rises with every sight of the target and is
// held at 0.65 or more while the fight goes on; each of its raises closes
// less than half its gap to 1, so it stays below 1 and a hit outranks it.
// The flee then refuses until the guard is down to half its hit points
// (Aggression 5), and the cover is taken in its place.
std::string coverAndFlightTable() {
    std::string table = brain_test::aiTable;
    const auto change = [&](const std::string& row, const std::string& to) {
        const size_t at = table.find(row);
        EXPECT_NE(at, std::string::npos) << row;
        if (at != std::string::npos) table.replace(at, row.size(), to);
    };
    change("{5 5 5 5 5 5 5 5 5 5}", "{5 10 10 5 5 5 5 5 5 5}");  // the Soldier row, the first
    change("{10 4 2 0 0 0 0 0 0 0}", "{0 10 10 0 0 0 0 0 0 0}");  // "tookDamage"
    return table;
}

// The cover block of that scene (world x, z from and to; top 1 unit above
// the floor, low enough to see and shoot over).
constexpr float coverX0 = -2.0f, coverZ0 = -1.0f, coverX1 = 2.0f, coverZ1 = 0.0f;

class PatrolScene : public BehaviourTest {
public:
    void SetUp() override {
        BehaviourTest::SetUp();
        // The shot leaves at the attack's release step.
        // A rest plays the posture once and then breathes, as real art
        // does: an actor is ready to fire only while it breathes, walks or
        // runs, so a looping rest would never let a guard shoot.
        auto seqs = actor_motion::actorSequences();
        for (auto& q : seqs)
            if (q.name == "Stand") q.steps = {0, 1, 2};
            else if (q.name == "StandAttack") q.steps = {0, -42, 1, 2};  // the shot leaves on frame one
        for (const char* s : {"StandMagiclow", "StandMagichigh", "StandPickup", "StandAttackUnarmedOne", "StandReload"})
            seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", painted ? paintedActorBytes(seqs) : actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        world.realTime = 1;
        world.seedBase = 777;
        // The clock from its start, as the frames count it.
        world.tick = 0;
        world.tickTime = 0.0f;
        world.gameMs = 0;
        world.currentRelations[raiders][raiders] = world.targetRelations[raiders][raiders] = 1;
        if (coverAndFlight) brain_test::AITableGuard::apply(coverAndFlightTable());
        // Beside the first waypoint (its marker takes room on the map).
        for (float x : {-6.0f, -4.0f}) {
            Actor* g = raider(x, 6.0f);
            // Seeing 22 units, so the intruder beyond the cover is in view.
            if (coverAndFlight) keenEyed(*g);
            g->status_.hitPoints = 30;
            setDerived(*g, Derived::maxHitPoints, 30);
            guards.push_back(g);
        }
        WayPoint* west = waypoint("route", 0, "1", -6.0f, 4.0f);
        WayPoint* east = waypoint("route", 1, "0", 6.0f, 4.0f);
        west->pauseTime = east->pauseTime = 3.0f;
        west->action = "Look Around";
        leader = controllerOf(raiders);
        leader->moveWaypoints(String("route"));
        if (coverAndFlight) {
            // Flees at half its hit points, up to 20 units inside the zone.
            leader->setAggression(5);
            Zone zone = world.findZone(String("Anywhere"));
            zone.boxMin = Vec3(-60.0f, 0.0f, -60.0f);
            zone.boxMax = Vec3(60.0f, 10.0f, 60.0f);
            leader->working = zone;
            cover(coverX0, coverZ0, coverX1, coverZ1, 2.0f);
        }
        // The intruder waits far away, out of every sight.
        intruder = member(human, 0.0f, -90.0f);
        intruder->itemType = "ZEM";
        skilled(*intruder);
        if (coverAndFlight) keenEyed(*intruder);
        // It outlasts the guards' fire long enough to hurt one badly.
        const int32_t hp = coverAndFlight ? 90 : 30;
        intruder->status_.hitPoints = hp;
        setDerived(*intruder, Derived::maxHitPoints, hp);
        arm(*intruder, weapon(behaviour_test::rifleMode));
        if (Entity* old = world.entityFromHandle(intruder->attached); old != world.nullEntity) old->destroy();
        sentry = SentryAI::create();
        sentry->attached = intruder->selfHandle;
        intruder->attached = sentry->selfHandle;
        sentry->setSentryMode(SentryAI::Aggressive);
    }
    void TearDown() override {
        // The entities go while the render the map's passes last used lives.
        if (soft) world_test::destroyEntities(world);
        world.map.setRender(nullptr);
        BehaviourTest::TearDown();
    }
    static BaseAI* mindOf(Actor* a) { return brainOf(a); }
    // Perception 8 and agility 6 (the stats reset the skills, so they are
    // set again).
    static void keenEyed(Actor& a) {
        setStat(a, Stats::perception, 8);
        setStat(a, Stats::agility, 6);  // nimble enough to run for cover
        skilled(a);
    }
    static void put(Actor& a, float x, float z) { place(a, x, z); }
    void TestBody() override {}

    // One tick through the World's frame.
    void tick() {
        client.singleStep = 1;
        world.frame(world.lastRealMs, &client, nullptr);
        client.singleStep = 0;
    }
    Frame snapshot() {
        Frame f;
        const std::vector<Actor*> all = fighters();
        for (size_t i = 0; i < all.size(); ++i) {
            Actor* a = all[i];
            // An attack starts when the action turns to "Attack".
            if (a->currentAction == "Attack" && lastActions[i] != "Attack") ++shots[i];
            lastActions[i] = a->currentAction.c_str();
            f.positions.push_back(a->position);
            f.actions.push_back(a->currentAction.c_str());
            f.hitPoints.push_back(a->hitPoints());
            f.shots.push_back(shots[i]);
            f.postures.push_back(a->isCrouching() ? 'C' : a->isProne() ? 'P' : 'S');
            f.goals.push_back(sentTo(*a));
        }
        // A guard killed in the fight has no brain left.
        for (Actor* g : guards) {
            BaseAI* mind = brainOf(g);
            f.demeanours.push_back(mind ? mind->currentDemeanour.c_str() : "");
        }
        f.seed = world.randomState.seed();
        return f;
    }
    std::vector<Actor*> fighters() { return {guards[0], guards[1], intruder}; }

    // The scene: the patrol alone, then the intruder walks into view.
    std::vector<Frame> play(int32_t patrolTicks, int32_t fightTicks) {
        std::vector<Frame> frames;
        for (int32_t i = 0; i < patrolTicks; ++i) {
            tick();
            frames.push_back(snapshot());
        }
        if (coverAndFlight) {
            // Farther off, facing the patrol: the block lies between them.
            place(*intruder, 0.0f, -12.0f);
            intruder->orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));
            intruder->updateRotation();
        } else {
            place(*intruder, 0.0f, -6.0f);
        }
        for (int32_t i = 0; i < fightTicks; ++i) {
            tick();
            frames.push_back(snapshot());
            for (Actor* g : guards)
                if (BaseAI* mind = brainOf(g); mind && mind->target == intruder->selfHandle) noticed = true;
        }
        return frames;
    }

    // The view drawn through the map's passes and the software renderer
    // into the screen image, over a black screen.
    void startDrawing() {
        screen = RefPtr<Image32>(Image32::create(800, 600));
        display = RefPtr<MemoryDisplay>(new MemoryDisplay(screen.get()));
        soft = RefPtr<Render>(device.createRender(display.get()));
        world.map.projection.setOrigin(Vec3{0.0f, 0.0f, 0.0f});
        world.map.setRender(soft.get());
        soft->setViewCentred(Rect{0, 0, 800, 600});
    }
    void drawView() {
        MapManager& map = world.map;
        map.preRender(soft.get(), nullptr, world.tick, nullptr, nullptr);
        RectList clip;
        clip.add(Rect{0, 0, 800, 600});
        map.dirtyRects.clear();
        {
            PixelAccess access(screen.get());
            screen->rect(Rect{0, 0, 800, 600}, Color{0, 0, 0, 255}, true, nullptr);
        }
        DrawContext context(screen.get(), clip, Point{0, 0});
        soft->setDrawContext(&context);
        soft->beginMapFrame();
        map.render(soft.get(), nullptr);
        soft->endMapFrame();
        soft->setDrawContext(nullptr);
    }
    Point feet(const Entity& e) const {
        const Point p = world.map.projection.worldToScreen(e.position + e.centreOffset);
        return Point{p.x + soft->viewOffset().x, p.y + soft->viewOffset().y};
    }
    // A screen pixel of the actors' green.
    bool green(const Point& p) const {
        if (p.x < 0 || p.y < 0 || p.x >= 800 || p.y >= 600) return false;
        const uint32_t w = screen->pixelAt(p).word();
        const int r = int(w >> 16 & 0xFF), g = int(w >> 8 & 0xFF), b = int(w & 0xFF);
        return g > 100 && g > 2 * r && g > 2 * b;
    }
    // Green pixels in the box over an actor's feet.
    int paintedAt(const Entity& e) const {
        const Point f = feet(e);
        int n = 0;
        for (int y = f.y - 45; y < f.y + 15; ++y)
            for (int x = f.x - 20; x < f.x + 20; ++x) n += green(Point{x, y});
        return n;
    }
    // The direction the cap over an actor's feet shows most (-1 if none).
    int capDirection(const Entity& e) const {
        const Point f = feet(e);
        int votes[8] = {};
        for (int y = f.y - 45; y < f.y + 15; ++y)
            for (int x = f.x - 20; x < f.x + 20; ++x) {
                if (x < 0 || y < 0 || x >= 800 || y >= 600) continue;
                const uint32_t w = screen->pixelAt(Point{x, y}).word() & 0xFFFFFF;
                for (int d = 0; d < 8; ++d) {
                    const Color& c = capShades()[size_t(capIndex(d))];
                    if (w == (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b)) ++votes[d];
                }
            }
        const int* best = std::max_element(votes, votes + 8);
        return *best ? int(best - votes) : -1;
    }
    int paintedOnScreen() const {
        int n = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) n += green(Point{x, y});
        return n;
    }

    bool painted = false;         // the actors wear the painted sprite
    bool coverAndFlight = false;  // the cover block and the scene's own table
    SoftwareRenderDevice device;
    RefPtr<Image32> screen;
    RefPtr<MemoryDisplay> display;
    RefPtr<Render> soft;
    std::vector<Actor*> guards;
    Actor* intruder = nullptr;
    SentryAI* sentry = nullptr;
    Controller* leader = nullptr;
    bool noticed = false;  // a guard's brain chose the intruder as its target
    std::vector<int32_t> shots = std::vector<int32_t>(3, 0);
    std::vector<std::string> lastActions = std::vector<std::string>(3);
    world_test::ScriptedClient client;
};

constexpr int32_t patrolTicks = 400;
constexpr int32_t fightTicks = 300;
// Long enough for the intruder's fire to bring a guard down to half.
constexpr int32_t coverAndFlightTicks = 1100;

float gap(const Frame& f, size_t a, size_t b) {
    const Vec3 d = f.positions[a] - f.positions[b];
    return std::sqrt(d.x * d.x + d.z * d.z);
}

// Each guard's first fight tick (from the intruder's arrival) matching the
// test, or -1.
template <class Test>
int32_t firstTick(const std::vector<Frame>& frames, size_t g, Test test) {
    for (size_t i = size_t(patrolTicks); i < frames.size(); ++i)
        if (test(frames[i], g, i)) return int32_t(i);
    return -1;
}

TEST(PatrolSceneTest, GuardsPatrolTurnOnTheIntruderTakeCoverFleeAndRunTheSameTwice) {
    std::vector<Frame> first, second;
    {
        PatrolScene scene;
        scene.coverAndFlight = true;
        scene.SetUp();
        first = scene.play(patrolTicks, coverAndFlightTicks);
        // The patrol: each guard walks along the route and pauses at its
        // ends.
        for (size_t g = 0; g < 2; ++g) {
            SCOPED_TRACE(g);
            float low = 1e9f, high = -1e9f;
            int32_t still = 0, longestStill = 0;
            for (int32_t i = 1; i < patrolTicks; ++i) {
                const Vec3& p = first[size_t(i)].positions[g];
                low = std::min(low, p.x);
                high = std::max(high, p.x);
                still = p == first[size_t(i) - 1].positions[g] ? still + 1 : 0;
                longestStill = std::max(longestStill, still);
                EXPECT_NEAR(p.z, 5.0f, 1.5f);
            }
            EXPECT_GT(high - low, 8.0f);
            EXPECT_GT(longestStill, 20);  // more than a second and a half
        }
        // The intruder in view: both guards turn to Attack, and one chose it.
        for (size_t g = 0; g < 2; ++g)
            EXPECT_GE(firstTick(first, g, [](const Frame& f, size_t h, size_t) { return f.demeanours[h] == "Attack"; }),
                      0);
        EXPECT_TRUE(scene.noticed);
        // The fight: both guards fire and hit, and the intruder's sentry
        // fires back and hits a guard.
        const Frame& last = first.back();
        EXPECT_GT(last.shots[0], 0);
        EXPECT_GT(last.shots[1], 0);
        EXPECT_GT(last.shots[2], 0);
        EXPECT_LT(last.hitPoints[2], 90);
        EXPECT_LT(std::min(last.hitPoints[0], last.hitPoints[1]), 30);

        // Taking cover: a guard runs from the route to the spot behind the
        // block, on its side away from the intruder (the line between them
        // crosses the block), stays there and ducks.
        const auto behindCover = [](const Frame& f, size_t g) {
            const Vec3& p = f.positions[g];
            const Vec3& foe = f.positions[2];
            if (p.x < coverX0 || p.x > coverX1 || p.z <= coverZ1 || p.z > coverZ1 + 1.0f || foe.z >= coverZ0)
                return false;
            const float zMid = (coverZ0 + coverZ1) * 0.5f;
            const float x = foe.x + (p.x - foe.x) * (zMid - foe.z) / (p.z - foe.z);
            return x > coverX0 && x < coverX1;
        };
        int32_t covered = -1, coverTick = -1;
        for (size_t g = 0; g < 2 && covered < 0; ++g) {
            const int32_t t = firstTick(first, g, [&](const Frame& f, size_t h, size_t i) {
                return i + 10 < first.size() && behindCover(f, h) && f.positions[h] == first[i + 10].positions[h];
            });
            if (t >= 0) {
                covered = int32_t(g);
                coverTick = t;
            }
        }
        ASSERT_GE(covered, 0) << "no guard came to rest behind the block";
        const size_t c = size_t(covered);
        EXPECT_GT(first[size_t(patrolTicks)].positions[c].z, 3.0f) << "it started on the route";
        const Vec3 spot = first[size_t(coverTick)].positions[c];
        EXPECT_GE(firstTick(first, c,
                            [&](const Frame& f, size_t h, size_t i) {
                                return int32_t(i) > coverTick && f.positions[h] == spot && f.postures[h] != 'S';
                            }),
                  0)
            << "it never ducked behind the block";
        // A hit on the group sends a guard for cover by its own demeanour
        // too: it runs toward the block while MoveCover lasts.
        const auto toBlock = [](const Frame& f, size_t g) {
            const Vec3 d = f.positions[g] - Vec3((coverX0 + coverX1) * 0.5f, 0.0f, (coverZ0 + coverZ1) * 0.5f);
            return std::sqrt(d.x * d.x + d.z * d.z);
        };
        const auto group = [&](size_t t) { return first[t].hitPoints[0] + first[t].hitPoints[1]; };
        float closer = 0.0f;
        for (size_t g = 0; g < 2; ++g)
            for (size_t i = size_t(patrolTicks) + 1; i < first.size(); ++i) {
                if (first[i].demeanours[g] != "MoveCover" || first[i - 1].demeanours[g] == "MoveCover") continue;
                size_t end = i;
                while (end + 1 < first.size() && first[end + 1].demeanours[g] == "MoveCover") ++end;
                EXPECT_LT(group(i), group(std::max(size_t(patrolTicks), i - 20))) << "entered without a hit at " << i;
                closer = std::max(closer, toBlock(first[i - 1], g) - toBlock(first[end], g));
            }
        EXPECT_GT(closer, 1.0f) << "no guard ran for cover in MoveCover";

        // Fleeing: once a guard is down to half its hit points it enters
        // MoveFlee, and over the next ticks it keeps getting farther from
        // the intruder.
        int32_t fled = -1, fleeTick = -1;
        for (size_t g = 0; g < 2 && fled < 0; ++g) {
            const int32_t t = firstTick(first, g, [](const Frame& f, size_t h, size_t) {
                return f.demeanours[h] == "MoveFlee" && f.hitPoints[h] <= 15;
            });
            if (t >= 0) {
                fled = int32_t(g);
                fleeTick = t;
            }
        }
        ASSERT_GE(fled, 0) << "no badly hurt guard fled";
        EXPECT_GT(fleeTick, coverTick);
        const size_t f = size_t(fled), k = size_t(fleeTick);
        ASSERT_LT(k + 40, first.size());
        for (size_t i = k + 1; i <= k + 40; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(first[i].demeanours[f], "MoveFlee");
            EXPECT_GE(gap(first[i], f, 2), gap(first[i - 1], f, 2) - 1e-4f);
        }
        EXPECT_GT(gap(first[k + 40], f, 2), gap(first[k], f, 2) + 3.0f);
        // Each flight runs its whole way: a walk sent 15 units or more off
        // in MoveFlee comes within its stop distance of its goal before
        // another walk is sent, unless another demeanour took over first
        // (its start clears the path). Walks once ended where the kit's
        // floor did, 8 units out, whatever their goal.
        const auto flat = [](const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); };
        int32_t arrived = 0;
        for (size_t i = k; i < first.size();) {
            const Vec3 goal = first[i].goals[f];
            size_t end = i;
            float nearest = flat(first[i].positions[f], goal);
            bool interrupted = false;
            while (end < first.size() && first[end].goals[f] == goal) {
                nearest = std::min(nearest, flat(first[end].positions[f], goal));
                interrupted = interrupted || first[end].demeanours[f] != "MoveFlee";
                ++end;
            }
            // The think that cleared the path may show the new demeanour.
            if (end < first.size()) interrupted = interrupted || first[end].demeanours[f] != "MoveFlee";
            const bool flight = first[i].demeanours[f] == "MoveFlee" && !(goal == Vec3()) &&
                                flat(goal, first[i].positions[f]) >= 15.0f;
            if (flight && end < first.size()) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(nearest < 1.5f || interrupted)
                    << "stopped " << nearest << " short of " << goal.x << "," << goal.z << " at " << end;
                arrived += nearest < 1.5f;
            }
            i = end;
        }
        EXPECT_GE(arrived, 1) << "no flight reached its goal";
        scene.TearDown();
    }
    {
        PatrolScene scene;
        scene.coverAndFlight = true;
        scene.SetUp();
        second = scene.play(patrolTicks, coverAndFlightTicks);
        scene.TearDown();
    }
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].text(), second[i].text()) << "tick " << i;
}

// The same scene drawn every few ticks into a screen image: each guard's
// picture stands where the guard is recorded along its route, and nowhere
// else; once the intruder steps into view its picture joins them and the
// guards' caps turn to the direction that faces it.
TEST(PatrolSceneTest, GuardsAreDrawnWhereTheyWalk) {
    PatrolScene scene;
    scene.painted = true;
    scene.SetUp();
    scene.startDrawing();
    int32_t facedIntruder[2] = {};
    float lowX = 1e9f, highX = -1e9f;
    auto view = [&](bool intruderInView) {
        scene.drawView();
        int32_t inBoxes = 0;
        for (Actor* g : scene.guards) {
            const int n = scene.paintedAt(*g);
            EXPECT_GT(n, 100) << "guard at " << g->position.x << "," << g->position.z;
            inBoxes += n;
            lowX = std::min(lowX, g->position.x);
            highX = std::max(highX, g->position.x);
        }
        const int intruderPixels = scene.paintedAt(*scene.intruder);
        if (intruderInView) {
            EXPECT_GT(intruderPixels, 100);
            // Facing the intruder: the octant of the way to it, y turning
            // from +z towards +x.
            for (size_t g = 0; g < 2; ++g) {
                const Vec3 to = scene.intruder->position - scene.guards[g]->position;
                constexpr double eighth = std::numbers::pi / 4.0;
                double a = std::atan2(double(to.x), double(to.z));
                if (a < 0.0) a += 2.0 * std::numbers::pi;
                const int toward = int(std::lround(a / eighth)) % 8;
                facedIntruder[g] += scene.capDirection(*scene.guards[g]) == toward;
            }
        }
        // The guards' boxes may overlap; the screen holds no green
        // outside the actors' boxes.
        EXPECT_LE(scene.paintedOnScreen(), inBoxes + intruderPixels);
    };
    for (int32_t i = 0; i < patrolTicks; ++i) {
        scene.tick();
        if (i % 25 == 0) {
            SCOPED_TRACE(i);
            view(false);
        }
    }
    EXPECT_GT(highX - lowX, 8.0f) << "the views caught the guards along the route";
    PatrolScene::put(*scene.intruder, 0.0f, -6.0f);
    for (int32_t i = 0; i < fightTicks; ++i) {
        scene.tick();
        if (i % 25 == 0) {
            SCOPED_TRACE(patrolTicks + i);
            view(true);
        }
    }
    for (Actor* g : scene.guards) EXPECT_EQ(PatrolScene::mindOf(g)->currentDemeanour, String("Attack"));
    // Turned on it: the caps face the intruder in most fight views.
    const int32_t fightViews = (fightTicks + 24) / 25;
    EXPECT_GT(facedIntruder[0], fightViews / 2);
    EXPECT_GT(facedIntruder[1], fightViews / 2);
    scene.TearDown();
}

}  // namespace

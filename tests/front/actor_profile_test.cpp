// The actor profile: its layout, the plot and the rows it makes from the
// inspected entity's demeanours, its updates on the test clock, the targets
// it may find (a brain-led actor, an entity without a brain, a deleted
// actor, no World), and that watching a game changes nothing in it.
#include <gtest/gtest.h>

#include "model/text/language.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/entity/actor/actor.h"
#include "tests/model/entity/actor/actor_motion_kit.h"
#include "tests/model/entity/ai/ai_table.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity_registry.h"
#include "tests/model/world/world_test_kit.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/event/event_manager.h"
#include "morvane/gui/wbutton.h"
#include "tools/path_routes.h"
#include "editor/wactor_profile.h"

namespace {

using gui_test::clockMs;
using gui_test::stdString;

// Answers the demeanour list and the state the test sets.
class ValueEntity : public world_test::TestEntity {
public:
    void listDemeanours(std::vector<DemeanourLevel>& out) override {
        for (size_t i = 0; i < levels.size(); ++i) out.push_back(DemeanourLevel{String(("d" + std::to_string(i)).c_str()), levels[i]});
    }
    String profileState() override { return nature; }
    std::vector<float> levels;
    String nature{"Test"};
};

class ActorProfileTest : public gui_test::PlayKitTest {
protected:
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        kit = std::make_unique<world_test::WorldKit>();
        // The GUI data for the style's fonts, the kit's folder for the World.
        fileManager.setSearchPath(String((gui_test::dataFolder().path() + ";" + kit->data.folder.path()).c_str()));
        resetInspectedEntity();
        // No game texts: the titles below are the bare ones.
        language = Language();
        host = new WWindow(manager, Rect{0, 0, 320, 240});
    }
    void TearDown() override {
        resetInspectedEntity();
        kit.reset();
        gui_test::PlayKitTest::TearDown();
    }

    // The time manager's and the event manager's pass at a clock reading.
    void pollAt(uint32_t ms) {
        clockMs() = ms;
        eventManager.processEvents();
    }
    // The profile, made at clock 0; an update at 501 ms.
    WActorProfile* openAndUpdate() {
        clockMs() = 0;
        auto* p = new WActorProfile(host);
        pollAt(501);
        return p;
    }
    // An actor made through the registry with its brain bound to a nature
    // of the AI table.
    Actor* brainActor(const char* name) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        if (!a) return nullptr;
        a->displayName = name;
        auto* brain = dynamic_cast<BaseAI*>(kit->world->entityFromHandle(a->attached));
        if (!brain) return nullptr;
        brain->nature = "Soldier";
        brain->postLoad();
        return a;
    }
    ValueEntity* valueEntity(std::vector<float> levels) {
        auto* e = world_test::make<ValueEntity>("Probe");
        e->levels = std::move(levels);
        inspectedEntity() = e->selfHandle;
        return e;
    }
    static Color at(Image32* image, int32_t x, int32_t y) { return image->pixelAt(Point{x, y}); }
    // The pixels of a plot column that are not opaque black, by row.
    static std::vector<std::pair<int32_t, Color>> marks(Image32* image, int32_t column) {
        std::vector<std::pair<int32_t, Color>> out;
        for (int32_t y = 0; y < image->height(); ++y)
            if (at(image, column, y) != Color{0, 0, 0, 255}) out.emplace_back(y, at(image, column, y));
        return out;
    }
    static std::vector<WActorProfileItem*> rows(WActorProfile* p) {
        std::vector<WActorProfileItem*> out;
        for (WListItem* item : p->list()->items()) out.push_back(dynamic_cast<WActorProfileItem*>(item));
        return out;
    }

    brain_test::AITableGuard table;
    std::unique_ptr<world_test::WorldKit> kit;
    WWindow* host = nullptr;
};

TEST_F(ActorProfileTest, LayoutTitleCloseButtonAndAClearPlot) {
    auto* p = new WActorProfile(host);
    EXPECT_EQ(stdString(p->title()), "Actor");
    EXPECT_EQ(p->rect(), (Rect{-55, 40, 375, 200}));  // 430 x 160 centred in 320 x 240
    EXPECT_EQ(p->list()->rect(), (Rect{6, 23, 226, 153}));
    EXPECT_EQ(WActorProfile::plotRect, (Rect{233, 23, 424, 153}));
    ASSERT_NE(p->plot(), nullptr);
    EXPECT_EQ(p->plot()->size(), (Size{191, 130}));
    for (int32_t y = 0; y < 130; y += 7)
        for (int32_t x = 0; x < 191; x += 5) ASSERT_EQ(at(p->plot(), x, y), (Color{0, 0, 0, 0})) << x << "," << y;
    WButton* close = nullptr;
    for (WWindow* c = p->firstChild(); c; c = c->nextSibling())
        if (auto* b = dynamic_cast<WButton*>(c)) close = b;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(stdString(close->caption()), "Close");
    EXPECT_EQ(close->rect(), (Rect{365, 3, 425, 17}));
    ButtonPressEvent press(close, Point{0, 0});
    close->onPress.post(&press);
    gui_test::flushEvents();
    EXPECT_EQ(p->closeCode(), 16);

    // The field frames lie 2 pixels outside the list and the plot: drawn
    // alone, their outer strip is the style's field frame.
    auto* q = new WActorProfile(manager);
    q->moveTo(Point{0, 0});
    gui_test::Canvas canvas(430, 160, Color{1, 2, 3, 255});
    gui_test::Canvas field(430, 160, Color{1, 2, 3, 255});
    q->draw(canvas.dc);
    style->drawField(field.dc, Rect{4, 21, 228, 155}, false);
    style->drawField(field.dc, Rect{231, 21, 426, 155}, false);
    for (const Point& e : {Point{4, 21}, Point{4, 100}, Point{100, 21}, Point{227, 154}, Point{231, 21}, Point{425, 154}})
        EXPECT_EQ(canvas.at(e.x, e.y), field.at(e.x, e.y)) << e.x << "," << e.y;
    // The plot is drawn over the field's interior.
    EXPECT_EQ(canvas.at(233, 23), (Color{0, 0, 0, 0}));
}

TEST_F(ActorProfileTest, ValuesPlotAtTheirRowInTheirColourOrNotAtAll) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    valueEntity({1.0f, 0.5f, 0.0f, 1.5f, -0.25f, nan, inf, -inf});
    WActorProfile* p = openAndUpdate();
    // 1.0 at the top, 0.5 at 65; 0 falls on 130 and out of the image, as do
    // 1.5 (row -65) and -0.25 (row 162); non-finite values plot nothing.
    const auto m = marks(p->plot(), 0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].first, 0);
    EXPECT_EQ(m[0].second, (Color{0, 0, 170, 255}));  // red ÷ 1.5
    EXPECT_EQ(m[1].first, 65);
    EXPECT_EQ(m[1].second, (Color{0, 170, 170, 255}));  // yellow ÷ 1.5

    struct Case {
        float value;
        bool plotted;
        int32_t row;
        int32_t percentage;
    };
    const Case cases[] = {
        {1.0f, true, 0, 100},  {0.5f, true, 65, 50},    {0.0f, true, 130, 0},   {0.999f, true, 1, 99},
        {1.5f, true, -65, 150}, {-0.25f, true, 162, -25}, {nan, false, 0, 0},    {inf, false, 0, 0},
        {-inf, false, 0, 0},    {3e9f, true, 130 - INT32_MAX, INT32_MAX},     {-3e9f, true, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int32_t row = 12345;
        ASSERT_EQ(WActorProfile::plotRow(c.value, 130, row), c.plotted);
        if (c.plotted) {
            EXPECT_EQ(row, c.row);
        }
        EXPECT_EQ(WActorProfileItem::percentageOf(c.value), c.percentage);
    }
    // The rows carry the percentages: non-finite values show 0.
    std::vector<int32_t> shown;
    for (WActorProfileItem* r : rows(p)) shown.push_back(r->percentage());
    EXPECT_EQ(shown, (std::vector<int32_t>{100, 50, 0, 150, -25, 0, 0, 0}));
}

TEST_F(ActorProfileTest, TwelveColoursThenGrey) {
    struct Case {
        size_t index;
        Color bytes;
    };
    const Case cases[] = {
        {0, Color{0, 0, 170, 255}},     {1, Color{0, 170, 170, 255}},   {2, Color{0, 170, 0, 255}},
        {3, Color{170, 170, 0, 255}},   {4, Color{170, 0, 0, 255}},     {5, Color{170, 0, 170, 255}},
        {6, Color{0, 0, 255, 255}},     {7, Color{0, 255, 255, 255}},   {8, Color{0, 255, 0, 255}},
        {9, Color{255, 255, 0, 255}},   {10, Color{255, 0, 0, 255}},    {11, Color{255, 0, 255, 255}},
        {12, Color{127, 127, 127, 255}}, {40, Color{127, 127, 127, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(guiColor(WActorProfile::valueColour(c.index)), c.bytes);
    }
    // The plot takes them by index, each value on a row of its own.
    std::vector<float> levels;
    for (int32_t i = 0; i < 13; ++i) levels.push_back(1.0f - float(i) * 0.05f);
    valueEntity(levels);
    WActorProfile* p = openAndUpdate();
    const auto m = marks(p->plot(), 0);
    ASSERT_EQ(m.size(), 13u);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(m[i].second, guiColor(WActorProfile::valueColour(i))) << i;
}

TEST_F(ActorProfileTest, ARowIsABarItsQuarterColouredRestAndTwoTexts) {
    const Vec3 colour{0.8f, 0.4f, 1.0f};
    struct Case {
        float value;
        int32_t barEnd;
        const char* text;
    };
    const Case cases[] = {{0.5f, 50, "50%"}, {0.999f, 99, "99%"}, {0.0f, 0, "0%"}, {-0.5f, 0, "-50%"}, {1.5f, 100, "150%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a label the bar shows from the percentage's right on.
        WActorProfileItem bar({String(), c.value}, colour, Callback(), Callback());
        bar.resize(Size{100, WActorProfileItem::rowHeight});
        manager->addChild(&bar, false);
        gui_test::Canvas canvas(100, 12, Color{9, 9, 9, 255});
        bar.draw(canvas.dc);
        const Color fill = guiColor(style->windowFill);
        for (int32_t x : {0, 33, 60, 99}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(canvas.at(x, 0), fill);
            EXPECT_EQ(canvas.at(x, 11), fill);
        }
        for (int32_t x = 33; x < 100; ++x)
            ASSERT_EQ(canvas.at(x, 6), guiColor(x < c.barEnd ? colour : colour * 0.25f)) << x;
        manager->removeChild(&bar);

        WActorProfileItem item({String("Attack"), c.value}, colour, Callback(), Callback());
        item.resize(Size{100, WActorProfileItem::rowHeight});
        manager->addChild(&item, false);
        gui_test::RecordingContext texts;
        item.draw(texts);
        ASSERT_EQ(texts.glyphs.size(), 2u);
        EXPECT_EQ(texts.glyphs[0].text, c.text);
        EXPECT_EQ(texts.glyphs[0].color, guiColor(style->zemText));
        Size size;
        style->normalFont->textSize(&size, String(c.text));
        EXPECT_EQ(texts.glyphs[0].at.x + size.width, 32);  // right-aligned in (1, 0)-(32, h)
        EXPECT_EQ(texts.glyphs[1].text, "Attack");
        EXPECT_EQ(texts.glyphs[1].at.x, 38);
        EXPECT_EQ(texts.glyphs[1].color, guiColor(style->zemText));
        manager->removeChild(&item);
    }
}

TEST_F(ActorProfileTest, UpdatesTwiceASecondDrawAColumnAndClearTheGapAhead) {
    valueEntity({0.5f});
    clockMs() = 0;
    auto* p = new WActorProfile(host);
    Image32* plot = p->plot();
    pollAt(500);
    EXPECT_EQ(p->column(), 0);
    EXPECT_EQ(stdString(p->title()), "Actor");
    pollAt(501);
    ASSERT_EQ(p->column(), 1);
    EXPECT_EQ(stdString(p->title()), "Probe [Test]");
    // Column 0 opaque black with the point, column 2 transparent.
    EXPECT_EQ(at(plot, 0, 10), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(plot, 0, 65), (Color{0, 0, 170, 255}));
    EXPECT_EQ(at(plot, 2, 10), (Color{0, 0, 0, 0}));
    // The next update 500 ms after the one that fired, not before.
    pollAt(1001);
    EXPECT_EQ(p->column(), 1);
    pollAt(1002);
    EXPECT_EQ(p->column(), 2);
    EXPECT_EQ(at(plot, 1, 10), (Color{0, 0, 0, 255}));

    // The invalidated area: the old column and the next, at the plot's place.
    manager->dirtyList().clear();
    uint32_t now = 1002;
    pollAt(now += 501);
    const Point plotAt{p->getScreenPosition().x + 233, p->getScreenPosition().y + 23};
    RectList inPlot;
    for (const Rect& r : manager->dirtyList())
        if (r.overlaps(Rect{plotAt.x, plotAt.y, plotAt.x + 191, plotAt.y + 130})) inPlot.add(r);
    RectList expected;
    expected.add(Rect{plotAt.x + 2, plotAt.y, plotAt.x + 4, plotAt.y + 130});
    EXPECT_EQ(gui_test::pixelsOf(inPlot), gui_test::pixelsOf(expected));

    // Past the last column the plot wraps to 0; the gap is cleared ahead of it.
    while (p->column() < 191) pollAt(now += 501);
    EXPECT_EQ(at(plot, 0, 10), (Color{0, 0, 0, 255}));
    pollAt(now += 501);
    EXPECT_EQ(p->column(), 1);
    EXPECT_EQ(at(plot, 2, 10), (Color{0, 0, 0, 0}));
    EXPECT_EQ(at(plot, 190, 10), (Color{0, 0, 0, 255}));
}

TEST_F(ActorProfileTest, ABrainLedActorShowsNameCurrentDemeanourAndEachDemeanourInTheBrainsOrder) {
    Actor* guard = brainActor("Guard");
    ASSERT_NE(guard, nullptr);
    auto* brain = dynamic_cast<BaseAI*>(kit->world->entityFromHandle(guard->attached));
    brain->demeanours[3]->level = 0.875f;
    brain->currentDemeanour = "MoveWander";
    inspectedEntity() = guard->selfHandle;
    WActorProfile* p = openAndUpdate();
    // The demeanour it follows, not its nature ("Soldier").
    EXPECT_EQ(stdString(p->title()), "Guard [MoveWander]");
    std::vector<std::string> names;
    std::vector<float> levels;
    for (WActorProfileItem* r : rows(p)) {
        names.push_back(stdString(r->label()));
        levels.push_back(r->value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Attack", "MoveFlee", "MoveCover", "MoveWander", "MiscAssistHeal",
                                               "MiscEatCorpse", "MiscLayTrap", "MiscDisarmTrap", "MiscTriggerAlarm",
                                               "MiscInvestigate"}));
    EXPECT_EQ(levels, (std::vector<float>{0.1f, 0.0f, 0.0f, 0.875f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f}));
    EXPECT_EQ(rows(p)[3]->percentage(), 87);
}

TEST_F(ActorProfileTest, NoBrainADeletedActorOrNoWorldShowTheNullEntitysEmptyAnswers) {
    // An entity without a brain: its name without a state, no rows.
    auto* rock = world_test::make<world_test::TestEntity>("Rock");
    inspectedEntity() = rock->selfHandle;
    WActorProfile* p = openAndUpdate();
    EXPECT_EQ(stdString(p->title()), "Rock");
    EXPECT_TRUE(p->list()->items().empty());
    EXPECT_EQ(inspectedEntity(), rock->selfHandle);

    // The actor deleted: the handle goes back to null and the null entity answers.
    Actor* guard = brainActor("Guard");
    inspectedEntity() = guard->selfHandle;
    pollAt(1002);
    EXPECT_EQ(rows(p).size(), 10u);
    guard->destroy();
    kit->world->flushDeletes();
    pollAt(1503);
    EXPECT_TRUE(inspectedEntity().isNull());
    EXPECT_EQ(stdString(p->title()), stdString(kit->world->nullEntity->getDisplayName()));
    EXPECT_TRUE(p->list()->items().empty());
    EXPECT_EQ(p->column(), 3);
    EXPECT_EQ(at(p->plot(), 2, 0), (Color{0, 0, 0, 255}));

    // No World: the same, and the handle is dropped.
    Actor* other = brainActor("Other");
    inspectedEntity() = other->selfHandle;
    World* saved = theWorld;
    theWorld = nullptr;
    pollAt(2004);
    theWorld = saved;
    EXPECT_TRUE(inspectedEntity().isNull());
    EXPECT_EQ(stdString(p->title()), "");
    EXPECT_TRUE(p->list()->items().empty());
    EXPECT_EQ(p->column(), 4);

    // With the game's texts the empty panes say why, by the entity's name.
    language.guiText.insert(String("profile_noBrain"), String("%s: no brain"));
    language.guiText.insert(String("profile_nobody"), String("No actor"));
    inspectedEntity() = rock->selfHandle;
    pollAt(2505);
    EXPECT_EQ(stdString(p->title()), "Rock: no brain");
    // The one picked gone: nobody.
    Actor* gone = brainActor("Gone");
    inspectedEntity() = gone->selfHandle;
    gone->destroy();
    kit->world->flushDeletes();
    pollAt(3006);
    EXPECT_EQ(stdString(p->title()), "No actor");
    theWorld = nullptr;
    pollAt(3507);
    theWorld = saved;
    EXPECT_EQ(stdString(p->title()), "No actor");
    language = Language();
}

TEST_F(ActorProfileTest, ClosingTheDialogTakesItsTimerAway) {
    valueEntity({0.5f});
    clockMs() = 0;
    auto* p = new WActorProfile(host);
    // Deleted while its update is due: the time manager never calls it again
    // (the sanitizers would see a call on the freed dialog).
    clockMs() = 600;
    delete p;
    pollAt(601);
    pollAt(1200);
    EXPECT_EQ(host->firstChild(), nullptr);
    // Closed from its button, as the program does: gone at the next frame.
    clockMs() = 1200;
    auto* q = new WActorProfile(host);
    q->close(16);
    frame();
    pollAt(1800);
    EXPECT_EQ(host->firstChild(), nullptr);
}

// One game of three brain-led actors on a floor, 300 ticks: each tick's
// entity checksums and the generator's state, in order.
struct GameTrace {
    std::vector<std::vector<uint32_t>> sums;
    std::vector<uint32_t> seeds;
    int32_t profileColumn = -1;
};

class ActorProfileLockstep : public ActorProfileTest {
protected:
    GameTrace play(bool watched) {
        kit.reset();
        kit = std::make_unique<world_test::WorldKit>();
        World& world = *kit->world;
        EXPECT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        kit->data.write("actor.spr", actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
        EXPECT_NE(route_table::placeBlock(world.map, route_table::floorBlock()), nullptr);
        // A computer-led group of three.
        world.players.resize(3);
        world.players[2].setControllerMode();
        std::vector<Actor*> actors;
        for (int32_t i = 0; i < 3; ++i) {
            Actor* a = brainActor("Guard");
            if (!a) return {};
            a->status_.hitPoints = 10;
            a->status_.actionPoints = 10.0f;
            a->playerIndex = 2;
            a->position = Vec3(float(i) * 6.0f - 6.0f, 1.0f, float(i % 2) * 4.0f);
            EXPECT_TRUE(a->setSprite(String("actor.spr")));
            a->updateMapBounds();
            world.players[2].addMember(a->selfHandle);
            actors.push_back(a);
        }
        clockMs() = 0;
        WActorProfile* profile = nullptr;
        if (watched) {
            inspectedEntity() = actors[1]->selfHandle;
            profile = new WActorProfile(host);
        }
        world_test::ScriptedClient client;
        GameTrace trace;
        for (int32_t frame = 0; frame < 300; ++frame) {
            world_test::FixedClocks::realMs += 70;
            world.frame(world_test::FixedClocks::realMs, &client, nullptr);
            // The profile's timer runs on the program's clock, between ticks.
            pollAt(clockMs() + 70);
            trace.sums.emplace_back();
            world.entityChecksums(trace.sums.back());
            trace.seeds.push_back(world.randomState.seed());
        }
        if (profile) {
            trace.profileColumn = profile->column();
            delete profile;
        }
        resetInspectedEntity();
        return trace;
    }
};

TEST_F(ActorProfileLockstep, WatchingAGameChangesNoChecksumAndNoDraw) {
    const GameTrace alone = play(false);
    const GameTrace watched = play(true);
    ASSERT_EQ(alone.sums.size(), 300u);
    EXPECT_GT(watched.profileColumn, 30);  // it updated all along
    EXPECT_EQ(alone.seeds, watched.seeds);
    EXPECT_NE(alone.seeds.front(), alone.seeds.back());  // the brains drew
    for (size_t i = 0; i < alone.sums.size(); ++i) ASSERT_EQ(alone.sums[i], watched.sums[i]) << "tick " << i;
    EXPECT_NE(alone.sums.front(), alone.sums.back());
}

}  // namespace

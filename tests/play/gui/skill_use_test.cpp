// The skill-use screen of the window of play over a real World, the root
// window and the local game's server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_view_kit.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/door.h"
#include "play/gui/wabiliton.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "model/net/commands.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wtext.h"
#include "tests/model/entity/usable/door_sprite.h"
#include "root_kit.h"

using root_test::RootTest;

namespace {

// The static initialised by the lambda makes the art get written on the first call only; later
// tests in the same program reuse the files in the shared data folder.
void writeSkillScreenArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/back/abiliton", "gui/btn/skill_"});
        return true;
    }();
    (void)written;
}

// Each test adds its members first, then calls open() and openScreen(), since SetUp makes no root
// window. Texts go into the language tables in SetUp, before a screen exists to read them.
class SkillScreenTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        writeSkillScreenArt();
        // The texts the screen reads, as the demo data words them.
        language.helpText.insert(String("useskill"), String("Use %s (key %d)"));
        language.guiText.insert(String("abiliton"), String("Skills"));
        // Each name is stored under "name_" plus the skill's own name, so "lockpick" is found as
        // "name_lockpick" and reads "Skill lockpick". The added word keeps a label distinct from
        // its raw key.
        for (int32_t n = 0; n < WAbiliton::skillCount; ++n) {
            const String skill = WGameWorld::skillUseName(n);
            language.statNames.insert(String("name_") + skill, String("Skill ") + skill);
        }
    }
    // Needs open() first, because it goes through root. The cast yields null when the mode made no
    // skill screen, so callers assert on the result before using it.
    WAbiliton* openScreen() {
        root->setMode(WGameMain::skillMode);
        frame();
        return dynamic_cast<WAbiliton*>(root->dialogs().skills);
    }
    // Sends a whole move, press and release at the window's centre in screen coordinates: a 40 x
    // 20 window at (100, 50) is clicked at (120, 60).
    void clickOn(WWindow* w) {
        const Point at = w->getScreenPosition();
        const Point c{at.x + w->width() / 2, at.y + w->height() / 2};
        move(c.x, c.y);
        press(c.x, c.y, 1);
        release(c.x, c.y, 1);
        flush();
    }
    static void setSkill(Actor* a, const char* skill, int32_t v) {
        a->attributes.current.skills.setValue(String(skill), v);
    }
};

TEST_F(SkillScreenTest, LayoutLabelsAndTooltips) {
    member(0.0f, 0.0f);
    open();
    WAbiliton* s = openScreen();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->background()->image(), nullptr);
    EXPECT_GT(s->width(), 0);
    EXPECT_EQ(s->width(), s->background()->width());
    EXPECT_EQ(s->height(), s->background()->height());
    // Mode 8 sits centred over the free area and 300 pixels right.
    EXPECT_EQ(s->rect().left, (800 - s->width()) / 2 + 300);
    EXPECT_EQ(s->title()->rect(), (Rect{46, 34, 153, 58}));
    EXPECT_EQ(s->title()->text(), String("Skills"));
    EXPECT_EQ(s->closeButton()->topLeft(), (Point{17, s->height() - 38}));
    for (int32_t n = 0; n < WAbiliton::skillCount; ++n) {
        SCOPED_TRACE(n);
        WImageButton* b = s->skillButton(n);
        // Rows are 38 pixels apart and a spinner sits 5 below its button's top: row 2 has its
        // button at 87 + 76 = 163 and its spinner at 168.
        EXPECT_EQ(b->topLeft(), (Point{17, 87 + 38 * n}));
        EXPECT_NE(b->downImage(), nullptr);
        EXPECT_EQ(s->spinner(n)->topLeft(), (Point{112, 92 + 38 * n}));
        EXPECT_EQ(s->spinner(n)->digitCount(), 3);
        const String label = language.statNames.Find(String("name_") + WGameWorld::skillUseName(n));
        EXPECT_EQ(label, String("Skill ") + WGameWorld::skillUseName(n));
        EXPECT_EQ(b->caption(), label);
        // Key numbers start at 1 while rows start at 0, so row 1 names key 2.
        const std::string tip = std::string("Use ") + label.c_str() + " (key " + std::to_string(n + 1) + ")";
        EXPECT_EQ(std::string(b->tooltip.c_str()), tip);
    }
}

// A row shows the highest value among the player's own selected members. With lockpick at 40 and
// 65 selected, row 1 shows 65; the 90 and the 99 must not count.
TEST_F(SkillScreenTest, SpinnersShowTheBestSelectedValue) {
    Actor* a = member(0.0f, 0.0f);
    Actor* b = member(4.0f, 0.0f);
    Actor* c = member(8.0f, 0.0f, false);
    Actor* theirs = member(12.0f, 0.0f, true, 2);
    ASSERT_TRUE(a && b && c && theirs);
    setSkill(a, "lockpick", 40);
    setSkill(b, "lockpick", 65);
    setSkill(c, "lockpick", 90);       // not selected
    setSkill(theirs, "lockpick", 99);  // another player's
    setSkill(a, "repair", 7);
    open();
    WAbiliton* s = openScreen();
    ASSERT_NE(s, nullptr);
    // Shown at construction, before any tick.
    EXPECT_EQ(s->spinner(1)->value(), 65);
    EXPECT_EQ(s->spinner(1)->shownText(), String("065"));
    EXPECT_EQ(s->spinner(7)->value(), 7);
    // Without the 65, the best left is 40. The frame lets the open screen pick up the new
    // selection.
    b->selected = 0;
    frame();
    EXPECT_EQ(s->spinner(1)->value(), 40);
    EXPECT_EQ(s->spinner(1)->shownText(), String("040"));
    // A dead member counts while selected.
    c->selected = 1;
    c->makeDead = 1;
    ASSERT_FALSE(c->isAlive());
    frame();
    EXPECT_EQ(s->spinner(1)->value(), 90);
    // Nobody selected: zeros padded to the three digits in every row.
    a->selected = c->selected = 0;
    // b was deselected earlier, so none of the player's members is left. The other player's member
    // still has lockpick 99, which must not show through.
    frame();
    for (int32_t n = 0; n < WAbiliton::skillCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s->spinner(n)->shownText(), String("000"));
    }
}

// Sneak takes no target, so one click on row 0 both sends the orders and closes the screen.
TEST_F(SkillScreenTest, SneakOrdersAtOnceAndCloses) {
    Actor* a = member(0.0f, 0.0f);
    Actor* b = member(4.0f, 0.0f);
    Actor* idle = member(8.0f, 0.0f, false);
    ASSERT_TRUE(a && b && idle);
    open();
    WAbiliton* s = openScreen();
    ASSERT_NE(s, nullptr);
    // Empties the records sent so far, so that the loop below sees only what the click caused.
    receivedRecords();
    clickOn(s->skillButton(0));
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().skills, nullptr);
    std::vector<EntityHandle> actors;
    for (const CommandRecord& r : receivedRecords()) {
        if (r.type != 21) continue;
        EXPECT_EQ(r.value(), uint32_t(Skills::indexOf(String("sneak"))));
        actors.push_back(r.actor);
    }
    // Comparing the whole list checks three things: one order for each selected member, in the
    // order they were added, and none for the idle one.
    EXPECT_EQ(actors, (std::vector<EntityHandle>{a->selfHandle, b->selfHandle}));
    EXPECT_FALSE(root->mapView()->skillTargetMode());
}

// Covers both halves of a targeted skill: the button only arms the map view, and the click on the
// map sends the order.
TEST_F(SkillScreenTest, OtherSkillsWaitForATargetAndCloseButtonCloses) {
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    // The sprite file has to be in the kit's data before setSprite names it.
    play->kit->data.write("door.spr", usable_object::doorSprite(4, 8, 1));
    auto* target = dynamic_cast<Door*>(entityRegistry().create(String("Door"), true));
    ASSERT_TRUE(target);
    target->position = Vec3(0.0f, 1.0f, 4.0f);
    target->setSprite(String("door.spr"));
    target->updateMapBounds();
    target->postLoad();
    setSkill(a, "lockpick", 30);
    open();
    WAbiliton* s = openScreen();
    ASSERT_NE(s, nullptr);
    receivedRecords();
    clickOn(s->skillButton(1));
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    // Other record types may pass here; only a skill order sent before a target is chosen would be
    // wrong.
    for (const CommandRecord& r : receivedRecords()) EXPECT_NE(r.type, 21);
    EXPECT_TRUE(root->mapView()->skillTargetMode());
    // The pending skill is the screen's row number, whereas the record sent later carries the
    // index from Skills::indexOf.
    EXPECT_EQ(root->mapView()->pendingSkill(), 1);
    // The next click, on a door, picks its lock.
    WGameWorld* view = root->mapView();
    frame();
    // The point must lie on a drawn pixel of the door, hence the frame before it. The pick and the
    // two frames after it come before the click, which has to find the door under the pointer.
    const Point at = map_view_test::opaquePoint(target, render);
    view->onMouseMove(at, 0);
    map_view_test::pickAt(*world, render, at);
    frame();
    frame();
    view->onClick(at, 1, 0, false);
    const std::vector<CommandRecord> sent = receivedRecords();
    // Exactly one record may leave: a second one, such as a move order from the same click, would
    // fail here.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 21);
    EXPECT_EQ(sent[0].actor, a->selfHandle);
    EXPECT_EQ(sent[0].second, target->selfHandle);
    EXPECT_EQ(sent[0].value(), uint32_t(Skills::indexOf(String("lockpick"))));
    // One click on a target uses up the mode, so the next click is an ordinary one.
    EXPECT_FALSE(view->skillTargetMode());

    // The first screen closed when its skill was chosen, so s is fetched anew before its close
    // button is used.
    s = openScreen();
    ASSERT_NE(s, nullptr);
    clickOn(s->closeButton());
    frame();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().skills, nullptr);
}

}  // namespace

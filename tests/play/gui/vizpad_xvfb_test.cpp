// The wrist computer and the skill-use screen as a person sees them: in the
// program's window on a virtual X server, clicked through xdotool. A
// mission with briefings starts on the wrist computer; its map page, an
// objective picked by a click (X's dump changes where its text shows and
// equals what the program drew), "Off" ending the pause; then SKL and
// "Sneak".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wabiliton.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wvizpad.h"
#include "model/net/commands.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wtext.h"
#include "play_xvfb_scene.h"
#include "root_kit.h"
#include "play/app/std_app.h"

namespace {

using gui_test::centreOf;

// Runs the World's frame in the application's process step, as the Client
// does.
class VizpadFrameDriver : public WWindow {
public:
    VizpadFrameDriver(WWindow* parent, net_test::LocalGame* game) : WWindow(parent, Rect{0, 0, 0, 0}), game_(game) {}
    void onTick() override {
        if (StandardApplication::processGuard || !game_) return;
        game_->frame(70);
    }

private:
    net_test::LocalGame* game_;
};

// Pixels of the area that differ between two dumps.
int32_t changedPixels(const xvfb::Dump& a, const xvfb::Dump& b, const Rect& area) {
    int32_t n = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (i < a.rgb.size() && i < b.rgb.size() && a.rgb[i] != b.rgb[i]) ++n;
        }
    return n;
}

TEST_F(GuiXvfbClient, WristComputerAndSkillScreen) {
    const auto texts = [] {
        for (const char* key : {"vizpad_briefs", "vizpad_map", "vizpad_off", "vizpad_startMission", "vizpad_back"})
            language.guiText.insert(String(key), String(key + 7));
        for (int32_t n = 0; n < WAbiliton::skillCount; ++n)
            language.statNames.insert(String("name_") + WGameWorld::skillUseName(n), WGameWorld::skillUseName(n));
    };
    root_test::XvfbPlayScene scene(
        *this, display, 0,
        {"gui/back/vizpad", "gui/misc/pmap/", "gui/back/abiliton", "gui/btn/skill_", "gui/btn/gbar_std_"}, texts);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    ASSERT_TRUE(member);
    member->selected = 1;
    scene.world.addSpeechList(String("Orders"), String("Reach the yard."));
    scene.world.addSpeechList(String("Orders"), String("Keep low."));
    scene.world.addSpeechList(String("Intel"), String("Two guards."));
    const struct {
        int32_t x, y;
        const char* name;
        int32_t kind, state, order;
    } defs[] = {{80, 120, "objGate", 2, 0, 0}, {300, 200, "objYard", 1, 1, 1}, {420, 80, "objHut", 0, 1, 2}};
    for (const auto& d : defs) {
        MinimapObjective o;
        o.x = d.x, o.y = d.y, o.name = String(d.name), o.kind = d.kind, o.active = d.state, o.order = d.order;
        scene.world.objectives.push_back(o);
        scene.world.speechTexts.insert(String(d.name), String("The text of ") + d.name + ", read on the wrist.");
        scene.world.speechTexts.insert(String("title_") + d.name, String("Title ") + d.name);
    }

    // The mission starts on the wrist computer's first briefing.
    WGameMain* root = scene.openRoot();
    auto* driver = new VizpadFrameDriver(scene.stage.manager, scene.play.game.get());
    scene.stage.frames(6);
    scene.stage.run();
    auto* pad = dynamic_cast<WVizpad*>(root->dialogs().vizpad);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(root->mode(), WGameMain::vizpadMode);
    EXPECT_TRUE(pad->briefingText()->isVisible());
    EXPECT_EQ(pad->briefingString(), String("Reach the yard.\n\nKeep low.\n\n"));
    EXPECT_EQ(scene.world.pauseDepth, 1);
    scene.shownAsDrawn("the first briefing");
    auto clickAt = [&](const Point& p) {
        scene.xdo.mouseMove(p.x, p.y);
        scene.xdo.click();
        scene.stage.frames(6);
        scene.stage.run();
    };

    clickAt(centreOf(pad->mapButton()));
    EXPECT_EQ(WVizpad::state().page, WVizpad::mapPage);
    EXPECT_EQ(pad->selectedObjective(), 1);
    scene.shownAsDrawn("the map page");
    xvfb::Dump before;
    ASSERT_NO_FATAL_FAILURE(dump(&before, "the map page again"));

    // A click on the gate's marker selects it and shows its text.
    clickAt(Point{WVizpad::mapArea.left + 80, WVizpad::mapArea.top + 120});
    EXPECT_EQ(pad->selectedObjective(), 0);
    EXPECT_EQ(pad->objectiveString(), String("The text of objGate, read on the wrist."));
    scene.shownAsDrawn("the gate selected");
    xvfb::Dump after;
    ASSERT_NO_FATAL_FAILURE(dump(&after, "the gate selected again"));
    EXPECT_GT(changedPixels(before, after, WVizpad::objectiveArea), 0);
    const Rect gate = WVizpad::markerSquare(scene.world.objectives[0]);
    EXPECT_GT(changedPixels(before, after, gate), 0);

    // "Off" closes it: the pause ends and the World's clock runs.
    const int32_t tick = scene.world.tick;
    clickAt(centreOf(pad->offButton()));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().vizpad, nullptr);
    EXPECT_EQ(scene.world.pauseDepth, 0);
    scene.stage.frames(6);
    scene.stage.run();
    EXPECT_GT(scene.world.tick, tick);

    // SKL opens the skill-use screen at its place; "Sneak" orders it.
    clickAt(centreOf(root->gameBar()->command(WGameBar::skl)));
    auto* skills = dynamic_cast<WAbiliton*>(root->dialogs().skills);
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(root->mode(), WGameMain::skillMode);
    EXPECT_EQ(skills->rect().left, (800 - skills->width()) / 2 + 300);
    scene.shownAsDrawn("the skill-use screen");
    scene.play.receivedRecords();
    clickAt(centreOf(skills->skillButton(0)));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    const std::vector<CommandRecord> skillRecords = scene.sent(CommandRecord::UseSkill);
    ASSERT_EQ(skillRecords.size(), 1u);
    EXPECT_EQ(skillRecords[0].actor, member->selfHandle);
    EXPECT_EQ(skillRecords[0].value(), uint32_t(Skills::indexOf(String("sneak"))));
    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);

    delete driver;
}

}  // namespace

// The layout check over every screen the data tour opens, at 800 x 600 and
// at 1024 x 768, through the build's fonts and art; a label made too long
// fails it naming the screen, the widget, the text and its rectangle.
#include <gtest/gtest.h>

#include "tests/tools/demo_data/data_check.h"
#include "play/gui/wiihand.h"
#include "play/gui/wtarget.h"
#include "support/block_sprite.h"
#include "support/temp_folder.h"
#include "tools/demo_map.h"
#include "tools/demo_data/world_sprites.h"
#include "tests/tools/demo_data/data_tour.h"
#include "tests/tools/demo_data/layout_check.h"
#include "play/widgets/wmisc_gui.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"

namespace {

using layout_check::Fault;
using layout_check::Probe;

class LayoutCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    void TearDown() override {
        data_tour::afterTourDraw() = nullptr;
        data_tour::tourScreenSize() = Size{800, 600};
        language = Language();
        gameData = GameData();
    }

    // The editor's and the developer's windows show data names by design.
    static bool developerStep(const std::string& name) {
        for (const char* prefix : {"editor", "developer windows", "trigger editor"})
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // The tour's faults at one screen size (the fight, which draws no
    // window, left out).
    static std::vector<Fault> tourFaults(Size size) {
        demo_data_test::MountedSet set;
        data_check::Check check(set);
        Probe probe;
        data_tour::tourScreenSize() = size;
        data_tour::afterTourDraw() = [&probe](WWindow& root, Image* drawn) { probe.inspect(root, drawn); };
        for (const data_tour::Step& step : data_tour::steps()) {
            if (step.name.rfind("skirmish", 0) == 0) continue;
            probe.step = step.name;
            probe.playerFacing = !developerStep(step.name);
            check.run(step.name, step.run);
        }
        data_tour::afterTourDraw() = nullptr;
        return probe.unexempted();
    }
};

TEST_F(LayoutCheckTest, EveryScreenFitsAt800x600And1024x768) {
    for (Size size : {Size{800, 600}, Size{1024, 768}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::vector<Fault> faults = tourFaults(size);
        EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults at " << size.width << " x " << size.height
                                    << ":\n"
                                    << layout_check::describe(faults);
        language = Language();
        gameData = GameData();
    }
}

// A message box passes; with one button's caption made long the check
// fails naming that button, its text and the box it sits in.
TEST_F(LayoutCheckTest, ALabelMadeTooLongFailsNamingScreenWidgetTextAndRectangle) {
    demo_data_test::MountedSet set;
    data_check::Check check(set);
    check.run("tables", [] {
        options.loadConfig();
        gameData.load();
    });
    data_tour::TourScreen screen;
    Probe probe;
    probe.step = "message box";
    data_tour::afterTourDraw() = [&probe](WWindow& root, Image* drawn) { probe.inspect(root, drawn); };
    auto* box = new WZEMMessageBox(&screen, Rect{199, 213, 601, 387}, String("Message"),
                                   messageBoxLabelKeys(closeOk | closeCancel));
    screen.drawOnce();
    const std::vector<layout_check::Kind> fits = {layout_check::Kind::fit, layout_check::Kind::name};
    EXPECT_TRUE(probe.unexempted(fits).empty()) << layout_check::describe(probe.unexempted(fits));
    // The label of the box's first button.
    WText* label = nullptr;
    std::function<void(WWindow*)> find = [&](WWindow* w) {
        for (WWindow* c = w->firstChild(); c && !label; c = c->nextSibling()) {
            if (auto* t = dynamic_cast<WText*>(c); t && dynamic_cast<WZEMButton*>(w)) label = t;
            find(c);
        }
    };
    find(box);
    ASSERT_NE(label, nullptr);
    const std::string longer = "A caption far too long for the button it sits on";
    label->setText(String(longer.c_str()));
    screen.drawOnce();
    data_tour::afterTourDraw() = nullptr;
    const std::vector<Fault> faults = probe.unexempted(fits);
    ASSERT_EQ(faults.size(), 1u) << layout_check::describe(faults);
    const Fault& f = faults.front();
    EXPECT_EQ(f.text, longer);
    EXPECT_NE(f.screen.find("message box: "), std::string::npos) << f.screen;
    EXPECT_NE(f.screen.find("WZEMMessageBox > WZEMButton"), std::string::npos) << f.screen;
    const Point at = label->getScreenPosition();
    EXPECT_NE(f.widget.find(layout_check::describeRect(Rect{at.x, at.y, at.x + label->width(), at.y + label->height()})),
              std::string::npos)
        << f.widget;
    EXPECT_NE(f.widget.find("WZEMMediumText"), std::string::npos) << f.widget;
    EXPECT_NE(f.what.find("runs out of"), std::string::npos) << f.what;
    EXPECT_GT(f.box.width(), label->width());
}

// An item sprite whose "guibig" picture is a solid block w x h, as the
// set's pictures hang above their origin.
std::string blockItemSprite(int32_t w, int32_t h) {
    const Color grey = demo_map::rgb(200, 200, 200);
    return block_sprite::bytes("wide.spr", {{"default", 20, 10, grey}, {"guibig", w, h, grey}, {"guismall", 60, 30, grey}});
}

// A hand of the game bar holding a gun whose picture is as wide as the set
// allows passes; 20 pixels wider, the picture leaves the hand's band and the
// check names the hand and both rectangles.
TEST_F(LayoutCheckTest, AHandWhosePictureIs20PixelsTooWideFailsNamingIt) {
    demo_data_test::MountedSet set;
    data_check::Check check(set);
    check.run("tables", [] {
        options.loadConfig();
        gameData.load();
    });
    TempFolder sprites("zem-layout");
    namespace ws = demo_data::world_sprites;
    sprites.write("fits.spr", blockItemSprite(ws::guiBigWidth, ws::guiBigHeight));
    sprites.write("wide.spr", blockItemSprite(ws::guiBigWidth + 20, ws::guiBigHeight));
    data_tour::SetWorld world;
    Entity* actor = data_tour::liveIn(world.world(), EntityRegistry::loadEntityFile(String("entities/characters/demo/zem_04_Medic.ent")));
    Entity* gun = data_tour::liveIn(world.world(), EntityRegistry::loadEntityFile(String("entities/weapons/SMG.ent")));
    ASSERT_TRUE(actor && gun);
    const String mounted = fileManager.searchPath();
    fileManager.setSearchPath(String(sprites.path().c_str()) + ";" + mounted);
    auto* member = dynamic_cast<Actor*>(actor);
    ASSERT_NE(member, nullptr);
    member->equipped[Actor::Hand1] = gun->selfHandle;
    data_tour::TourScreen screen;
    auto* hand = new WIIHand(&screen, nullptr, Rect{346, 522, 486, 591}, Callback(), Callback(), 0);
    hand->setActor(actor->selfHandle);
    Probe probe;
    probe.step = "hand";
    data_tour::afterTourDraw() = [&probe](WWindow& root, Image* drawn) { probe.inspect(root, drawn); };
    const std::vector<layout_check::Kind> spills = {layout_check::Kind::spill, layout_check::Kind::picture};
    for (const char* sprite : {"fits.spr", "wide.spr"}) {
        SCOPED_TRACE(sprite);
        ASSERT_TRUE(gun->setSprite(String(sprite)));
        hand->onTick();
        screen.drawOnce();
        ASSERT_FALSE(hand->pictureRect().isEmpty());
    }
    data_tour::afterTourDraw() = nullptr;
    fileManager.setSearchPath(mounted);
    const std::vector<Fault> faults = probe.unexempted(spills);
    ASSERT_EQ(faults.size(), 1u) << layout_check::describe(faults);
    const Fault& f = faults.front();
    EXPECT_EQ(f.kind, layout_check::Kind::spill);
    EXPECT_NE(f.widget.find("WIIHand [346,522 - 486,591]"), std::string::npos) << f.widget;
    EXPECT_NE(f.what.find("item picture runs out of its box [346,544 - 463,574]"), std::string::npos) << f.what;
    EXPECT_EQ(f.box.width(), ws::guiBigWidth + 20);
}

// The aimed-shot dialog's labels pass beside their markers; one label moved
// onto its marker fails, naming the label and the body picture.
TEST_F(LayoutCheckTest, ALabelMovedOntoAMarkerFailsNamingIt) {
    demo_data_test::MountedSet set;
    data_check::Check check(set);
    check.run("tables", [] {
        options.loadConfig();
        gameData.load();
    });
    data_tour::SetWorld world;
    Entity* hero = data_tour::liveIn(world.world(), EntityRegistry::loadEntityFile(String("entities/characters/demo/zem_04_Medic.ent")));
    Entity* target = data_tour::liveIn(world.world(), EntityRegistry::loadEntityFile(String("entities/characters/demo/zem_04_Medic.ent")));
    ASSERT_TRUE(hero && target);
    data_tour::TourScreen screen;
    WTarget* dialog = WTarget::open(&screen, hero->selfHandle, target->selfHandle, nullptr);
    Probe probe;
    probe.step = "aimed shot";
    data_tour::afterTourDraw() = [&probe](WWindow& root, Image* drawn) { probe.inspect(root, drawn); };
    screen.drawOnce();
    const std::vector<layout_check::Kind> kinds = {layout_check::Kind::picture, layout_check::Kind::spill,
                                                   layout_check::Kind::fit, layout_check::Kind::overlap};
    EXPECT_TRUE(probe.unexempted(kinds).empty()) << layout_check::describe(probe.unexempted(kinds));
    ASSERT_FALSE(dialog->body()->ties().empty());
    const WTargetBody::Tie tie = dialog->body()->ties().front();
    WZEMHiliteText* label = dialog->label(0);
    // The label's text start on the marker's centre.
    const Point body = dialog->body()->topLeft();
    label->moveTo(Point{body.x + tie.marker.x - 2, body.y + tie.marker.y - label->height() / 2});
    screen.drawOnce();
    data_tour::afterTourDraw() = nullptr;
    // On the marker (and the body under it): each fault names the label,
    // its text and a picture of the body, one of them the marker's.
    const std::vector<Fault> faults = probe.unexempted(kinds);
    ASSERT_FALSE(faults.empty());
    const Point at = dialog->body()->getScreenPosition();
    ImageZAR* marker = dialog->body()->marker();
    ASSERT_NE(marker, nullptr);
    const int32_t mx = at.x + tie.marker.x - marker->width() / 2, my = at.y + tie.marker.y - marker->height() / 2;
    const std::string markerBox = layout_check::describeRect(Rect{mx, my, mx + marker->width(), my + marker->height()});
    bool namesMarker = false;
    for (const Fault& f : faults) {
        EXPECT_EQ(f.kind, layout_check::Kind::picture) << f.what;
        EXPECT_EQ(f.text, std::string(label->text().c_str()));
        EXPECT_NE(f.widget.find("WZEMHiliteText"), std::string::npos) << f.widget;
        EXPECT_NE(f.what.find("lies on the picture of WTargetBody"), std::string::npos) << f.what;
        namesMarker = namesMarker || f.what.find("at " + markerBox) != std::string::npos;
    }
    EXPECT_TRUE(namesMarker) << markerBox << "\n" << layout_check::describe(faults);
    delete dialog;
}

// A pale text over a light floor fails; the same text in the outlined
// console font (a dark ring round every glyph, as the lines over the map
// have) is measured against its ring and passes.
TEST_F(LayoutCheckTest, AnOutlinedTextIsMeasuredAgainstItsRing) {
    demo_data_test::MountedSet set;
    data_tour::TourScreen screen;
    ASSERT_NE(screen.style(), nullptr);
    ASSERT_NE(screen.style()->consoleOutlineFont, nullptr);
    struct Floor : WWindow {
        using WWindow::WWindow;
        void draw(DrawContext& dc) override { dc.rect(Rect{0, 0, width(), height()}, Color{170, 170, 170, 255}, true, nullptr); }
    };
    auto* floor = new Floor(&screen, Rect{0, 0, screen.width(), screen.height()});
    const Vec3 pale{1.0f, 1.0f, 0.7f};
    auto* plain = new WZEMText(floor, Rect{20, 20, 300, 40}, String("Plain words"), 0);
    plain->setFont(screen.style()->consoleFont);
    plain->setColor(pale);
    auto* ringed = new WZEMText(floor, Rect{20, 60, 300, 80}, String("Ringed words"), 0);
    ringed->setFont(screen.style()->consoleOutlineFont);
    ringed->setColor(pale);
    Probe probe;
    probe.step = "contrast";
    data_tour::afterTourDraw() = [&probe](WWindow& root, Image* drawn) { probe.inspect(root, drawn); };
    screen.drawOnce();
    data_tour::afterTourDraw() = nullptr;
    const std::vector<Fault> faults = probe.unexempted({layout_check::Kind::contrast});
    ASSERT_EQ(faults.size(), 1u) << layout_check::describe(faults);
    EXPECT_EQ(faults.front().text, "Plain words");
}

TEST(LayoutCheckNames, KeysPathsAndDataNamesAreToldFromTexts) {
    struct Case {
        const char* text;
        bool internal;
    } cases[] = {
        {"Ammo: 8/8 [short_Full Metal", true},
        {"The mission /c:/user/save/quick_save.sav could not be opened.", true},
        {"sentry2", true},
        {"healthStatus2", true},
        {"demoMenu_tut2b", true},
        {"gui/back/vizpad", true},
        {"missions/demo/skirmish.mis", true},
        {"Max Hit Points 30/30", false},
        {"Start Mission", false},
        {"9mm rounds (12)", false},
        {"First Aid", false},
        {"Radiation Resist 10%", false},
        {"Ok", false},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_check::looksInternal(c.text, nullptr), c.internal) << c.text;
}

TEST(LayoutCheckContrast, TheWcagRatio) {
    EXPECT_NEAR(layout_check::contrast(layout_check::luminance(1, 1, 1), layout_check::luminance(0, 0, 0)), 21.0,
                1e-9);
    EXPECT_NEAR(layout_check::contrast(layout_check::luminance(0.5, 0.5, 0.5), layout_check::luminance(0.5, 0.5, 0.5)),
                1.0, 1e-9);
    // #777777 on white is the usual example just under 4.5:1.
    const double grey = 0x77 / 255.0;
    EXPECT_NEAR(layout_check::contrast(layout_check::luminance(grey, grey, grey), layout_check::luminance(1, 1, 1)),
                4.48, 0.01);
}

}  // namespace

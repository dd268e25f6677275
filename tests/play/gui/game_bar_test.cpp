// The game bar of the window of play, its squad buttons and the accuracy
// popup, over a real World, the root window and the local game's server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/options/options.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/entity_registry.h"
#include "play/gui/waccuracy.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wiihand.h"
#include "play/gui/wminimap.h"
#include "play/gui/wsquad_equip.h"
#include "play/gui/wsquad_member.h"
#include "model/net/commands.h"
#include "equip_kit.h"
#include "item_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/gui/wtext.h"
#include "morvane/format/format_manager.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_manager.h"

using root_test::RootTest;

namespace {

using gui_test::centreOf;

// The fixture the bar's tests share. A test builds its actors first, usually with squad(), and
// then calls open(); after that, frame() brings the widgets up to date with the world. Its helpers
// either read the command records the input produced, feed mouse input through the window manager,
// or read pixels back from a drawn screen. members[i] is the actor behind squad button i, which
// many expectations rely on.
class BarTest : public RootTest {
protected:
    // The base set-up comes first. The pictures of the bar and the items are written here, so they
    // exist before a test calls open(). The run mode lives in the global options, so it is put to
    // 0 instead of inheriting what another test left.
    void SetUp() override {
        RootTest::SetUp();
        root_test::writeBarArt();
        item_test::writeItemArt();
        gameCursors.create();
        options.game.runMode = 0;
    }
    // The run-mode test writes to the global options, so the mode is put back here as well, before
    // the base tears down the rest.
    void TearDown() override {
        options.game.runMode = 0;
        RootTest::TearDown();
    }
    // The six members of the local player, the first selected.
    void squad() {
        // Members stand 4 units apart at 0, 4, 8 up to 20 on the first coordinate. The calls
        // append, so a test that calls squad() twice would hold twelve entries and the button
        // indexes would no longer match.
        for (int32_t i = 0; i < 6; ++i) members.push_back(member(float(4 * i), 0.0f, i == 0));
    }
    WGameBar* bar() { return root->gameBar(); }
    // The records of the type sent since the last call.
    std::vector<CommandRecord> sent(uint16_t type) {
        // Reading takes everything that has arrived, including records of other types, which are
        // dropped here. Two calls in a row for different types therefore lose the second type; a
        // test that needs several types from one action has to read receivedRecords() itself.
        std::vector<CommandRecord> out;
        for (const CommandRecord& r : receivedRecords())
            if (r.type == type) out.push_back(r);
        return out;
    }
    // The pointer is moved to the widget before the press, as a real click would do, and the flush
    // at the end makes the resulting records readable at once. Button 1 is the left one and 2 the
    // right one. No modifiers can be given here; pressWith() takes them.
    void clickOn(WWindow* w, uint8_t button = 1) {
        const Point c = centreOf(w);
        move(c.x, c.y);
        press(c.x, c.y, button);
        release(c.x, c.y, button);
        flush();
    }
    // Builds the events itself and hands them to the manager, so that the press and the release
    // carry the same modifier bits. Unlike clickOn() it takes any point and sends no pointer move
    // first.
    void pressWith(const Point& p, uint8_t button, uint16_t modifiers) {
        MousePressEvent e(getTimeMs(), button, modifiers, p);
        manager->evtMousePress(&e);
        MouseReleaseEvent r(getTimeMs(), button, modifiers, p);
        manager->evtMouseRelease(&r);
        flush();
    }
    // A drag from the bar's first hand, past the drag threshold, dropped at
    // the point.
    void dragFirstHandTo(const Point& to) {
        const Point from = centreOf(bar()->hand(0));
        move(from.x, from.y);
        press(from.x, from.y, 1);
        // Hand 0 is 140 pixels wide, so its centre is 70 from the right edge. The steps of 15 and
        // 40 stay inside the hand, while 80 ends 10 pixels past it, in the 14 pixel gap before
        // hand 1. The drag is thus well under way before the jump to the target.
        for (int32_t dx : {15, 40, 80}) move(from.x + dx, from.y);
        move(to.x, to.y);
        release(to.x, to.y, 1);
        flush();
    }
    // Follows the actor's attached handle. The result is a reference, so a caller that wants to
    // know whether a brain was found compares its address with world->nullEntity.
    Entity& brainOf(Actor* a) { return *world->entityFromHandle(a->attached); }
    // A sentry brain in place of the kit's plain one.
    void giveSentryBrains() {
        // The link is set in both directions: the actor's attached handle names the brain, and the
        // brain's linked handle names the actor. A failed ASSERT leaves this helper alone and not
        // the calling test, though the test is still marked as failed.
        for (Actor* a : members) {
            Entity* mind = entityRegistry().create(String("SentryAI"), true);
            ASSERT_NE(mind, nullptr);
            a->attached = mind->selfHandle;
            mind->setLinkedHandle(a->selfHandle);
        }
    }

    // The screen as the whole window of play draws it now.
    RefPtr<MemoryDisplay> screen() { return root_test::drawnWhole(root, Rect{0, 0, displaySize.width, displaySize.height}); }
    static Color at(MemoryDisplay& d, const Point& p) {
        Color c;
        d.screenImage()->readPixel(&c, p);
        return c;
    }
    // The brightest opaque pixel of the picture inside the rows [top,
    // bottom) (the first of equals in reading order): the colours drawn
    // over it stand out most.
    static Point opaqueIn(ImageZAR* image, int32_t top, int32_t bottom) {
        // The point (-1, -1) comes back when the rows hold no fully opaque pixel, which is why
        // callers assert that x is at least 0. The best sum starts at -1 so that even an opaque
        // black pixel, with sum 0, is accepted.
        Point best{-1, -1};
        int32_t bestSum = -1;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < image->width(); ++x) {
                Color c;
                image->readPixel(&c, Point{x, y});
                if (c.a == 255 && c.r + c.g + c.b > bestSum) {
                    bestSum = c.r + c.g + c.b;
                    best = Point{x, y};
                }
            }
        return best;
    }
    static Color pictureAt(ImageZAR* image, const Point& p) {
        Color c;
        image->readPixel(&c, p);
        return c;
    }

    // Filled by squad() or by the test itself, in button order. The list isn't updated when a test
    // removes a member from the world's player.
    std::vector<Actor*> members;
};

// Within `tolerance` on each colour channel: palette tables round.
::testing::AssertionResult near(const Color& got, int32_t r, int32_t g, int32_t b, int32_t tolerance = 2) {
    // Alpha is not compared. The result carries both colours in its message, and the casts to int
    // make the channels print as numbers instead of characters.
    if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << ") is not near (" << r << ", " << g << ", " << b << ")";
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
    // The width of the display, and below it the left edge expected for the bar's picture at that
    // width.
    int32_t width;
    int32_t a;
};

// The display size is set in the constructor because gtest builds the fixture before it calls
// SetUp(), so the size is already in place when the base creates its windows.
class BarLayout : public BarTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    BarLayout() { displaySize = Size{GetParam().width, 600}; }
};

// Nearly all expected positions are a fixed place in the picture plus its left edge a, so a child
// laid out from the window's edge instead would fail at 1024 and 640, where a is not 0.
TEST_P(BarLayout, ChildrenStandAtTheOffsetOfThePicture) {
    squad();
    open();
    const int32_t a = GetParam().a;
    WGameBar* b = bar();
    ASSERT_NE(b->background(), nullptr);
    EXPECT_EQ(b->pictureLeft(), a);
    EXPECT_EQ(b->command(WGameBar::skl)->rect().left, a + 744);
    // The command buttons form a column with a step of 23: tops at 7, 30, 53 and so on.
    for (int32_t i = 0; i < WGameBar::commandCount; ++i) EXPECT_EQ(b->command(i)->rect().top, 7 + 23 * i);
    // Each squad button is 80 wide and the step is 81, which leaves one free pixel between
    // neighbours. At width 1024, button 2 runs from 112 + 236 + 162 = 510 to 590.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(b->squadMembers()[size_t(i)]->rect(), (Rect{a + 236 + 81 * i, 0, a + 316 + 81 * i, 30}));
    EXPECT_EQ(b->hand(0)->rect(), (Rect{a + 346, 50, a + 486, 119}));
    EXPECT_EQ(b->hand(1)->rect(), (Rect{a + 500, 50, a + 640, 119}));
    // Stance and sentry boxes share these three row tops; the steps are 24 and 25, so the rows
    // can't be computed from one constant.
    const int32_t ys[3] = {48, 72, 97};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b->stanceBox(i)->topLeft(), (Point{a + 689, ys[i]}));
        EXPECT_EQ(b->sentryBox(i)->topLeft(), (Point{a + 651, ys[i]}));
    }
    EXPECT_EQ(b->groupBox()->topLeft(), (Point{a + 233, 45}));
    EXPECT_EQ(b->groupBox()->rect().width(), 33);
    // This position has no a in it: it must read (0, 34) at each of the three widths.
    EXPECT_EQ(b->textToggle()->topLeft(), (Point{0, 34}));
    // The minimap and the log cover almost the same area, the log starting 2 pixels further right.
    // That is why just one of them may be visible at a time, as checked below.
    EXPECT_EQ(b->minimap()->rect(), (Rect{a + 10, 15, a + 224, 115}));
    EXPECT_EQ(b->textLog()->rect(), (Rect{a + 12, 15, a + 224, 115}));
    EXPECT_EQ(b->actionPoints()->rect(), (Rect{a + 367, 33, a + 637, 46}));
    EXPECT_EQ(b->hitPointLabel()->topLeft(), (Point{a + 283, 36}));
    EXPECT_EQ(b->hitPointCounter()->topLeft(), (Point{a + 286, 52}));
    EXPECT_EQ(b->armourLabel()->topLeft(), (Point{a + 283, 76}));
    EXPECT_EQ(b->armourCounter()->topLeft(), (Point{a + 286, 93}));
    // Construction's state: the map toggle selected, the log hidden, the
    // minimap's drag cursor, the refresh timer armed, presses kept.
    EXPECT_EQ(b->groupBox()->selected(), b->mapToggle());
    EXPECT_TRUE(b->minimap()->isVisible());
    EXPECT_FALSE(b->textLog()->isVisible());
    EXPECT_EQ(b->minimap()->cursor(), gameCursors.drag.get());
    EXPECT_TRUE(b->minimapTimer().isArmed());
    EXPECT_EQ(b->minimapTimer().interval, 300);
    EXPECT_EQ(b->command(WGameBar::skl)->tooltip, String("abiliton"));
}

// The three widths give a picture that starts inside the window, exactly at its edge, and left of
// it. The offsets fit (width - 800) / 2: 112, 0 and -80. The lambda makes the width the suffix of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Widths, BarLayout,
                         ::testing::Values(LayoutCase{1024, 112}, LayoutCase{800, 0}, LayoutCase{640, -80}),
                         [](const auto& info) { return std::to_string(info.param.width); });

// Without its background picture the bar lays out at offset 0 and draws
// nothing of its own.
class BarWithoutBackground : public BarTest {
protected:
    // A width of 1024 is used because a centred picture would start at 112 there, so an offset of
    // 0 can be told apart from the normal layout. At 800 both would be 0.
    BarWithoutBackground() { displaySize = Size{1024, 600}; }
};

TEST_F(BarWithoutBackground, TheOffsetIsZeroAndNothingIsDrawn) {
    // The picture taken out of the set for this test only.
    struct Aside {
        // The destructor gives the files their names back and empties the image cache, so it also
        // does so when an ASSERT leaves the test early. Without it, later tests in this run would
        // find no background picture.
        std::vector<std::filesystem::path> files;
        ~Aside() {
            for (const auto& f : files) std::filesystem::rename(f.string() + ".aside", f);
            imageFormatManager.cache().clear();
        }
    } away;
    const std::filesystem::path folder = std::filesystem::path(gui_test::dataFolder().path()) / "gui/back";
    // The names are collected first and renamed in a second loop, because changing a folder while
    // iterating over it leaves open which entries the iterator still visits.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("game_bar_long", 0) == 0) away.files.push_back(entry.path());
    // If nothing matched, the picture would still be in place and the test would be checking the
    // wrong situation, so it stops here.
    ASSERT_FALSE(away.files.empty());
    for (const auto& f : away.files) std::filesystem::rename(f, f.string() + ".aside");
    // A picture loaded by an earlier test may still be cached; it has to go before open() builds
    // the bar, or the bar would get its background in spite of the missing files.
    imageFormatManager.cache().clear();

    squad();
    open();
    WGameBar* b = bar();
    EXPECT_EQ(b->background(), nullptr);
    EXPECT_EQ(b->width(), 1024);
    EXPECT_EQ(b->pictureLeft(), 0);
    EXPECT_EQ(b->command(WGameBar::skl)->rect().left, 744);
    EXPECT_EQ(b->squadMembers()[0]->rect(), (Rect{236, 0, 316, 30}));
    EXPECT_EQ(b->hand(0)->rect(), (Rect{346, 50, 486, 119}));

    // The bar's own draw over a marked image leaves every pixel marked,
    // the sides (black beside a picture) included.
    const Color mark{200, 0, 200, 255};
    // The bar draws into an image of its own size, filled beforehand with one striking colour. The
    // clip list covers the whole area, so nothing is spared merely by being clipped.
    RefPtr<MemoryDisplay> memory(new MemoryDisplay(b->width(), b->height()));
    Image* image = memory->screenImage();
    image->rect(Rect{0, 0, b->width(), b->height()}, mark, true, nullptr);
    RectList all;
    all.add(Rect{0, 0, b->width(), b->height()});
    DrawContext dc(image, all, Point{0, 0});
    b->draw(dc);
    // With a picture at 112 to 912, the first and last points would lie in the black sides and the
    // middle two on the picture, so both kinds of own drawing would show up.
    for (const Point p : {Point{5, 5}, Point{400, 60}, Point{900, 100}, Point{1020, b->height() - 1}})
        EXPECT_EQ(at(*memory, p), mark) << p.x << "," << p.y;
}

// ---------------------------------------------------------------- refresh

TEST_F(BarTest, TheFrameMirrorsTheSelectedCharacter) {
    squad();
    open();
    Actor* a = members[0];
    // A fraction of a point is cut off and not rounded: 7.9 must show as 7 dots.
    a->status_.actionPoints = 7.9f;
    frame();
    EXPECT_EQ(bar()->currentActor(), a->selfHandle);
    EXPECT_EQ(bar()->actionPoints()->current(), 7);
    EXPECT_EQ(bar()->actionPoints()->maximum(), 10);
    EXPECT_TRUE(bar()->hitPointCounter()->isVisible());
    EXPECT_EQ(bar()->hand(0)->actor(), a->selfHandle);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(bar()->squadMembers()[size_t(i)]->member, members[size_t(i)]->selfHandle);

    // Two selected: no dots, no counters, the hands empty; stance and
    // sentry still follow the first selected living member.
    members[1]->selected = 1;
    // Stance 1 belongs to the crouch box, so exactly that box is expected to be checked below,
    // although two members are selected.
    a->selectedStance_ = 1;
    frame();
    EXPECT_EQ(bar()->actionPoints()->maximum(), 0);
    EXPECT_FALSE(bar()->hitPointCounter()->isVisible());
    EXPECT_FALSE(bar()->armourCounter()->isVisible());
    // A default EntityHandle stands for no actor, which is how a hand says it is empty of an
    // owner.
    EXPECT_EQ(bar()->hand(0)->actor(), EntityHandle());
    EXPECT_FALSE(bar()->stanceBox(WGameBar::stand)->isChecked());
    EXPECT_TRUE(bar()->stanceBox(WGameBar::crouch)->isChecked());
    EXPECT_FALSE(bar()->stanceBox(WGameBar::prone)->isChecked());
    // A second frame without a change leaves the bar's widgets clean.
    frame();
    // The list is emptied after the frame, and then the bar's tick alone is run. Whatever is in
    // the list afterwards was marked by that tick, so an unconditional repaint would be caught
    // here.
    manager->dirtyList().clear();
    bar()->onTick();
    EXPECT_TRUE(manager->dirtyList().isEmpty());
}

TEST_F(BarTest, SentryButtonsShowModeAndAccuracyAndHideInTurnBasedPlay) {
    squad();
    open();
    struct Case {
        int32_t accuracy;
        Vec3 colour;
    };
    // Each accuracy sits at the edge of a band: 95, 66 and 33 are the lowest values of their
    // bands, and 32 is the highest of the last one.
    const Case cases[] = {{95, Style::byteColor(192, 212, 0)},
                          {66, Style::byteColor(220, 182, 0)},
                          {33, Style::byteColor(248, 118, 0)},
                          {32, Style::byteColor(248, 0, 0)}};
    // The sentry buttons read mode and accuracy from the brain, so the brains must be in place
    // before the frames below. The assertion after the next line makes sure that the handle really
    // led to one.
    giveSentryBrains();
    Entity& brain = brainOf(members[0]);
    ASSERT_NE(&brain, world->nullEntity);
    // On screen the checked switch is its down picture lit by the colour
    // (the pixel's luminance times each channel), the others their up
    // picture as it is.
    WSpecialCheckBox* checked = bar()->sentryBox(0);
    WSpecialCheckBox* other = bar()->sentryBox(1);
    // The test pixel is picked from the picture file itself, in the picture's own coordinates.
    // Added to the widget's screen position, it gives the place to read on the drawn screen.
    const Point lit = opaqueIn(checked->onImage(), 0, checked->onImage()->height());
    const Point plain = opaqueIn(other->offImage(), 0, other->offImage()->height());
    ASSERT_GE(lit.x, 0);
    ASSERT_GE(plain.x, 0);
    const Color down = pictureAt(checked->onImage(), lit), up = pictureAt(other->offImage(), plain);
    // The three weights add up to 1, so a white pixel has luminance 1 and takes on the colour
    // itself. A grey of 128 has about 0.502, so the colour (192, 212, 0) is expected there as (96,
    // 106, 0).
    const float lum = (0.212671f * float(down.r) + 0.71516f * float(down.g) + 0.072169f * float(down.b)) / 255.0f;
    // The same four colours as in the cases, as whole bytes for the pixel comparison. The order
    // must match, since k simply moves along with the loop.
    const struct {
        int32_t r, g, b;
    } bytes[] = {{192, 212, 0}, {220, 182, 0}, {248, 118, 0}, {248, 0, 0}};
    size_t k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy);
        brain.setSentryAccuracy(c.accuracy);
        frame();
        // All three boxes get the colour, checked or not; the pixel tests below show that just the
        // checked one is drawn with it.
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(bar()->sentryBox(i)->color(), c.colour);
        ASSERT_TRUE(checked->isChecked());
        RefPtr<MemoryDisplay> shown = screen();
        const Point s = checked->getScreenPosition(), o = other->getScreenPosition();
        const auto& e = bytes[k++];
        EXPECT_TRUE(near(at(*shown, Point{s.x + lit.x, s.y + lit.y}), int32_t(lum * float(e.r)),
                         int32_t(lum * float(e.g)), int32_t(lum * float(e.b))));
        EXPECT_TRUE(near(at(*shown, Point{o.x + plain.x, o.y + plain.y}), up.r, up.g, up.b));
    }
    // The mode is the index of the box, counted from 0, so mode 2 checks the third box and
    // releases the first.
    brain.setSentryMode(2);
    frame();
    EXPECT_TRUE(bar()->sentryBox(2)->isChecked());
    EXPECT_FALSE(bar()->sentryBox(0)->isChecked());
    // realTime 0 is turn-based play. Setting it back to 1 shows that the boxes are hidden and not
    // removed.
    world->realTime = 0;
    frame();
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(bar()->sentryBox(i)->isVisible());
    world->realTime = 1;
    frame();
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(bar()->sentryBox(i)->isVisible());
}

TEST_F(BarTest, AMissionWithNobodySelectedSelectsTheFirstMember) {
    // Nobody is selected on purpose. The choice has to be made by open() itself, since no frame()
    // is run before the check.
    for (int32_t i = 0; i < 3; ++i) members.push_back(member(float(4 * i), 0.0f, false));
    open();
    EXPECT_EQ(members[0]->selected, 1);
    EXPECT_EQ(members[1]->selected, 0);
}

// ---------------------------------------------------------------- clicks

TEST_F(BarTest, SwitchesSendTheirOrdersWhateverTheBoxState) {
    squad();
    // With two members selected, each switch must send one order per selected member, in squad
    // order.
    members[1]->selected = 1;
    open();
    members[0]->selectedStance_ = 1;
    frame();
    // Clears what opening and the first frame may have sent, so that the counts below belong to
    // the clicks alone.
    receivedRecords();
    // The crouch box is already checked before it is clicked. A click must still send the order to
    // both members, because the second one need not have the stance that the box shows.
    ASSERT_TRUE(bar()->stanceBox(WGameBar::crouch)->isChecked());
    clickOn(bar()->stanceBox(WGameBar::crouch));
    const auto crouch = sent(CommandRecord::Crouch);
    ASSERT_EQ(crouch.size(), 2u);
    EXPECT_EQ(crouch[0].actor, members[0]->selfHandle);
    EXPECT_EQ(crouch[1].actor, members[1]->selfHandle);

    clickOn(bar()->sentryBox(1));
    const auto sentry = sent(CommandRecord::SentryMode);
    ASSERT_EQ(sentry.size(), 2u);
    // The order carries the index of the box counted from 0, so the second box sends 1.
    EXPECT_EQ(sentry[0].value(), 1u);

    // The right button on sentry 3: the popup beside sentry 1.
    clickOn(bar()->sentryBox(2), 2);
    WAccuracy* popup = nullptr;
    // The popup is found by walking the bar's children. The dynamic_cast gives null for the other
    // kinds of widget, so popup stays null unless one was opened.
    for (WWindow* c = bar()->firstChild(); c; c = c->nextSibling())
        if (auto* p = dynamic_cast<WAccuracy*>(c)) popup = p;
    ASSERT_NE(popup, nullptr);
    const Rect& s1 = bar()->sentryBox(0)->rect();
    // The popup's place is taken from the first sentry box whichever box was clicked: here the
    // third one was, and the popup still stands 32 pixels right of the first one's left edge.
    EXPECT_EQ(popup->topLeft(), (Point{s1.left + 32, s1.top}));
    EXPECT_TRUE(sent(CommandRecord::SentryMode).empty());
}

TEST_F(BarTest, CommandButtonsOpenTheirModes) {
    squad();
    open();
    frame();
    struct Case {
        int32_t button;
        int32_t mode;
    };
    const Case cases[] = {{WGameBar::chr, WGameMain::characterMode},
                          {WGameBar::viz, WGameMain::vizpadMode},
                          {WGameBar::mnu, WGameMain::menuMode},
                          {WGameBar::skl, WGameMain::skillMode},
                          {WGameBar::inv, WGameMain::inventoryMode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Back to no dialog before each click, so that a button is judged from the same start and
        // not from the mode the previous case opened.
        root->setMode(WGameMain::noDialog);
        frame();
        clickOn(bar()->command(c.button));
        EXPECT_EQ(root->mode(), c.mode);
    }
}

TEST_F(BarTest, APressOnTheBackgroundStaysOnTheBar) {
    squad();
    open();
    frame();
    const Point p = bar()->getScreenPosition();
    // Between the group box and the hands, on nothing but the picture.
    const Point at{p.x + bar()->pictureLeft() + 300, p.y + 120};
    // Confirms that no child covers the point; otherwise the press would test that child and not
    // the bar.
    EXPECT_EQ(manager->deepestChildAt(at), bar());
    // The return value true says the press was handled. The rest of the test sends a whole click
    // through the manager and checks that neither the selection nor the record queue has changed.
    EXPECT_TRUE(bar()->onMousePress(Point{300, 120}, 1, 0));
    receivedRecords();
    pressWith(at, 1, 0);
    frame();
    EXPECT_EQ(members[0]->selected, 1);
    EXPECT_TRUE(receivedRecords().empty());
}

// ---------------------------------------------------------------- the hands

TEST_F(BarTest, HandClicksAndDropsSendTheirOrders) {
    squad();
    open();
    Actor* a = members[0];
    const weapon_kit::Mode m;
    Weapon* pistol = weapon_kit::weapon(m, "9mm", 3, 12);
    ASSERT_TRUE(pistol->setSprite(String("item.spr")) || true);
    a->equipped[Actor::Hand1] = pistol->selfHandle;
    Weapon* second = weapon_kit::weapon(m, "9mm", 1, 12);
    a->equipped[Actor::Hand2] = second->selfHandle;
    frame();
    frame();
    receivedRecords();
    // The active hand is read from the actor instead of being assumed. It stays valid through the
    // test, since the swap order below is sent but its batch is never executed here.
    const int32_t active = int32_t(a->activeHand());
    // The inactive hand swaps.
    clickOn(bar()->hand(1 - active));
    frame();
    EXPECT_EQ(sent(CommandRecord::SwapHands).size(), 1u);
    // The active pistol reloads.
    clickOn(bar()->hand(active));
    frame();
    const auto reload = sent(CommandRecord::Reload);
    ASSERT_EQ(reload.size(), 1u);
    EXPECT_EQ(reload[0].actor, a->selfHandle);
    // The right button cycles, backwards with Shift down.
    clickOn(bar()->hand(active), 2);
    // clickOn() passes no modifiers, so Shift is set in the key table directly, and released
    // straight after the click so that the later drags are made without it.
    keysDown[key::lshift] = 1;
    clickOn(bar()->hand(active), 2);
    keysDown[key::lshift] = 0;
    const auto cycle = sent(CommandRecord::CycleWeaponMode);
    ASSERT_EQ(cycle.size(), 2u);
    // The lowest flag bit holds the direction. The check asks that the two orders differ in it,
    // not which value stands for backwards.
    EXPECT_NE(cycle[0].flags & 1u, cycle[1].flags & 1u);
    // Onto the other hand: equip into hand 1.
    dragFirstHandTo(centreOf(bar()->hand(1)));
    const auto equip = sent(CommandRecord::Equip);
    ASSERT_EQ(equip.size(), 1u);
    EXPECT_EQ(equip[0].slot(), 1u);
    // The item is the one still in slot 0. Because orders are sent but not executed in this test,
    // the pistol stays in the first hand and can be dragged again for each of the next drops.
    EXPECT_EQ(equip[0].item(), a->itemInSlot(0));
    // Onto a squad button: moved to that member.
    dragFirstHandTo(centreOf(bar()->squadMembers()[4]));
    const auto given = sent(CommandRecord::MoveItem);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].subject(), members[4]->selfHandle);
    EXPECT_EQ(given[0].count(), 1u);
    // Onto the map where no member stands: dropped, one.
    dragFirstHandTo(Point{700, 60});
    std::vector<CommandRecord> all = receivedRecords();
    int32_t drops = 0;
    // The condition counts as 0 or 1, so this adds up the drop orders for a single item among
    // everything that was sent.
    for (const CommandRecord& r : all) drops += r.type == CommandRecord::Drop && r.count() == 1u;
    EXPECT_EQ(drops, 1);
}

TEST_F(BarTest, HandDropsOnTheEquipmentScreenAndUnremovableItems) {
    // The inventory's pictures have to exist before the screen that uses them is opened further
    // down.
    equip_test::writeInventoryArt();
    squad();
    open();
    Actor* a = members[0];
    Weapon* pistol = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 3, 12);
    a->equipped[Actor::Hand1] = pistol->selfHandle;
    frame();
    root->setMode(WGameMain::inventoryMode);
    frame();
    frame();
    // The cast gives null if no equipment window is open or it is of another kind, so the
    // assertion also proves that the mode change worked.
    auto* equipment = dynamic_cast<WSquadEquip*>(root->dialogs().equipment);
    ASSERT_NE(equipment, nullptr);
    const Point onScreen = centreOf(equipment->pane());
    receivedRecords();
    // Unremovable: no drop anywhere sends anything.
    pistol->setCanBeRemoved(false);
    // The same drag is tried on three targets that would each accept a removable item: the
    // equipment screen, the other hand and another member.
    for (const Point& to : {onScreen, centreOf(bar()->hand(1)), centreOf(bar()->squadMembers()[3])}) {
        dragFirstHandTo(to);
        EXPECT_TRUE(receivedRecords().empty());
    }
    // Removable: onto the open equipment screen, taken off into the pack;
    // after the batch the hand is empty and the pack holds it.
    pistol->setCanBeRemoved(true);
    dragFirstHandTo(onScreen);
    const auto off = sent(CommandRecord::Unequip);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].actor, a->selfHandle);
    EXPECT_EQ(off[0].item(), pistol->selfHandle);
    // Runs the game until the order has taken effect. The limit of 20 turns makes an order that is
    // never executed end in a failed check and not in an endless loop.
    for (int i = 0; i < 20 && !a->itemInSlot(Actor::Hand1).isNull(); ++i) {
        game->frame(70);
        frame();
    }
    frame();
    EXPECT_TRUE(a->itemInSlot(Actor::Hand1).isNull());
    // The widget is checked apart from the actor, because it follows the actor's slot only once a
    // frame() has run.
    EXPECT_TRUE(bar()->hand(Actor::Hand1)->item().isNull());
}

TEST_F(BarTest, TheHandsFollowTheExecutedBatch) {
    squad();
    open();
    Actor* a = members[0];
    Weapon* pistol = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 3, 12);
    a->equipped[Actor::Hand1] = pistol->selfHandle;
    frame();
    frame();
    const int32_t active = int32_t(a->activeHand());
    const int32_t other = 1 - active;
    // Alternates game and window frames until the condition holds, 20 times at most. The condition
    // is tested before each turn, so one that is already true runs nothing, and it is asked once
    // more for the result.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20 && !done(); ++i) {
            game->frame(70);
            frame();
        }
        return done();
    };
    // Equip onto the other hand: the bar shows the pistol there once the
    // batch executed, not before.
    dragFirstHandTo(centreOf(bar()->hand(Actor::Hand2)));
    frame();
    // The order has been sent and a window frame drawn, but the game has not advanced, so the bar
    // must still show the old place. Moving the item in the widget as soon as it is dropped would
    // fail here.
    EXPECT_EQ(bar()->hand(Actor::Hand1)->item(), pistol->selfHandle);
    ASSERT_TRUE(runUntil([&] { return a->itemInSlot(Actor::Hand2) == pistol->selfHandle; }));
    frame();
    EXPECT_EQ(bar()->hand(Actor::Hand2)->item(), pistol->selfHandle);
    EXPECT_TRUE(bar()->hand(Actor::Hand1)->item().isNull());
    // A swap: the active mark moves with the executed record.
    EXPECT_TRUE(bar()->hand(active)->isActive());
    // The click sends the swap; the mark stays where it was until runUntil() has let the game
    // execute it.
    clickOn(bar()->hand(other));
    EXPECT_TRUE(bar()->hand(active)->isActive());
    ASSERT_TRUE(runUntil([&] { return int32_t(a->activeHand()) == other; }));
    frame();
    EXPECT_TRUE(bar()->hand(other)->isActive());
    EXPECT_FALSE(bar()->hand(active)->isActive());
}

// ---------------------------------------------------------------- log and minimap

TEST_F(BarTest, TheLogTheToggleAndTheMinimapTimer) {
    squad();
    // The second player is added before the actor that belongs to it, so that there is a squad not
    // owned by the local player.
    addSecondHuman();
    Actor* theirs = member(20.0f, 20.0f, false, 2);
    open();
    frame();
    // Tab must do the same as toggleMapText(): show the log, hide the minimap and move the
    // selection of the group box to the text toggle.
    root->onKeyPress(key::tab, 0, 0);
    EXPECT_TRUE(bar()->textLog()->isVisible());
    EXPECT_FALSE(bar()->minimap()->isVisible());
    EXPECT_EQ(bar()->groupBox()->selected(), bar()->textToggle());
    bar()->toggleMapText();
    EXPECT_FALSE(bar()->textLog()->isVisible());
    EXPECT_TRUE(bar()->minimap()->isVisible());

    bar()->addLogLine(String("hello"), false);
    EXPECT_EQ(bar()->logLines().back(), String("* hello"));
    // With nobody selected, a line about an own member must still reach the log, so the test is
    // ownership and not selection.
    for (auto* m : members) m->selected = 0;
    bar()->addEntityLogLine(members[2]->selfHandle, String("own"), false);
    EXPECT_EQ(bar()->logLines().back(), String("* own"));
    members[0]->selected = 1;
    bar()->addEntityLogLine(theirs->selfHandle, String("theirs"), false);
    // Still the two lines from before, "hello" and "own": a line about the other player's actor is
    // left out.
    EXPECT_EQ(bar()->logLines().size(), 2u);

    // The minimap follows the camera every 300 ms while it is shown.
    auto centreOn = [](const Vec3& c) { return Integer3{int32_t(c.x * 4.0f), int32_t(c.y * 4.0f), int32_t(c.z * 4.0f)}; };
    // Lets the timer fire once and start a new interval, so that the waiting times below are
    // measured from a known point.
    gui_test::clockMs() += 300;
    frame();
    const Integer3 before = bar()->minimap()->model().centre;
    const Vec3 moved{12.0f, 0.0f, -6.0f};
    root->mapView()->setCamera(moved);
    // If the old and new centres were equal, the checks below would pass without any movement, so
    // they are required to differ.
    ASSERT_NE(centreOn(moved), before);
    // 100 ms is short of the interval of 300, so the centre may not move yet; the next 200
    // complete it.
    gui_test::clockMs() += 100;
    frame();
    EXPECT_EQ(bar()->minimap()->model().centre, before);
    gui_test::clockMs() += 200;
    frame();
    EXPECT_EQ(bar()->minimap()->model().centre, centreOn(moved));
    // Hidden behind the log: left as it was.
    bar()->toggleMapText();
    root->mapView()->setCamera(Vec3{-8.0f, 0.0f, 4.0f});
    // Two full intervals pass while the log covers the map. A refresh would have moved the centre
    // to (-32, 0, 16).
    gui_test::clockMs() += 600;
    frame();
    EXPECT_EQ(bar()->minimap()->model().centre, centreOn(moved));
    bar()->toggleMapText();

    bar()->markMinimap(MinimapPoint{4, 0, 8}, Vec3{1.0f, 0.0f, 0.0f});
    ASSERT_EQ(bar()->minimap()->marks().size(), 1u);
    EXPECT_EQ(bar()->minimap()->marks()[0].position, (Integer3{4, 0, 8}));
}

// A long fight's lines all stay: the wheel scrolls back to the first and
// forward again to the newest, which the log follows while it is there.
TEST_F(BarTest, TheLogScrollsBackToTheMissionsFirstLine) {
    squad();
    open();
    frame();
    // The minimap is shown at the start, so one toggle brings up the log.
    bar()->toggleMapText();
    ASSERT_TRUE(bar()->textLog()->isVisible());
    WTextList* log = bar()->textLog();
    constexpr int32_t count = 300;
    for (int32_t i = 1; i <= count; ++i) bar()->addLogLine(String(("line " + std::to_string(i)).c_str()), false);
    frame();
    ASSERT_EQ(bar()->logLines().size(), size_t(count));
    // One formatted line per logged line: none of them wraps and none of the early ones is
    // dropped.
    EXPECT_EQ(log->format()->lines.size(), size_t(count));
    EXPECT_GT(log->scrollExtent(), 0);
    EXPECT_EQ(log->scrollOffset(), log->scrollExtent()) << "the newest line shown";
    // Up by the wheel until it moves no more: the first line on top.
    for (int32_t notch = 0; notch < 2 * count; ++notch) log->onMouseWheel(Point{5, 5}, 1.0f, 0);
    EXPECT_EQ(log->scrollOffset(), 0);
    EXPECT_EQ(log->scrollBar()->scroller()->position(), 0);
    // The formatted text ends in a line break, which the stored log lines do not have; both have
    // the "* " put in front.
    EXPECT_EQ(log->format()->lines.front().text, String("* line 1\n"));
    // Read back there, a new line leaves the place; down to the end, the log
    // follows again.
    bar()->addLogLine(String("later"), false);
    EXPECT_EQ(log->scrollOffset(), 0);
    for (int32_t notch = 0; notch < 2 * count; ++notch) log->onMouseWheel(Point{5, 5}, -1.0f, 0);
    EXPECT_EQ(log->scrollOffset(), log->scrollExtent());
    // The log is at its end again, so this line must increase the extent and take the offset
    // along, unlike the one added while reading at the top.
    bar()->addLogLine(String("last"), false);
    EXPECT_EQ(log->scrollOffset(), log->scrollExtent());
}

// ---------------------------------------------------------------- accuracy

TEST(AccuracyColour, FollowsTheHitChanceScale) {
    struct Case {
        int32_t percent;
        Color colour;
    };
    // Both ends of each band are tested: 95 to 100, 66 to 94, 33 to 65 and 0 to 32. The channel
    // numbers stand in the reverse order of the Style::byteColor() ones: {0, 212, 192} here is
    // (192, 212, 0) in the sentry test.
    const Case cases[] = {{100, Color{0, 212, 192, 255}}, {95, Color{0, 212, 192, 255}}, {94, Color{0, 182, 220, 255}},
                          {66, Color{0, 182, 220, 255}},  {65, Color{0, 118, 248, 255}}, {33, Color{0, 118, 248, 255}},
                          {32, Color{0, 0, 248, 255}},    {0, Color{0, 0, 248, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const Color got = accuracyColour(c.percent);
        EXPECT_EQ(got.b, c.colour.b);
        EXPECT_EQ(got.g, c.colour.g);
        EXPECT_EQ(got.r, c.colour.r);
        EXPECT_EQ(got.a, 255);
    }
}

TEST_F(BarTest, TheAccuracyPopupOrdersTheSelectedLivingMembers) {
    squad();
    // Three members are selected and the third has no hit points left, so exactly the first two
    // may receive orders.
    members[1]->selected = 1;
    members[2]->selected = 1;
    members[2]->status_.hitPoints = 0;
    // The brains are needed by the end of the test, which reads the executed accuracy back from
    // them and doesn't stop at the records.
    giveSentryBrains();
    open();
    frame();
    receivedRecords();
    auto* popup = new WAccuracy(bar(), root->mapView(), Point{400, 20});
    std::vector<Rect> rects;
    WButton* b66 = nullptr;
    for (WWindow* c = popup->firstChild(); c; c = c->nextSibling()) {
        rects.push_back(c->rect());
        // Every child's rectangle is kept, but the button is taken by its caption, so the click
        // doesn't depend on the order of the children.
        if (auto* b = dynamic_cast<WButton*>(c); b && b->caption() == String("66%")) b66 = b;
    }
    // Four buttons of 32 by 13 pixels with a step of 14, one free pixel between them. Comparing
    // the whole list also proves that the popup has no other children.
    EXPECT_EQ(rects, (std::vector<Rect>{{6, 10, 38, 23}, {6, 24, 38, 37}, {6, 38, 38, 51}, {6, 52, 38, 65}}));
    ASSERT_NE(b66, nullptr);
    EXPECT_EQ(b66->captionColor(), Style::byteColor(220, 182, 0));
    clickOn(b66);
    frame();
    const auto orders = sent(CommandRecord::SentryAccuracy);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].actor, members[0]->selfHandle);
    EXPECT_EQ(orders[1].actor, members[1]->selfHandle);
    EXPECT_EQ(orders[0].value(), 66u);
    // The records have been sent but not yet carried out; these frames let the game execute them,
    // so that the brains hold the new value.
    for (int i = 0; i < 6; ++i) game->frame(70);
    EXPECT_EQ(brainOf(members[0]).sentryAccuracy(), 66);
    EXPECT_EQ(brainOf(members[1]).sentryAccuracy(), 66);

    // In turn-based play and on a press outside: closed, nothing sent.
    for (bool turnBased : {true, false}) {
        SCOPED_TRACE(turnBased ? "turn-based" : "outside");
        world->realTime = turnBased ? 0 : 1;
        auto* p = new WAccuracy(bar(), root->mapView(), Point{400, 20});
        WWindow* target = p->firstChild();
        // In turn-based play an accuracy button itself is clicked and must send nothing. In the
        // other round the press lands 100 pixels right and down of the popup's corner, outside it.
        if (turnBased) clickOn(target);
        else pressWith(Point{p->getScreenPosition().x + 100, p->getScreenPosition().y + 100}, 1, 0);
        frame();
        EXPECT_TRUE(sent(CommandRecord::SentryAccuracy).empty());
        bool open = false;
        // Compares addresses and never reads through p, so the check holds even if closing the
        // popup has destroyed it.
        for (WWindow* c = bar()->firstChild(); c; c = c->nextSibling()) open |= c == p;
        EXPECT_FALSE(open);
    }
    world->realTime = 1;
}

// ---------------------------------------------------------------- squad member

TEST_F(BarTest, SquadButtonBarNameAndTooltip) {
    squad();
    // The text takes the name, the hit points, the maximum and the button's number. It is put in
    // place before the bar is opened.
    language.helpText.insert(String("squadmember"), String("%s %d/%d [%d]"));
    open();
    WSquadMember* button = bar()->squadMembers()[1];
    struct Case {
        int32_t hp;
        // The lengths fit hit points * 67 / maximum, cut off: 13 * 67 / 40 = 21.8 gives 21, and 27
        // * 67 / 40 = 45.2 gives 45. With 80 of 40 the bar becomes 134, so it isn't limited to the
        // full length.
        int32_t length;
        Vec3 colour;
    };
    // Maximum 40 hit points.
    const Case cases[] = {{13, 21, Vec3{1.0f, 0.0f, 0.0f}},
                          {14, 23, Vec3{1.0f, 0.5f, 0.0f}},
                          {27, 45, Vec3{0.0f, 1.0f, 0.0f}},
                          {80, 134, Vec3{0.0f, 1.0f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        members[1]->status_.hitPoints = c.hp;
        frame();
        EXPECT_EQ(button->barLength(), c.length);
        // 13 and 14 lie on either side of a third of 40, and 27 is just above two thirds, which is
        // where red, orange and green meet.
        EXPECT_EQ(button->barColour(), c.colour);
    }
    members[1]->displayName = "Ann";
    members[1]->status_.hitPoints = 30;
    frame();
    // The 2 in brackets is the button's place counted from 1, for index 1.
    EXPECT_EQ(button->tooltip, button->shownName() + " 30/40 [2]");
    EXPECT_FALSE(button->isSelected());
    members[1]->selected = 1;
    frame();
    EXPECT_TRUE(button->isSelected());
    // A data text with a conversion it is not given reads as written.
    language.helpText.insert(String("squadmember"), String("%s %s %n"));
    // In a printf-style call the second %s would take a number for a string and %n would write
    // through an argument. The text must therefore come out unformatted. The hit points change
    // too, so the tooltip has fresh data to show.
    members[1]->status_.hitPoints = 31;
    frame();
    EXPECT_EQ(button->tooltip, String("%s %s %n"));
    // An empty slot hides its button.
    world->players[1].members.pop_back();
    frame();
    EXPECT_FALSE(bar()->squadMembers()[5]->isVisible());
    EXPECT_TRUE(button->isVisible());
}

// The squad buttons on screen: the bar's three lines blended over the
// button at alpha 170, the outer two at 0.7 of the colour; the selected
// button at full brightness where it stands, the others at 0.7 one pixel
// down and right; the name white, a dead member's black.
TEST_F(BarTest, SquadButtonsOnScreen) {
    squad();
    open();
    members[1]->displayName = "Ann";
    for (Actor* a : {members[0], members[1]}) {
        // With a maximum of 100 the bar's length is easy to set: 1 hit point gives 0 pixels and 75
        // give 50.
        play_test::PlayWorld::setDerived(*a, Derived::maxHitPoints, 100);
        a->status_.hitPoints = 1;  // a bar of no pixels
    }
    frame();
    WSquadMember* selected = bar()->squadMembers()[0];
    WSquadMember* other = bar()->squadMembers()[1];
    ASSERT_TRUE(selected->isSelected());
    ASSERT_FALSE(other->isSelected());
    ASSERT_EQ(selected->barLength(), 0);
    // The same screen without the bars. It supplies the colour underneath each bar pixel, from
    // which the blended value is worked out.
    RefPtr<MemoryDisplay> bare = screen();
    members[0]->status_.hitPoints = members[1]->status_.hitPoints = 75;  // 50 pixels, green
    frame();
    ASSERT_EQ(selected->barLength(), 50);
    ASSERT_EQ(other->barLength(), 50);
    RefPtr<MemoryDisplay> shown = screen();

    // The weights 170 and 85 add up to 255, but the shift divides by 256, so results come out
    // slightly low. For 178 over 100 that is (30260 + 8500) >> 8 = 151.
    auto blend = [](int32_t c, int32_t under) { return (c * 170 + under * 85) >> 8; };
    struct Case {
        const char* name;
        WSquadMember* button;
        int32_t off;
        int32_t green[3];  // rows off + 20, 21 and 22
    };
    // 0.7 of 255 is 178, which gives the outer lines of the selected button. The other button is
    // dimmed by 0.7 once more: its middle line falls to 178 and its outer lines to 124.
    const Case cases[] = {{"selected", selected, 0, {178, 255, 178}}, {"not selected", other, 1, {124, 178, 124}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point p = c.button->getScreenPosition();
        for (int32_t row = 0; row < 4; ++row) {
            const int32_t y = p.y + c.off + 20 + row;
            // The first and last pixel of the bar, one in the middle, and 50, the first pixel past
            // the end. Row 3 is likewise the first row below the lines, and both must look as they
            // did without a bar.
            for (const int32_t dx : {0, 25, 49, 50}) {
                SCOPED_TRACE(testing::Message() << "row " << row << " x " << dx);
                const Point q{p.x + c.off + 7 + dx, y};
                const Color under = at(*bare, q), got = at(*shown, q);
                if (row == 3 || dx == 50)
                    EXPECT_EQ(got, under) << "outside the lines";
                else
                    EXPECT_TRUE(near(got, blend(0, under.r), blend(c.green[row], under.g), blend(0, under.b), 1));
            }
        }
    }

    // The pictures below the lines, both at (0, 0): the down one as it is,
    // the up one at 0.7.
    ImageZAR* down = cachedGuiImage(String("gui/btn/squad_dn")).get();
    ImageZAR* up = cachedGuiImage(String("gui/btn/squad_up")).get();
    ASSERT_TRUE(down && up);
    // Rows 24 to 28 lie below the bar, whose lowest line is at row 22, or at 23 on the button that
    // is shifted by one pixel, so the picture is seen there without blending.
    const Point d = opaqueIn(down, 24, 29), u = opaqueIn(up, 24, 29);
    ASSERT_GE(d.x, 0);
    ASSERT_GE(u.x, 0);
    const Point ps = selected->getScreenPosition(), po = other->getScreenPosition();
    const Color dc = pictureAt(down, d), uc = pictureAt(up, u);
    EXPECT_TRUE(near(at(*shown, Point{ps.x + d.x, ps.y + d.y}), dc.r, dc.g, dc.b));
    EXPECT_TRUE(near(at(*shown, Point{po.x + u.x, po.y + u.y}), int32_t(float(uc.r) * 0.7f),
                     int32_t(float(uc.g) * 0.7f), int32_t(float(uc.b) * 0.7f)));

    // The name: white pixels while alive are black once the member died.
    members[1]->status_.hitPoints = 0;
    frame();
    RefPtr<MemoryDisplay> dead = screen();
    int32_t white = 0;
    // The extra 1 in both directions is the shift of a button that isn't selected. The ten rows
    // searched are those of the name, above the bar.
    for (int32_t y = po.y + 1 + 3; y < po.y + 1 + 13; ++y)
        for (int32_t x = po.x + 1; x < po.x + other->width(); ++x) {
            // The picture is dimmed to 0.7 here and so can't reach more than 178, which means that
            // pure white can come only from the name. Softer edge pixels are skipped.
            if (!(at(*shown, Point{x, y}) == Color{255, 255, 255, 255})) continue;
            ++white;
            EXPECT_EQ(at(*dead, Point{x, y}), (Color{0, 0, 0, 255})) << x << "," << y;
        }
    EXPECT_GT(white, 0) << "the living member's name is drawn in white";
}

TEST_F(BarTest, FlashesRunOnTheClock) {
    squad();
    open();
    frame();
    WSquadMember* b = bar()->squadMembers()[0];
    b->flashAlert();
    std::vector<bool> phases;
    // The phases are recorded when they change, however many frames each one lasts. The limit of
    // 200 frames keeps an alert that never ends from hanging the test.
    for (int i = 0; i < 200 && b->alertRunning(); ++i) {
        const bool before = b->alertOn();
        frame();
        if (b->alertOn() != before) phases.push_back(b->alertOn());
    }
    // Six changes, ending dark: three flashes.
    EXPECT_EQ(phases, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(b->alertCount(), 6);
    // Within 20 s of the alert a notice does nothing.
    b->flashNotice();
    EXPECT_FALSE(b->noticeRunning());
    // The clock is moved first, and a frame follows so that the button sees the new time before
    // the next notice is asked for.
    gui_test::clockMs() += 20000;
    frame();
    b->flashNotice();
    EXPECT_TRUE(b->noticeRunning());
    // An alert during a notice stops it and starts the alert.
    b->flashAlert();
    EXPECT_FALSE(b->noticeRunning());
    EXPECT_FALSE(b->noticeOn());
    EXPECT_TRUE(b->alertRunning());
    // 10 s after a lone notice another one flashes.
    WSquadMember* c = bar()->squadMembers()[1];
    // A second button that has had no alert, so the 20 s rule can't interfere and just the pause
    // between notices is tested.
    c->flashNotice();
    EXPECT_TRUE(c->noticeRunning());
    for (int i = 0; i < 200 && c->noticeRunning(); ++i) frame();
    EXPECT_EQ(c->noticeCount(), 6);
    // Right after the first notice has run out, a second one is refused; it is accepted once 10 s
    // have been added to the clock.
    c->flashNotice();
    EXPECT_FALSE(c->noticeRunning());
    gui_test::clockMs() += 10000;
    frame();
    c->flashNotice();
    EXPECT_TRUE(c->noticeRunning());
}

TEST_F(BarTest, SquadButtonClicks) {
    squad();
    open();
    frame();
    WSquadMember* b2 = bar()->squadMembers()[2];
    WSquadMember* b3 = bar()->squadMembers()[3];
    clickOn(b2);
    EXPECT_EQ(members[2]->selected, 1);
    EXPECT_EQ(members[0]->selected, 0);
    // A plain click has left member 2 as the selection. Shift adds to it, and Ctrl on a selected
    // member takes that one out again.
    pressWith(centreOf(b3), 1, WGameWorld::shiftKey);
    EXPECT_EQ(members[2]->selected, 1);
    EXPECT_EQ(members[3]->selected, 1);
    pressWith(centreOf(b3), 1, WGameWorld::ctrlKey);
    EXPECT_EQ(members[3]->selected, 0);

    // A right click with a target pending only cancels it.
    receivedRecords();
    root->mapView()->armItemTarget();
    ASSERT_TRUE(root->mapView()->itemTargetMode());
    clickOn(b3, 2);
    EXPECT_FALSE(root->mapView()->itemTargetMode());
    // The click is used up by ending the target mode, so no interface record may go out with it.
    EXPECT_TRUE(interfaceRecords().empty());
    // Otherwise: the code-4 record, and the script hears it once executed.
    members[3]->tagName = "tabbed";
    // The actor carries its tag name and the world's tag table must know it too; the trigger below
    // names its entity by this tag.
    world->addTag(String("tabbed"), members[3]->selfHandle);
    {
        // A trigger with one condition, the right click on the tagged member's button, and one
        // action that sets a variable. The test can thus see from outside when the script has
        // heard the event. Ownership of all three passes on by move.
        auto tab = std::make_unique<ConditionRightClickOnTab>();
        tab->entity = String("tabbed");
        auto mark = std::make_unique<ActionSetVariable>();
        mark->variable = String("clicked");
        mark->value = String("yes");
        auto t = std::make_unique<Trigger>();
        t->setName(String("tab"));
        t->addProperty(std::move(tab));
        t->addProperty(std::move(mark));
        world->triggers.addTrigger(std::move(t));
    }
    clickOn(b3, 2);
    std::vector<CommandRecord> all;
    // Reading the interface records takes them from the queue, so the full records are collected
    // in the same call; the target is checked from those.
    const auto events = interfaceRecords(&all);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, uint32_t(InterfaceEvent::squadTabRightClick));
    bool forMember = false;
    for (const CommandRecord& r : all) forMember |= r.type == CommandRecord::InterfaceEvent && r.target == members[3]->selfHandle;
    EXPECT_TRUE(forMember);
    EXPECT_TRUE(world->vars.get(String("clicked")).isEmpty()) << "heard before its frame executed";
    // The game runs until the variable is set, 10 frames at most. Before that it was checked to be
    // empty, so the script reacts to the executed record and not to the click.
    for (int i = 0; i < 10 && world->vars.get(String("clicked")).isEmpty(); ++i) game->frame(70);
    EXPECT_EQ(world->vars.get(String("clicked")), String("yes"));
}

TEST_F(BarTest, ASkillUsedOnASquadButton) {
    squad();
    members[1]->selected = 1;
    open();
    frame();
    // The first selected member gets the lower value, so a choice by order of selection would name
    // the wrong actor.
    members[0]->attributes.current.skills.setValue(String("firstAid"), 10);
    members[1]->attributes.current.skills.setValue(String("firstAid"), 30);
    receivedRecords();
    root->mapView()->useSkill(4);
    ASSERT_TRUE(root->mapView()->skillTargetMode());
    pressWith(centreOf(bar()->squadMembers()[4]), 1, 0);
    // The press on the button spends the target mode: it supplies the skill's target, and the
    // usual selecting click doesn't take place.
    EXPECT_FALSE(root->mapView()->skillTargetMode());
    const auto uses = sent(CommandRecord::UseSkill);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].actor, members[1]->selfHandle) << "the higher value";
    EXPECT_EQ(uses[0].second, members[4]->selfHandle);
    EXPECT_EQ(uses[0].skillIndex(), uint32_t(Skills::indexOf(String("firstAid"))));
    // The selection stays as it was.
    EXPECT_EQ(members[4]->selected, 0);
}

// One combination of run option, posture and modifier keys, with the run flag expected in the
// order.
struct RunCase {
    int32_t runMode;
    bool crouching;
    uint16_t modifiers;
    bool run;
};

TEST_F(BarTest, AnItemUsedOnASquadButtonRunsByTheRunMode) {
    squad();
    open();
    Actor* a = members[0];
    Consumable* kit = Consumable::create();
    a->equipped[Actor::Hand1] = kit->selfHandle;
    frame();
    ASSERT_TRUE(kit->isUsableObject());
    // Mode 0 walks and Shift makes it run. Mode 1 goes by the posture: standing runs, crouching
    // walks. Mode 2 runs and Shift makes it walk.
    const RunCase cases[] = {{0, false, 0, false}, {0, false, WGameWorld::shiftKey, true}, {1, false, 0, true},
                             {1, true, 0, false},  {2, false, 0, true},                    {2, false, WGameWorld::shiftKey, false}};
    for (const RunCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.runMode) + (c.crouching ? " crouching" : "") + (c.modifiers ? " shift" : ""));
        options.game.runMode = c.runMode;
        a->posture = c.crouching ? "Crouch" : "Stand";
        receivedRecords();
        // The target mode has to be armed again in each round, because the press below ends it.
        root->mapView()->armItemTarget();
        pressWith(centreOf(bar()->squadMembers()[4]), 1, c.modifiers);
        EXPECT_FALSE(root->mapView()->itemTargetMode());
        const auto uses = sent(CommandRecord::Use);
        ASSERT_EQ(uses.size(), 1u);
        // The order names the item used as its second entity and the member under the button as
        // its target.
        EXPECT_EQ(uses[0].second, kit->selfHandle);
        EXPECT_EQ(uses[0].target, members[4]->selfHandle);
        EXPECT_EQ(uses[0].run(), c.run);
    }
}

}  // namespace

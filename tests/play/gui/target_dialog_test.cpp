// The aimed-shot dialog over real actors, a weapon and the rules fixtures:
// its rows, labels and pictures, the orders it sends, and the pause it
// holds whichever way it closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "play/widgets/wmisc_gui.h"
#include "model/core/tables.h"
#include "play/gui/wtarget.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "play_kit.h"

using namespace play_test;

namespace {

class TargetDialog : public PlayTest {
protected:
    // The panel the dialog opens on.
    WWindow* panel() {
        if (!panel_) panel_ = new WWindow(manager, Rect{0, 0, 800, 600});
        return panel_;
    }
    WTarget* openOn(const Duel& d) {
        return WTarget::open(panel(), d.shooter->selfHandle, d.target->selfHandle, &game->client);
    }
    // Frames enough for closed windows to be deleted.
    void settle() {
        for (int i = 0; i < 2; ++i) frame();
    }
    // A click in the middle of a child of the dialog, in screen coordinates.
    void clickOn(WWindow* w) {
        const Point at = w->getScreenPosition();
        click(at.x + w->width() / 2, at.y + w->height() / 2);
    }
    int32_t dialogCount() {
        int32_t n = 0;
        for (WWindow* c = panel()->firstChild(); c; c = c->nextSibling()) n += dynamic_cast<WTarget*>(c) ? 1 : 0;
        return n;
    }

    WWindow* panel_ = nullptr;
};

// The humanoid rows of the fixtures' map {1, ..., 8} at a chance of 25.
TEST_F(TargetDialog, RowsShowTheChanceLessEachPenaltyAndTheLocationPhrase) {
    Duel d = duel(25);
    ASSERT_TRUE(d.shooter && d.target);
    WTarget* t = openOn(d);
    struct Case {
        int32_t row;
        int32_t location;
        const char* shown;
    };
    const Case cases[] = {
        {0, 1, "25"}, {1, 2, "05"}, {2, 3, "--"}, {3, 4, "10"}, {4, 5, "10"}, {5, 6, "10"}, {6, 7, "15"}, {7, 8, "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t->locationMap()[size_t(c.row)], c.location);
        EXPECT_EQ(t->label(c.row)->spareCounter, c.location);
        EXPECT_EQ(gui_test::stdString(t->spinner(c.row)->shownText()), c.shown);
        EXPECT_EQ(gui_test::stdString(t->label(c.row)->text()), std::string("Aim at ") + humanoidPhrases[c.location]);
    }
    // A chance of 0 still shows two digits where no penalty applies.
    setChance(d, 0);
    t->update();
    EXPECT_EQ(gui_test::stdString(t->spinner(0)->shownText()), "00");
    EXPECT_EQ(gui_test::stdString(t->spinner(1)->shownText()), "--");
}

TEST_F(TargetDialog, LayoutPicturesAndCloseButton) {
    Duel d = duel(25);
    WTarget* t = openOn(d);
    RefPtr<ImageZAR> back(cachedGuiImage(String("gui/back/target")));
    ASSERT_TRUE(back);
    EXPECT_EQ(t->rect(), (Rect{(800 - back->width()) / 2, (600 - back->height()) / 2, (800 + back->width()) / 2,
                               (600 + back->height()) / 2}));
    ASSERT_TRUE(t->body()->image());
    EXPECT_EQ(t->body()->image(), RefPtr<ImageZAR>(cachedGuiImage(String("gui/target/Humanoid"))).get());
    EXPECT_EQ(t->body()->topLeft(), (Point{68, 31}));
    for (int32_t r = 0; r < WTarget::rowCount; ++r) {
        SCOPED_TRACE(r);
        const bool left = r < 4;
        const int32_t y = 34 + 64 * (left ? r : r - 4);
        EXPECT_EQ(t->spinner(r)->topLeft(), (Point{left ? 30 : 452, y}));
        EXPECT_EQ(t->spinner(r)->digitCount(), 2);
        EXPECT_EQ(t->label(r)->rect(), (left ? Rect{72, y - 2, 172, y + 8} : Rect{329, y - 2, 429, y + 8}));
        EXPECT_EQ(t->label(r)->justification(), left ? 0 : 1);
        EXPECT_EQ(t->label(r)->selectedColour(), (Vec3{0.988f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(t->closeButton()->topLeft(), (Point{196, 268}));
    EXPECT_EQ(t->closeButton()->rect(), (Rect{196, 268, 196 + 160, 268 + 24}));  // a medium face
    EXPECT_EQ(gui_test::stdString(t->closeButton()->label()->text()), "Close");
    EXPECT_EQ(WTarget::current(), t);
}

TEST_F(TargetDialog, ALabelSendsTheAimedAttackAndCloseSendsNothing) {
    Duel d = duel(25);
    WTarget* t = openOn(d);
    clickOn(t->closeButton());
    EXPECT_EQ(t->closeCode(), 0);
    EXPECT_EQ(WTarget::current(), nullptr);
    settle();
    EXPECT_TRUE(receivedRecords().empty());

    // Enter and Escape are Close: a key never aims at a part.
    for (uint8_t k : {key::ret, key::escape}) {
        SCOPED_TRACE(int(k));
        t = openOn(d);
        gui_test::postKeyPress(k);
        gui_test::postKeyRelease(k);
        gui_test::flushEvents();
        EXPECT_EQ(WTarget::current(), nullptr);
        EXPECT_EQ(t->closeCode(), 0);
        settle();
        EXPECT_TRUE(receivedRecords().empty());
    }

    t = openOn(d);
    clickOn(t->label(1));  // the head
    EXPECT_EQ(t->closeCode(), 2);
    settle();
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    const CommandRecord& r = sent[0];
    EXPECT_EQ(r.type, CommandRecord::Attack);
    EXPECT_EQ(r.actor, d.shooter->selfHandle);
    EXPECT_EQ(r.subject(), d.target->selfHandle);
    EXPECT_FALSE(r.run());
    EXPECT_TRUE(r.keepFromSentry());
    EXPECT_EQ(r.bodyLocation(), 2u);
    EXPECT_EQ(dialogCount(), 0);
}

// A race table whose humanoid map holds a 0, entries outside 0..8 and a
// repeat: 12 is clamped to 8 and shown once with the 8 already there, no
// location gives no row, and the rows left over are hidden.
TEST_F(TargetDialog, MapEntriesAreClampedAndEachPartGetsOneRow) {
    std::string races = rules_test::raceTable();
    const std::string from = "locmap_Humanoid = {1,2,3,4,5,6,7,8}";
    races.replace(races.find(from), from.size(), "locmap_Humanoid = {1,0,-3,12,5,6,7,8}");
    ASSERT_TRUE(rules_test::loadGameData(rules_test::aiTable, races));
    Duel d = duel(25);
    WTarget* t = openOn(d);
    const int32_t rows[WTarget::rowCount] = {1, 8, 5, 6, 7, 0, 0, 0};
    for (int32_t r = 0; r < WTarget::rowCount; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t->rowLocation(r), rows[r]);
        EXPECT_EQ(t->label(r)->spareCounter, rows[r]);
        EXPECT_EQ(t->label(r)->isVisible(), rows[r] != 0);
        EXPECT_EQ(t->spinner(r)->isVisible(), rows[r] != 0);
        if (rows[r]) {
            EXPECT_EQ(gui_test::stdString(t->label(r)->text()), std::string("Aim at ") + humanoidPhrases[rows[r]]);
        }
    }
    EXPECT_EQ(gui_test::stdString(t->spinner(1)->shownText()), "15");
}

// The title names the target; with a table of where each location lies,
// the parts nearer the left edge take the left column, each column top to
// bottom, and each label is tied to its marker by a line leaving the end
// of its text.
TEST_F(TargetDialog, TheTitleNamesTheTargetAndEachLabelIsTiedToItsMarker) {
    const std::string table = gui_test::dataFolder().path() + "/gui/target/Humanoid.txt";
    struct Remove {
        std::string file;
        ~Remove() { std::filesystem::remove(file); }
    } remove{table};
    // Locations 1 to 8: torso, head, eyes, right arm, left arm, groin, left
    // leg, right leg (the fixtures' phrases); x below 192 is the left half.
    tool_files::writeFile(table, "{1} = {190 95}\n{2} = {185 26}\n{3} = {195 40}\n{4} = {150 126}\n"
                                 "{5} = {230 126}\n{6} = {200 140}\n{7} = {205 192}\n{8} = {170 192}\n");
    Duel d = duel(25);
    d.target->displayName = String("Rex");
    WTarget* t = openOn(d);
    ASSERT_NE(t->title(), nullptr);
    EXPECT_EQ(t->title()->rect(), WTarget::titleRect);
    EXPECT_EQ(gui_test::stdString(t->title()->text()), "Aiming at Rex");
    // Left: head 26, torso 95, right arm 126, right leg 192; right: eyes 40,
    // left arm 126, groin 140, left leg 192.
    const int32_t rows[WTarget::rowCount] = {2, 1, 4, 8, 3, 5, 6, 7};
    for (int32_t r = 0; r < WTarget::rowCount; ++r) EXPECT_EQ(t->rowLocation(r), rows[r]) << r;
    const std::vector<WTargetBody::Tie>& ties = t->body()->ties();
    ASSERT_EQ(ties.size(), 8u);
    for (size_t i = 0; i < ties.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t r = int32_t(i);
        const Rect label = WTarget::labelRect(r).offsetBy(-68, -31);
        EXPECT_EQ(ties[i].label.y, (label.top + label.bottom) / 2);
        // 3 pixels from the end of the label's text, on the body's side.
        Size text{0, 0};
        ASSERT_NE(t->label(r)->textFont(), nullptr);
        t->label(r)->textFont()->textSize(&text, t->label(r)->text());
        EXPECT_GT(text.width, 0);
        EXPECT_EQ(ties[i].label.x, r < 4 ? label.left + text.width + 3 : label.right - text.width - 3);
    }
    EXPECT_EQ(ties[0].marker, (Point{185, 26}));
    EXPECT_EQ(ties[4].marker, (Point{195, 40}));
}

// A marker table's entries: two numbers on the picture, else left out with
// a warning (and a table that places not every part gives the map order).
TEST_F(TargetDialog, BadMarkerEntriesAreLeftOut) {
    const std::string table = gui_test::dataFolder().path() + "/gui/target/Oddity.txt";
    struct Remove {
        std::string file;
        ~Remove() { std::filesystem::remove(file); }
    } remove{table};
    tool_files::writeFile(table, "{1} = {10 20}\n{2} = {10}\n{3} = {a b}\n{4} = {10 20 30}\n{5} = {-1 5}\n"
                                 "{6} = {384 5}\n{7} = { 383  229 }\n{8} = {99999999999 1}\n");
    const auto markers = WTarget::readMarkers(String("Oddity"), Size{384, 230});
    const bool placed[9] = {false, true, false, false, false, false, false, true, false};
    for (int32_t l = 0; l <= 8; ++l) EXPECT_EQ(markers[size_t(l)].has_value(), placed[l]) << l;
    EXPECT_EQ(*markers[1], (Point{10, 20}));
    EXPECT_EQ(*markers[7], (Point{383, 229}));
    EXPECT_FALSE(WTarget::readMarkers(String("NoSuchType"), Size{384, 230})[1].has_value());
}

TEST_F(TargetDialog, AnUnchangedChanceLeavesTheRowsUntouched) {
    Duel d = duel(25);
    WTarget* t = openOn(d);
    redrawAll();
    manager->dirtyList().clear();
    t->onTick();
    EXPECT_TRUE(manager->dirtyList().isEmpty());
    EXPECT_EQ(t->lastChance(), 25);
    setChance(d, 40);
    t->onTick();
    EXPECT_FALSE(manager->dirtyList().isEmpty());
    EXPECT_EQ(gui_test::stdString(t->spinner(1)->shownText()), "20");
}

TEST_F(TargetDialog, ASecondOpenCancelsTheFirst) {
    Duel d = duel(25);
    WTarget* first = openOn(d);
    WTarget* second = openOn(d);
    EXPECT_EQ(first->closeCode(), closeCancel);
    EXPECT_EQ(WTarget::current(), second);
    settle();
    EXPECT_EQ(dialogCount(), 1);
    EXPECT_EQ(world->pauseDepth, 1);
}

// Each pause taken is released once, whichever way the dialog goes.
TEST_F(TargetDialog, ThePauseLastsAsLongAsTheDialog) {
    Duel d = duel(25);
    struct Case {
        const char* name;
        std::function<void(WTarget*)> end;
    };
    const Case cases[] = {
        {"a row", [this](WTarget* t) { clickOn(t->label(0)); }},
        {"Close", [this](WTarget* t) { clickOn(t->closeButton()); }},
        {"a newer open",
         [this, &d](WTarget*) {
             WTarget* next = openOn(d);
             settle();
             EXPECT_EQ(world->pauseDepth, 2);  // the newer one's and the base
             next->requestClose(closeCancel);
         }},
        {"its parent deleted", [this](WTarget*) {
             delete panel_;
             panel_ = nullptr;
         }},
    };
    world->pause(true);  // a pause of someone else's, which the dialog must keep
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WTarget* t = openOn(d);
        EXPECT_TRUE(t->tookPause());
        EXPECT_EQ(world->pauseDepth, 2);
        c.end(t);
        settle();
        EXPECT_EQ(world->pauseDepth, 1);
        EXPECT_EQ(WTarget::current(), nullptr);
    }
}

TEST_F(TargetDialog, WithTwoHumanPlayersItDoesNotPause) {
    Duel d = duel(25);
    addSecondHuman();
    WTarget* t = openOn(d);
    EXPECT_FALSE(t->tookPause());
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_EQ(world->paused, 0);
    t->requestClose(0);
    settle();
    EXPECT_EQ(world->pauseDepth, 0);
}

TEST_F(TargetDialog, StaleHandlesShowTheChanceAgainstTheNullEntity) {
    Duel d = duel(25);
    const EntityHandle target = d.target->selfHandle;
    d.target->destroy();
    WTarget* t = WTarget::open(panel(), d.shooter->selfHandle, target, &game->client);
    EXPECT_EQ(t->target(), EntityHandle());
    const int32_t chance = Combat::hitChance(*d.shooter, *world->nullEntity).chance;
    EXPECT_EQ(t->lastChance(), chance);
    clickOn(t->label(0));
    EXPECT_EQ(t->closeCode(), 1);
    settle();
    // The order still goes, naming nobody as its target.
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
    EXPECT_EQ(sent[0].subject(), EntityHandle());
    EXPECT_EQ(sent[0].bodyLocation(), 1u);
}

TEST_F(TargetDialog, ItsParentDeletedAfterTheWorldEndsCleanly) {
    Duel d = duel(25);
    WTarget* t = openOn(d);
    ASSERT_TRUE(t->tookPause());
    endWorld();
    ASSERT_EQ(theWorld, nullptr);
    frame();  // a tick without a World
    delete panel_;
    panel_ = nullptr;
    EXPECT_EQ(WTarget::current(), nullptr);
}

}  // namespace

// The item widgets as a person uses them, in the program's window on a
// virtual X server with real X input from xdotool: a list row dragged onto
// a window (the picture following the pointer in X's dump), a drag too
// short to count, the count dialog and the timer dialog opened from buttons
// the scenario places, so from the event step as their owners will.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wstack_input.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "item_kit.h"
#include "morvane/gui/wbutton.h"
#include "play_xvfb_scene.h"

namespace {

// The buttons' owner: opens the count or the timer dialog from the event
// step and keeps the count.
class Opener : public EventHandler {
public:
    void count(Event*) { counts.push_back(WMoveStackInput::open(root, stackItem)); }
    void timer(Event*) { WZEMTimer::open(root, client, actor, mineItem); }

    WWindow* root = nullptr;
    Client* client = nullptr;
    EntityHandle actor, stackItem, mineItem;
    std::vector<int32_t> counts;
};

using gui_test::centreOf;

TEST_F(GuiXvfbClient, ItemsDraggedCountedAndTimed) {
    root_test::XvfbPlayScene scene(*this, display, root_test::itemArt);
    ASSERT_TRUE(scene.xdo.available()) << scene.xdo.whyUnavailable();
    Actor* member = scene.play.actor(1, 0.0f, 0.0f);
    ASSERT_TRUE(member);
    member->selected = 1;
    member->attributes.derivedBase.perks[Perks::demolitionExpert] = 1;
    member->attributes.recombine();
    WGameMain* root = scene.openRoot();

    // A row of rounds in a list box, a target window, and the two buttons.
    Ammo* rounds = weapon_kit::rounds("9mm", 12);
    rounds->displayName = "Rounds";
    ASSERT_TRUE(rounds->setSprite(String("item.spr")));
    Trap* mine = Trap::create();
    mine->itemType = "Timer Mine";
    member->equipped[Actor::Hand1] = mine->selfHandle;
    item_test::Owner owner;
    auto* list = new WZEMListBox(root, Rect{100, 100, 300, 300});
    auto* row = new WIIList(owner.clicks.callback(), owner.drops.callback());
    row->setItem(rounds->selfHandle);
    list->setItems({row});
    auto* target = new WWindow(root, Rect{500, 100, 600, 200});
    Opener opener;
    opener.root = root;
    opener.client = &scene.play.game->client;
    opener.actor = member->selfHandle;
    opener.stackItem = rounds->selfHandle;
    opener.mineItem = mine->selfHandle;
    auto* countButton =
        new WButton(root, Rect{100, 320, 200, 345}, makeCallback(&opener, &Opener::count), String("Count"));
    auto* timerButton =
        new WButton(root, Rect{220, 320, 320, 345}, makeCallback(&opener, &Opener::timer), String("Timer"));
    scene.stage.frames(6);
    scene.stage.run();

    // A drag: pressed at (10, 10) of the row, moved 30 pixels in steps,
    // then over the target.
    const Point r = row->getScreenPosition();
    scene.xdo.mouseMove(r.x + 10, r.y + 10);
    scene.xdo.mouseDown();
    for (int32_t dx : {10, 20, 30}) scene.xdo.mouseMove(r.x + 10 + dx, r.y + 10);
    const Point mid{r.x + 140, r.y + 60};
    scene.xdo.mouseMove(mid.x, mid.y);
    scene.stage.run();
    {
        ASSERT_NE(root->dragPicture(), nullptr);
        const Point offset{-10 * 140 / 67, -10 * 69 / 37};
        EXPECT_EQ(root->dragOffset(), offset);
        EXPECT_EQ(root->dragPicture()->topLeft(), (Point{mid.x + offset.x, mid.y + offset.y}));
        scene.stage.check("mid-drag", nullptr, Rect{0, 0, 800, 600});
        // The large picture (132 x 64, centred down the 69 rows) at the
        // pointer plus the offset.
        const Point inside{mid.x + offset.x + 66, mid.y + offset.y + 2 + 32};
        const Color got = display->screenImage()->pixelAt(inside);
        EXPECT_EQ(got.r, item_test::bigColour.r);
        EXPECT_EQ(got.g, item_test::bigColour.g);
        EXPECT_EQ(got.b, item_test::bigColour.b);
    }
    scene.xdo.mouseMove(550, 150);
    scene.xdo.mouseUp();
    scene.stage.frames(4);
    scene.stage.run();
    ASSERT_EQ(owner.clickEvents().size(), 1u);
    ASSERT_EQ(owner.dropEvents().size(), 1u);
    EXPECT_TRUE(owner.dropEvents()[0]->targetIs(target));
    EXPECT_EQ(owner.dropEvents()[0]->item, rounds->selfHandle);
    EXPECT_EQ(root->dragPicture(), nullptr);

    // A second drag of 8 pixels is no drag.
    owner.clicks.clear();
    owner.drops.clear();
    scene.xdo.mouseMove(r.x + 10, r.y + 10);
    scene.xdo.mouseDown();
    scene.xdo.mouseMove(r.x + 14, r.y + 10);
    scene.xdo.mouseMove(r.x + 18, r.y + 10);
    scene.xdo.mouseUp();
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(owner.clickEvents().size(), 1u);
    EXPECT_TRUE(owner.dropEvents().empty());

    // The count dialog: keypad 5 and Done; then 1, 2, 3 and Return; then
    // Escape. A probe dialog gives the places of its buttons.
    Point key5, countDone;
    {
        auto* probe = new WMoveStackInput(root, rounds->selfHandle, 12);
        key5 = centreOf(probe->key(5));
        countDone = centreOf(probe->doneButton());
        probe->close(closeCancel);
    }
    const Point count = centreOf(countButton);
    scene.xdo.mouseMove(count.x, count.y);
    scene.xdo.click();
    scene.xdo.mouseMove(key5.x, key5.y);
    scene.xdo.click();
    scene.xdo.mouseMove(countDone.x, countDone.y);
    scene.xdo.click();
    scene.xdo.mouseMove(count.x, count.y);
    scene.xdo.click();
    for (const char* k : {"1", "2", "3", "Return"}) scene.xdo.key(k);
    scene.xdo.mouseMove(count.x, count.y);
    scene.xdo.click();
    scene.xdo.key("Escape");
    scene.stage.frames(4);
    scene.stage.run();
    EXPECT_EQ(opener.counts, (std::vector<int32_t>{5, 12, 0}));

    // The timer of the mine in the selected character's hand: 1 and Done.
    Point timerDone;
    {
        auto* probe = new WZEMTimer(root, mine->selfHandle);
        timerDone = centreOf(probe->doneButton());
        probe->close(closeCancel);
    }
    scene.play.receivedRecords();
    const Point timer = centreOf(timerButton);
    scene.xdo.mouseMove(timer.x, timer.y);
    scene.xdo.click();
    scene.xdo.key("1");
    // The dialog as X shows it: the minutes and seconds in their display
    // (6:01) lit from the first frame, Done above Cancel. (The scene's kit
    // has no large font for the title.)
    scene.stage.frames(10);
    scene.stage.app.then([&] {
        auto* dialog = dynamic_cast<WZEMTimer*>(scene.stage.manager->currentModal());
        ASSERT_NE(dialog, nullptr);
        xvfb::Dump shown;
        dump(&shown, "timer_dialog");
        auto lit = [&](const Rect& local) {
            const Point at = dialog->getScreenPosition();
            int32_t n = 0;
            for (int32_t y = at.y + local.top; y < at.y + local.bottom; ++y)
                for (int32_t x = at.x + local.left; x < at.x + local.right; ++x) {
                    const uint32_t c = shown.rgb[size_t(y) * size_t(shown.width) + size_t(x)];
                    n += (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180;
                }
            return n;
        };
        EXPECT_GT(lit(dialog->minutesSpinner()->rect()), 10) << "the minutes";
        EXPECT_GT(lit(dialog->secondsSpinner()->rect()), 20) << "the seconds";
        EXPECT_LT(dialog->doneButton()->rect().top, dialog->cancelButton()->rect().top) << "Done above Cancel";
    });
    scene.xdo.mouseMove(timerDone.x, timerDone.y);
    scene.xdo.click();
    scene.stage.frames(4);
    scene.stage.run();
    const std::vector<CommandRecord> sent = scene.sent(CommandRecord::SetTimer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value(), 361u);
    EXPECT_EQ(sent[0].actor, member->selfHandle);
    EXPECT_EQ(sent[0].target, mine->selfHandle);
    for (int i = 0; i < 60 && mine->detonationTime <= 0; ++i) scene.play.game->frame();
    ASSERT_GT(mine->detonationTime, 0);
    const int64_t left = mine->detonationTime - int64_t(scene.world.gameMs);
    EXPECT_LE(left, 361000);
    EXPECT_GT(left, 360000);

    for (int status : scene.xdo.statuses) EXPECT_EQ(status, 0);
}

}  // namespace

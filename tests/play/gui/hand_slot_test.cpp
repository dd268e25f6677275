// The weapon hand slots over a real actor and weapons with magazines: the
// per-frame mirror (gauge, colours, help lines, labels, toggle), the mouse
// and the aimed-shot order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "play/gui/wiihand.h"
#include "item_kit.h"

using namespace item_test;

namespace {

// Arms a real actor with a weapon, builds a WIIHand over that actor and compares what the slot
// reports and draws with the weapon's state. A slot picks up state only in onTick, so a test
// changes the weapon before slot(), which ticks once, or calls onTick again afterwards.
class HandTest : public ItemTest {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests use actor without a
    // null check.
    void SetUp() override {
        ItemTest::SetUp();
        actor = member(0.0f, 0.0f);
        ASSERT_NE(actor, nullptr);
    }

public:
    // A rifle named "Rifle" with a first mode of the name (aimed shots when
    // asked), an optional second mode, and a magazine of the capacity
    // holding the loaded rounds, in the actor's first hand.
    Weapon* rifle(int32_t loaded, int32_t capacity, const char* modeName = "Burst", bool aimed = false,
                  bool twoModes = false) {
        // The same mode serves as the first and, when twoModes is set, the second one. The display
        // name and aimed-shot flag below are set on the first mode only.
        const weapon_kit::Mode m;
        Weapon* w = weapon_kit::weapon(m, "9mm", loaded, capacity, twoModes ? &m : nullptr);
        w->displayName = "Rifle";
        w->modes[0].displayName = modeName;
        w->modes[0].canCallShot = aimed ? 1 : 0;
        EXPECT_TRUE(w->setSprite(String("item.spr")));
        // Equipping overwrites the handle in the first hand, so a loop can call this once per case
        // and the slot made next sees the newest weapon.
        actor->equipped[Actor::Hand1] = w->selfHandle;
        return w;
    }
protected:
    WIIHand* slot(int32_t hand) {
        // The rectangle has no extent, so the slot's size has to come from its pictures. Clicks
        // and drops are recorded separately in owner.
        auto* h = new WIIHand(root, &game->client, Rect{100, 400, 100, 400}, owner.clicks.callback(),
                              owner.drops.callback(), hand);
        h->setActor(actor->selfHandle);
        h->onTick();
        return h;
    }
    // Splits the help suffix into lines. Each line is introduced by a newline, so
    // "\nhand_reload\nhand_swap" gives two entries and an empty suffix gives none. Text before the
    // first newline would be ignored.
    static std::vector<std::string> helpLines(const WIIHand& h) {
        std::vector<std::string> out;
        const std::string all(h.helpSuffix().c_str(), h.helpSuffix().length());
        size_t at = 0;
        while ((at = all.find('\n', at)) != std::string::npos) {
            const size_t next = all.find('\n', at + 1);
            out.push_back(all.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            // Stepping past the newline just handled lets the search find the next one instead of
            // the same one again.
            at += 1;
        }
        return out;
    }
    // Colour expected of a gauge pixel: the console green scaled by the given tint. Components are
    // passed z first and x last, each clamped to 0..255 and truncated, so 0.5 becomes 127 and 1.5
    // becomes 255.
    Color gaugeColour(const Vec3& slot) const {
        auto byte = [](float c) { return uint8_t(std::clamp(int32_t(c * 255.0f), 0, 255)); };
        const Vec3 g = style->consoleGreen;
        return Color{byte(g.z * slot.z), byte(g.y * slot.y), byte(g.x * slot.x), 255};
    }

    Actor* actor = nullptr;
};

TEST_F(HandTest, TheSlotMirrorsTheHand) {
    struct Case {
        const char* name;
        std::function<void(HandTest&)> arm;
        std::vector<std::string> help;
        Vec3 colour;
        bool outOfAmmo;
        float fraction;
    };
    // The help lines are compared in order. An unusable weapon loses the reload line even at 5 of
    // 10 rounds, and a broken one also has its red dimmed, 1.5 * 0.3 = 0.45.
    const Case cases[] = {
        {"half a magazine", [](HandTest& t) { t.rifle(5, 10); }, {"hand_reload", "hand_swap"}, {1, 1, 1}, false,
         0.5f},
        {"an empty magazine", [](HandTest& t) { t.rifle(0, 10); }, {"hand_outammo", "hand_reload", "hand_swap"},
         {1, 0.5f, 0.5f}, true, 0.0f},
        {"not usable",
         [](HandTest& t) { t.rifle(5, 10)->requirements.stats[Stats::strength] = 99; },
         {"hand_cantuse", "hand_swap"},
         {1.5f, 0, 0},
         false,
         0.5f},
        // A broken weapon is one its holder cannot use.
        {"broken", [](HandTest& t) { t.rifle(5, 10)->setBroken(); }, {"hand_cantuse", "hand_swap"},
         {1.5f * 0.3f, 0, 0}, false, 0.5f},
        {"two modes loaded", [](HandTest& t) { t.rifle(5, 10, "Burst", false, true); },
         {"hand_reload", "hand_cyclem", "hand_swap"}, {1, 1, 1}, false, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(*this);
        WIIHand* h = slot(0);
        EXPECT_EQ(helpLines(*h), c.help);
        EXPECT_EQ(h->outOfAmmo(), c.outOfAmmo);
        EXPECT_FLOAT_EQ(h->magazineFraction(), c.fraction);
        EXPECT_TRUE(h->isActive());
        RefPtr<Image32> image = drawn(h);
        EXPECT_FLOAT_EQ(h->pictureColour().x, c.colour.x);
        EXPECT_FLOAT_EQ(h->pictureColour().y, c.colour.y);
        EXPECT_FLOAT_EQ(h->pictureColour().z, c.colour.z);
        // The tooltip is the item's name with these lines.
        EXPECT_EQ(h->tooltip, String("Rifle") + h->helpSuffix());
        // The gauge is expected in untinted green even where the weapon's picture is reddened, as
        // for the unusable and broken rifles.
        if (!c.outOfAmmo) {
            // 5 of 10: n = 19, lines 0, 2, ..., 18 from y = 44 up.
            const Color green = gaugeColour(Vec3{1, 1, 1});
            for (int32_t i = 0; i <= 18; i += 2)
                for (int32_t x : {134, 135}) EXPECT_EQ(at(image.get(), x, 44 - i).word(), green.word()) << i;
            // The topmost line is at y = 44 - 18 = 26, so the next step up, y = 24, must not be
            // gauge green. This catches a gauge that is drawn too long.
            EXPECT_NE(at(image.get(), 134, 44 - 20).word(), green.word());
        }
        // Each case builds its slot at the same place, so the old one is closed and settled before
        // the next is made.
        h->close(closeCancel);
        settle();
    }
}

TEST_F(HandTest, TheInactiveHandDrawsGreyAndShifted) {
    Weapon* w = rifle(5, 10);
    // The handle is moved rather than copied, so the rifle is in the second hand only.
    actor->equipped[Actor::Hand1] = EntityHandle();
    actor->equipped[Actor::Hand2] = w->selfHandle;
    WIIHand* h = slot(1);
    ASSERT_EQ(h->item(), w->selfHandle);
    EXPECT_FALSE(h->isActive());
    EXPECT_EQ(h->id, 1);
    EXPECT_EQ(h->image(WIIHand::down), cachedGuiImage(String("gui/btn/rhand_dn")).get());
    EXPECT_EQ(h->width(), h->image(WIIHand::down)->width());
    RefPtr<Image32> image = drawn(h);
    // Unlike the active hand's gauge, this one takes the slot's tint.
    const Color grey = gaugeColour(WIIHand::inactiveColour);
    // x = 131 is the active gauge's column 134 less the shift of 3; y = 44 is its lowest line.
    EXPECT_EQ(at(image.get(), 131, 44).word(), grey.word());
    // Shifted 3 pixels left of the raised slot's place, centred in its band.
    const Rect band = h->pictureBox();
    EXPECT_EQ(band, WIIHand::pictureBand);
    EXPECT_EQ(h->pictureOffset(), (Point{WIIHand::pictureInset - 3, (band.top + band.bottom - h->height()) / 2}));
}

TEST_F(HandTest, LabelsTogglesCostsAndEmptyHands) {
    struct Case {
        const char* name;
        const char* mode;
        bool aimed;
        const char* label;
    };
    const Case cases[] = {{"named mode", "Burst", false, "BURST"},
                          {"mode without text", "Missing", false, ""},
                          {"aimed mode", "Aimed", true, "AIMED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weapon* w = rifle(5, 10, c.mode, c.aimed);
        // Set before the slot is made, so that its first tick already reads the weapon as
        // targeted.
        w->targeted = 1;
        WIIHand* h = slot(0);
        EXPECT_EQ(h->modeLabel(), String(c.label));
        EXPECT_EQ(h->aimedShot(), c.aimed);
        EXPECT_EQ(h->toggle()->isVisible(), c.aimed);
        EXPECT_EQ(h->toggle()->rect(), WIIHand::toggleRect);
        EXPECT_EQ(h->toggle()->tooltip, String("hand_target"));
        if (c.aimed) { EXPECT_TRUE(h->toggle()->isChecked()); }
        EXPECT_EQ(h->actionCost(), w->actionCost(actor->selfHandle));
        EXPECT_GT(h->actionCost(), 0);
        w->targeted = 0;
        // The check mark follows the weapon only at a tick, so the cleared flag needs another one
        // to show.
        h->onTick();
        EXPECT_FALSE(h->toggle()->isChecked());
        h->close(closeCancel);
        settle();
    }
    // An empty hand shows the unarmed weapon.
    actor->equipped[Actor::Hand1] = EntityHandle();
    WIIHand* h = slot(0);
    EXPECT_EQ(h->item(), actor->itemInSlot(0));
    EXPECT_EQ(h->capacity(), 0);
    // The fraction -1 marks a weapon without a magazine, as distinct from 0 for an empty one, and
    // with capacity 0 there is nothing to divide by.
    EXPECT_FLOAT_EQ(h->magazineFraction(), -1.0f);
}

TEST_F(HandTest, WithoutAnActorNothingDraws) {
    rifle(5, 10);
    WIIHand* h = slot(0);
    // The slot has already ticked with an armed actor, so this also proves that the earlier state
    // stops being drawn.
    h->setActor(EntityHandle());
    h->onTick();
    RefPtr<Image32> image = drawn(h);
    for (int32_t y = 0; y < h->height(); y += 3)
        for (int32_t x = 0; x < h->width(); x += 3) ASSERT_EQ(at(image.get(), x, y).word(), 0xFF000000u);
}

TEST_F(HandTest, MouseClicksArriveOnTheReleaseAndDragsOnlyDrop) {
    rifle(5, 10);
    WIIHand* h = slot(0);
    auto* target = new WWindow(root, Rect{500, 100, 600, 200});
    frame();
    const Point o = h->getScreenPosition();
    const Point in{o.x + 30, o.y + 30};
    struct Case {
        const char* name;
        uint8_t button;
        Point releaseAt;
        std::vector<Point> moves;
        int clicks;
        int drops;
    };
    // A press ends in either a click or a drop. Once a drag has begun, even a release back on the
    // slot counts as a drop, and so does a release over no target.
    const Case cases[] = {
        {"left click", 1, in, {}, 1, 0},
        {"right click", 2, in, {}, 1, 0},
        {"released outside", 1, Point{o.x - 30, o.y - 30}, {Point{o.x - 30, o.y - 30}}, 0, 1},
        {"dragged onto the target", 1, Point{550, 150}, {Point{in.x + 15, in.y}, Point{550, 150}}, 0, 1},
        {"dragged back onto the slot", 1, in, {Point{in.x + 30, in.y}, in}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.clicks.clear();
        owner.drops.clear();
        clicks.clear();
        move(in.x, in.y);
        press(in.x, in.y, c.button);
        // This list holds the interface sounds, heard on the press; owner.clicks holds the slot's
        // own events, which must still be empty after the flush below.
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_TRUE(gui_test::isInterfaceClick(clicks[0]));
        EXPECT_TRUE(h->isPressed());
        EXPECT_EQ(root->dragPicture(), nullptr);
        flush();
        EXPECT_TRUE(owner.clickEvents().empty());
        for (const Point& p : c.moves) move(p.x, p.y);
        if (!c.moves.empty() && c.drops) {
            EXPECT_TRUE(h->dragStarted());
            EXPECT_NE(root->dragPicture(), nullptr);
        }
        release(c.releaseAt.x, c.releaseAt.y, c.button);
        flush();
        const auto got = owner.clickEvents();
        ASSERT_EQ(int(got.size()), c.clicks);
        if (c.clicks) { EXPECT_EQ(got[0]->button, c.button); }
        const auto drops = owner.dropEvents();
        ASSERT_EQ(int(drops.size()), c.drops);
        if (c.drops && c.releaseAt == Point{550, 150}) { EXPECT_TRUE(drops[0]->targetIs(target)); }
        if (c.drops && c.releaseAt == in) { EXPECT_TRUE(drops[0]->targetInside(h)); }
        // Whichever way the press ended, the shared drag flag and the root's drag picture must be
        // cleared, or the next case would start in the middle of a drag.
        EXPECT_EQ(itemDragFlag(), 0);
        EXPECT_EQ(root->dragPicture(), nullptr);
        EXPECT_FALSE(h->isPressed());
    }
}

TEST_F(HandTest, TheToggleSendsTheAimedShotSwitch) {
    for (const bool aimed : {true, false}) {
        SCOPED_TRACE(aimed ? "aimed mode" : "plain mode");
        Weapon* w = rifle(5, 10, "Aimed", aimed);
        WIIHand* h = slot(0);
        frame();
        // Discards records queued so far, so that what is read after the click comes from the
        // toggle.
        receivedRecords();
        // The toggle takes the click even while hidden in a plain mode: the
        // change goes through its callback either way.
        h->toggle()->show();
        const Point t = h->toggle()->getScreenPosition();
        move(t.x + 5, t.y + 5);
        click(t.x + 5, t.y + 5);
        frame();
        std::vector<CommandRecord> sent;
        // Other kinds of record may arrive in the same frames, so only weapon options are counted.
        for (const CommandRecord& r : receivedRecords())
            if (r.type == CommandRecord::WeaponOption) sent.push_back(r);
        if (!aimed) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].type, CommandRecord::WeaponOption);
            EXPECT_EQ(sent[0].actor, w->selfHandle);
            EXPECT_EQ(sent[0].value(), 1u);
            // The click only sends an order; the weapon changes once the game has processed it.
            // The wait stops early on success and gives up after 60 frames.
            for (int i = 0; i < 60 && !w->isTargeted(); ++i) game->frame();
            EXPECT_TRUE(w->isTargeted());
        }
        h->close(closeCancel);
        settle();
    }
}

}  // namespace

// The popup texts of the map view: World notices over entities (one at a
// time, their life on the popup clock, gone with their member's turn, clear
// of each other and of the pointer's lines, inside the view), the stacks
// above the heads, the 7-line groups and the floating-text switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play/gui/wgame_world.h"
#include "play/gui/wpopup_line.h"
#include "map_view_kit.h"

namespace {

class PopupTextTest : public map_view_test::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        a = member(0.0f, 0.0f);
        ASSERT_TRUE(a);
        WGameWorld::floatingTexts() = false;
    }
    void TearDown() override {
        WGameWorld::floatingTexts() = false;
        MapViewTest::TearDown();
    }
    const WGameWorld::PopupGroup* groupOf(EntityHandle h) const {
        for (const WGameWorld::PopupGroup& g : view->popupGroups())
            if (g.entity == h) return &g;
        return nullptr;
    }
    size_t linesOf(EntityHandle h) const {
        const WGameWorld::PopupGroup* g = groupOf(h);
        return g ? g->lines.size() : 0;
    }
    // The head point on screen, relative to the view.
    Point head(Actor* e) const {
        return view->worldToScreen(Vec3{e->position.x, e->position.y + 0.95f * float(e->bounds.y1 - e->bounds.y0) * 0.25f, e->position.z});
    }
    int32_t now() const { return WGameWorld::popupClock(); }

    Actor* a = nullptr;
};

TEST_F(PopupTextTest, ANoticeLivesByItsLengthInPlaceOfTheOneBefore) {
    struct Case {
        int32_t characters;
        int32_t life;
    };
    const Case cases[] = {{1, 1500}, {15, 1500}, {16, 1600}, {30, 3000}, {40, 4000}, {90, 4000}};
    std::vector<WPopupLine*> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        view->showEntityPopup(a->selfHandle, String(std::string(size_t(c.characters), 'x').c_str()),
                              Color{255, 255, 255, 255});
        const WGameWorld::PopupGroup* g = groupOf(a->selfHandle);
        ASSERT_NE(g, nullptr) << a->bounds.y0 << " " << a->bounds.y1 << " " << head(a).y;
        ASSERT_EQ(g->lines.size(), 1u);
        EXPECT_EQ(g->lines.back()->expiryTime, now() + c.life);
        // Off screen until the group places it.
        EXPECT_EQ(g->lines.back()->rect().left + g->lines.back()->width() / 2, -2000);
        shown.push_back(g->lines.back());
    }
    // Each closed the one before.
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i]->closeCode(), closeCancel);
    // The clock is the World's ticks: it runs in turns, where the game
    // clock stands, and nothing else moves it.
    const int32_t before = now();
    world->gameMs += 60000;
    EXPECT_EQ(now(), before);
    world->tickTime += 2.0f;
    EXPECT_NEAR(now(), before + 2000, 1);
}

TEST_F(PopupTextTest, OnlyOnScreenWithinTheMargin) {
    struct Case {
        Point p;
        bool on;
    };
    const Case cases[] = {{{-50, 10}, true},       {{-51, 10}, false},      {{849, 10}, true},  {{850, 10}, false},
                          {{10, -50}, true},       {{10, -51}, false},      {{10, 521}, true},  {{10, 522}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(view->anchorOnScreen(c.p), c.on);
    }
    // The actor far out of view gets no popup; a stale one neither.
    view->setCamera(Vec3{120.0f, 0.0f, 120.0f});
    ASSERT_FALSE(view->anchorOnScreen(head(a)));
    view->showEntityPopup(a->selfHandle, String("Hey"), Color{});
    EXPECT_TRUE(view->popupGroups().empty());
    view->setCamera(Vec3{});
    EntityHandle gone = a->selfHandle;
    world->deleteEntity(gone);
    view->showEntityPopup(a->selfHandle, String("Hey"), Color{});
    EXPECT_TRUE(view->popupGroups().empty());
}

TEST_F(PopupTextTest, AGroupStacksAboveTheHeadOldestOnTop) {
    WGameWorld::floatingTexts() = true;
    for (const char* t : {"first", "second", "third"}) view->showEntityText(a->selfHandle, String(t), Color{});
    view->updatePopupGroups();
    const WGameWorld::PopupGroup* g = groupOf(a->selfHandle);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->lines.size(), 3u);
    const Point anchor = head(a);
    int32_t total = 0;
    for (WPopupLine* l : g->lines) total += l->height() + 5;
    int32_t y = std::clamp(anchor.y - total, 0, view->height() - total);
    for (WPopupLine* l : g->lines) {
        SCOPED_TRACE(gui_test::stdString(l->text()));
        EXPECT_TRUE(l->isVisible());
        EXPECT_EQ(l->rect().top, y);
        EXPECT_NEAR(l->rect().left + l->width() / 2, anchor.x, 1);
        y += l->height() + 5;
    }
    // The newest ends 5 pixels above the head when nothing clamps it.
    ASSERT_GT(anchor.y - total, 0);
    EXPECT_EQ(g->lines.back()->rect().bottom + 5, anchor.y);
    // Nothing moved: nothing redrawn.
    frame();
    takeDirty();
    view->updatePopupGroups();
    EXPECT_FALSE(takeDirty());
    // Near the top of the view the stack is held at 0.
    view->setCamera(Vec3{-12.0f, 0.0f, -12.0f});
    const Point high = head(a);
    ASSERT_LT(high.y - total, 0) << high.y;
    view->updatePopupGroups();
    EXPECT_EQ(g->lines.front()->rect().top, 0);
}

TEST_F(PopupTextTest, LinesExpireFromTheOldestUpToTheFirstAlive) {
    WGameWorld::floatingTexts() = true;
    const String longText(std::string(20, 'L').c_str());  // 6000 ms
    view->showEntityText(a->selfHandle, String("short"), Color{});  // 3000 ms
    view->showEntityText(a->selfHandle, longText, Color{});
    view->showEntityText(a->selfHandle, String("brief"), Color{});  // 3000 ms
    const WGameWorld::PopupGroup* g = groupOf(a->selfHandle);
    ASSERT_NE(g, nullptr);
    WPopupLine* first = g->lines[0];
    world->tickTime += 4.0f;
    view->updatePopupGroups();
    g = groupOf(a->selfHandle);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->lines.size(), 2u);  // the brief one waits behind the long one
    EXPECT_EQ(g->lines[0]->text(), longText);
    EXPECT_EQ(first->closeCode(), closeCancel);
    world->tickTime += 2.5f;
    view->updatePopupGroups();
    EXPECT_EQ(groupOf(a->selfHandle), nullptr);
}

// Notices over members during a fight: one a member at a time, clear of
// each other and of the pointer's name, whole inside the view, gone at the
// end of their member's turn or after a few seconds.
class CombatShown : public PopupTextTest {
protected:
    WPopupLine* noticeOf(Actor* m) const {
        const WGameWorld::PopupGroup* g = groupOf(m->selfHandle);
        return g && g->lines.size() == 1 ? g->lines.front() : nullptr;
    }
    static Rect rectOf(WPopupLine* l) { return l->rect(); }
};

TEST_F(CombatShown, NoticesNeverPile) {
    // Two members shoulder to shoulder, a third at the view's left edge.
    Actor* b = member(0.6f, 0.0f);
    ASSERT_TRUE(b);
    frame();
    const Point edge = view->worldToScreen(Vec3{0.0f, 0.0f, 0.0f});
    ASSERT_GT(edge.x, 100);
    Actor* c = member(-1.0f, 1.0f);
    ASSERT_TRUE(c);
    world->startCombat(true);
    ASSERT_EQ(world->realTime, 0);
    const EntityHandle first = world->currentTurnEntity();
    ASSERT_FALSE(first.isNull());

    // Refusals one after another over one member: only the last shows.
    for (const char* t : {"Arlo Finch: The target is out of range.", "Arlo Finch: Not enough action points.",
                          "Arlo Finch has no clear shot."})
        view->showEntityPopup(a->selfHandle, String(t), Color{255, 255, 255, 255});
    view->showEntityPopup(b->selfHandle, String("Dace Marrow: Not enough action points."), Color{255, 255, 255, 255});
    view->showEntityPopup(c->selfHandle, String("Ilse Brand: The target is out of range, far out of range."),
                          Color{255, 255, 255, 255});
    // The pointer over the first member names it.
    a->displayName = String("Arlo");
    language.characterText.insert(String("name_Arlo"), String("Arlo Finch"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));
    frame();
    const Point over = map_view_test::opaquePoint(a, render);
    ASSERT_GE(over.x, 0);
    // A 2 x 2 pick: the small test sprite leaves few opaque pixels.
    view->onMouseMove(over, 0);
    map_view_test::pickAt(*world, render, over);
    frame();
    frame();
    ASSERT_EQ(view->hoveredEntity(), a->selfHandle);
    ASSERT_TRUE(view->nameLine()->isVisible());
    WPopupLine* onA = noticeOf(a);
    WPopupLine* onB = noticeOf(b);
    WPopupLine* onC = noticeOf(c);
    ASSERT_TRUE(onA && onB && onC);
    EXPECT_EQ(gui_test::stdString(onA->text()), "Arlo Finch has no clear shot.");
    const std::vector<Rect> drawn = {rectOf(onA), rectOf(onB), rectOf(onC), view->nameLine()->rect()};
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect& r = drawn[i];
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= view->width() && r.bottom <= view->height())
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        for (size_t j = i + 1; j < drawn.size(); ++j) EXPECT_FALSE(r.overlaps(drawn[j])) << "over " << j;
    }

    // The turn passes on: the notice of the member whose turn ended goes,
    // the others' stay until their time.
    Actor* ended = first == a->selfHandle ? a : first == b->selfHandle ? b : c;
    world->nextTurn();
    ASSERT_FALSE(world->currentTurnEntity() == first);
    frame();
    EXPECT_EQ(noticeOf(ended), nullptr);
    for (Actor* m : {a, b, c})
        if (m != ended) {
            EXPECT_NE(noticeOf(m), nullptr);
        }
    // A few seconds of ticks later, in turns, every notice is gone.
    world->tickTime += float(WGameWorld::noticeLongest) / 1000.0f + 0.1f;
    frame();
    EXPECT_TRUE(view->popupGroups().empty());
}

TEST_F(PopupTextTest, AddPopupLineKeepsSevenLines) {
    std::vector<WPopupLine*> made;
    for (int32_t i = 0; i < 9; ++i) made.push_back(view->addPopupLine(a->selfHandle));
    EXPECT_EQ(linesOf(a->selfHandle), 7u);
    EXPECT_EQ(made[0]->closeCode(), closeCancel);
    EXPECT_EQ(made[1]->closeCode(), closeCancel);
    EXPECT_EQ(made[0]->parent(), nullptr);
    EXPECT_EQ(groupOf(a->selfHandle)->lines.front(), made[2]);
    EXPECT_EQ(groupOf(a->selfHandle)->lines.back(), made[8]);
}

TEST_F(PopupTextTest, FloatingTextsFollowTheSwitch) {
    EXPECT_TRUE(view->showEntityText(a->selfHandle, String("off"), Color{}));
    EXPECT_TRUE(view->popupGroups().empty());
    WGameWorld::floatingTexts() = true;
    struct Case {
        int32_t characters;
        int32_t life;
    };
    for (const Case& c : {Case{4, 3000}, Case{10, 3000}, Case{11, 3300}}) {
        SCOPED_TRACE(c.characters);
        EXPECT_TRUE(view->showEntityText(a->selfHandle, String(std::string(size_t(c.characters), 't').c_str()),
                                         Color{}));
        EXPECT_EQ(groupOf(a->selfHandle)->lines.back()->expiryTime, now() + c.life);
    }
    // Off screen or stale: the group of no entity, anchored at (0, 0).
    view->setCamera(Vec3{120.0f, 0.0f, 120.0f});
    EXPECT_TRUE(view->showEntityText(a->selfHandle, String("far"), Color{}));
    EXPECT_EQ(linesOf(a->selfHandle), 3u);
    EXPECT_EQ(linesOf(EntityHandle()), 1u);
    EntityHandle gone = a->selfHandle;
    world->deleteEntity(gone);
    EXPECT_TRUE(view->showEntityText(a->selfHandle, String("gone"), Color{}));
    EXPECT_EQ(linesOf(EntityHandle()), 2u);
    view->updatePopupGroups();
    const WGameWorld::PopupGroup* g = groupOf(EntityHandle());
    ASSERT_NE(g, nullptr);
    // The stale entity's own group keeps its lines, anchored at (0, 0) too:
    // both stacks held inside the view at its left edge, the one placed
    // first at the top, the other clear of it.
    const WGameWorld::PopupGroup* stale = groupOf(gone);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->lines.front()->rect().top, 0);
    for (const WGameWorld::PopupGroup* group : {g, stale})
        for (WPopupLine* l : group->lines) EXPECT_GE(l->rect().left, 0);
    for (WPopupLine* l : g->lines)
        for (WPopupLine* m : stale->lines) EXPECT_FALSE(l->rect().overlaps(m->rect()));
}

}  // namespace

// The popup texts of the map view: World popups over entities, their life
// on the World clock, the stacks above the heads, the 7-line groups and the
// floating-text switch.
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
    int32_t now() const { return int32_t(world->gameMs); }

    Actor* a = nullptr;
};

TEST_F(PopupTextTest, APopupLivesByItsLength) {
    struct Case {
        int32_t characters;
        int32_t life;
    };
    const Case cases[] = {{1, 700}, {7, 700}, {8, 800}, {12, 1200}, {20, 2000}, {45, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        view->showEntityPopup(a->selfHandle, String(std::string(size_t(c.characters), 'x').c_str()),
                              Color{255, 255, 255, 255});
        const WGameWorld::PopupGroup* g = groupOf(a->selfHandle);
        ASSERT_NE(g, nullptr) << a->bounds.y0 << " " << a->bounds.y1 << " " << head(a).y;
        EXPECT_EQ(g->lines.back()->expiryTime, now() + c.life);
        // Off screen until the group places it.
        EXPECT_EQ(g->lines.back()->rect().left + g->lines.back()->width() / 2, -2000);
    }
    // World popups over one entity are not limited.
    EXPECT_EQ(linesOf(a->selfHandle), 6u);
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
    for (const char* t : {"first", "second", "third"}) view->showEntityPopup(a->selfHandle, String(t), Color{});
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
    const String longText(std::string(20, 'L').c_str());  // 2000 ms
    view->showEntityPopup(a->selfHandle, String("short"), Color{});  // 700 ms
    view->showEntityPopup(a->selfHandle, longText, Color{});
    view->showEntityPopup(a->selfHandle, String("brief"), Color{});  // 700 ms
    const WGameWorld::PopupGroup* g = groupOf(a->selfHandle);
    ASSERT_NE(g, nullptr);
    WPopupLine* first = g->lines[0];
    world->gameMs += 1000;
    view->updatePopupGroups();
    g = groupOf(a->selfHandle);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->lines.size(), 2u);  // the brief one waits behind the long one
    EXPECT_EQ(g->lines[0]->text(), longText);
    EXPECT_EQ(first->closeCode(), closeCancel);
    world->gameMs += 1500;
    view->updatePopupGroups();
    EXPECT_EQ(groupOf(a->selfHandle), nullptr);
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
    EXPECT_EQ(g->lines.front()->rect().top, 0);
    EXPECT_NEAR(g->lines.front()->rect().left + g->lines.front()->width() / 2, 0, 1);
    // The stale entity's own group keeps its lines, anchored at (0, 0) too.
    EXPECT_EQ(groupOf(gone)->lines.front()->rect().top, 0);
}

}  // namespace

// The field tool bar's strip and the captures of the widgets inside it: a
// choice's menu holds the mouse while it is open, and the strip's own drag
// must not take that capture for its own.
#include <gtest/gtest.h>

#include "editor/wtoolbar.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/gui/wpull_down.h"

namespace tool_bar_capture_test {

using namespace gui_test;

class Changes : public EventHandler {
public:
    void onChange(Event* event) { values.push_back(static_cast<ToolBarParamChangedEvent*>(event)->field.choice); }
    std::vector<String> values;
};

class ToolBarCaptureTest : public PlayKitTest {
protected:
    // The open menu of the choice, found among its parent's children.
    static WPullDown* openMenu(WWindow* choice) {
        for (WWindow* c = choice->parent()->firstChild(); c; c = c->nextSibling())
            if (auto* menu = dynamic_cast<WPullDown*>(c)) return menu;
        return nullptr;
    }
    static Point centre(WWindow* w) {
        const Point at = w->getScreenPosition();
        return Point{at.x + w->width() / 2, at.y + w->height() / 2};
    }
};

TEST_F(ToolBarCaptureTest, AChoiceMenuTakesAClickAfterThePointerLeftTheBarAndCameBack) {
    Changes changes;
    auto* bar = new WToolBar(manager, Rect{0, 0, 300, 300}, makeCallback(&changes, &Changes::onChange), true);
    EntityStreamField choice;
    choice.type = RecordChoice;
    choice.name = String("Exit to");
    choice.allowed = {String("Main Menu"), String("World Map"), String("Death Screen")};
    choice.choice = String("Main Menu");
    bar->setFields({choice}, false);
    auto* list = dynamic_cast<WPullDownList*>(bar->fields()[0].widget);
    ASSERT_NE(list, nullptr);

    // The drop button at the list's right end opens the menu.
    const Point at = list->getScreenPosition();
    const Point drop{at.x + list->width() - list->height() / 2, at.y + list->height() / 2};
    postMouseMove(drop.x, drop.y);
    postMousePress(drop.x, drop.y);
    postMouseRelease(drop.x, drop.y);
    flushEvents();
    WPullDown* menu = openMenu(list);
    ASSERT_NE(menu, nullptr);
    WWindow* third = menu->firstChild();
    for (int i = 0; i < 2 && third; ++i) third = third->nextSibling();
    ASSERT_NE(third, nullptr);

    // Off the bar (no button down) and back onto the third entry.
    const Point item = centre(third);
    for (const Point p : {Point{item.x, item.y}, Point{400, 400}, Point{item.x, item.y}}) postMouseMove(p.x, p.y);
    flushEvents();
    postMousePress(item.x, item.y);
    postMouseRelease(item.x, item.y);
    flushEvents();

    EXPECT_EQ(stdString(list->selectedText()), "Death Screen");
    ASSERT_EQ(changes.values.size(), 1u);
    EXPECT_EQ(stdString(changes.values[0]), "Death Screen");
}

}  // namespace tool_bar_capture_test

#pragma once
// The menus' test kit: the GUI kit's managers, display and scripted
// application over the GUI data and the demo data's texts and title media
// (copied from the build's set once per test program), the English texts loaded, the menu
// state reset around each test and the product strings set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/menu_state.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/play/app/play_gui_kit.h"
#include "front/main_menu.h"
#include "morvane/gui/wpicture.h"
#include "morvane/core/application.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"
#include "play/gui/wmovie_window.h"

namespace menu_test {

using namespace gui_test;

// The texts, the program art and the title media of the demo data set; the generator's
// first failure, empty when it wrote them.
struct MenuData {
    TempFolder folder{"zem-menus"};
    std::string error;
};
inline const MenuData& menuData() {
    static MenuData data;
    static const bool written = [] {
        const demo_data::RunReport report = demo_data_test::familiesOfSet(data.folder.path(), {"texts", "art", "media"});
        if (!report.ok) data.error = report.error.empty() ? "the generator failed" : report.error;
        return true;
    }();
    (void)written;
    return data;
}

// The children of a window of a type, in order.
template <class T>
std::vector<T*> childrenOf(WWindow* w) {
    std::vector<T*> out;
    for (WWindow* c = w->firstChild(); c; c = c->nextSibling())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}
// The button whose label is the GUI text of the key.
inline WZEMButton* buttonOf(WWindow* screen, const char* key) {
    const String label = language.guiText.Find(String(key));
    for (WZEMButton* b : childrenOf<WZEMButton>(screen))
        if (b->label() && b->label()->text() == label) return b;
    return nullptr;
}
// A left click at the window's centre, delivered in the next event step.
inline void click(WWindow* w) {
    const Point p = w->getScreenPosition();
    postMouseMove(p.x + w->width() / 2, p.y + w->height() / 2);
    postMousePress(p.x + w->width() / 2, p.y + w->height() / 2);
    postMouseRelease(p.x + w->width() / 2, p.y + w->height() / 2);
}

class MenuKitTest : public PlayKitTest {
protected:
    MenuKitTest() { displaySize = Size{800, 600}; }
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        ASSERT_EQ(menuData().error, "");
        fileManager.setSearchPath(String((dataFolder().path() + ";" + menuData().folder.path() + "/core").c_str()));
        language.load(String("locale"));
        resetMenuState();
        savedTitle_ = appTitle;
        savedNotice_ = appNotice;
        savedVersion_ = appVersion;
        appTitle = "zem";
        appNotice = "A notice";
        appVersion = "1.2.3";
    }
    void TearDown() override {
        resetMenuState();
        appTitle = savedTitle_;
        appNotice = savedNotice_;
        appVersion = savedVersion_;
        gui_test::PlayKitTest::TearDown();
    }

    // The menu manager over the window manager, as the application makes it.
    WMenuManager* makeMenus() {
        menuManager = new WMenuManager(manager);
        return menuManager;
    }

    // The movie window running modally, if any.
    WMovieWindow* currentMovie() const { return dynamic_cast<WMovieWindow*>(manager->currentModal()); }

private:
    String savedTitle_, savedNotice_, savedVersion_;
};

}  // namespace menu_test

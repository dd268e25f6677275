// The description pane: texts from the rule and character tables, the
// picture's width and place, the marked select line and the divider.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wviz_desc.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wtext.h"
#include "play_kit.h"
#include "tools/gui_data.h"

namespace {

// Pictures 300 and 50 pixels wide under "gui/viz/", once per program.
void writeVizDescArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        for (const auto& [file, w] : {std::pair<const char*, int32_t>{"gui/viz/vizTestWide.zar", 300},
                                      std::pair<const char*, int32_t>{"gui/viz/vizTestNarrow.zar", 50}}) {
            gui_data::Artwork a{file, w, 40, [](gui_data::Canvas&) {}};
            game_widget_test::writeArtwork(folder, a);
        }
        return true;
    }();
    (void)written;
}

// A device on the search path that notes each name opened through it and
// holds nothing.
class OpenRecorder : public FileDevice {
public:
    File* open(const String& name, uint32_t) override {
        opened.push_back(name.c_str());
        return nullptr;
    }
    std::vector<std::string> opened;
};

// A white board under the pane, so that the divider shows.
class WVizDescBoard : public WWindow {
public:
    using WWindow::WWindow;
    void draw(DrawContext& dc) override {
        dc.rect(Rect{0, 0, width(), height()}, Color{255, 255, 255, 255}, true, nullptr);
    }
    bool isTransparent() override { return false; }
};

class VizDescTest : public play_test::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        writeVizDescArt();
        for (const char* key : {"vizTestWide", "vizTestNarrow", "vizTestBare"}) {
            language.statNames.insert(String("name_") + key, String("Name ") + key);
            language.statNames.insert(String("desc_") + key, String("About ") + key);
            language.statNames.insert(String("mod_") + key, String("+1"));
        }
        language.characterText.insert(String("name_vizTestHero"), String("The Hero"));
        board = new WVizDescBoard(manager, Rect{0, 0, 400, 300});
        pane = new WVizDesc(board, Point{40, 50});
    }

    WVizDescBoard* board = nullptr;
    WVizDesc* pane = nullptr;
};

TEST_F(VizDescTest, ConstructionAndPictureWidths) {
    EXPECT_EQ(pane->rect(), (Rect{40, 50, 328, 230}));
    EXPECT_EQ(pane->nameLine()->rect(), (Rect{12, 9, 287, 39}));
    EXPECT_EQ(pane->modifierLine()->rect(), (Rect{8, 25, 283, 35}));
    EXPECT_EQ(pane->modifierLine()->justification(), 1);
    EXPECT_EQ(pane->picture()->rect(), (Rect{146, 47, 284, 172}));
    EXPECT_EQ(pane->description()->rect(), (Rect{10, 47, 158, 172}));
    EXPECT_EQ(pane->descriptionColour(), (Vec3{20.0f / 255, 20.0f / 255, 0.0f}));
    EXPECT_EQ(pane->markedLine(), nullptr);

    struct Case {
        const char* id;
        bool shown;
        int32_t pictureLeft, descriptionWidth;
    };
    const Case cases[] = {
        {"vizTestBare", false, 288 - 120, 173},
        {"vizTestWide", true, 288 - 170, 288 - 170 + 5},
        {"vizTestNarrow", true, 288 - 120, 173},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        pane->showItem(String(c.id));
        EXPECT_EQ(pane->picture()->isVisible(), c.shown);
        EXPECT_EQ(pane->picture()->image() != nullptr, c.shown);
        EXPECT_EQ(pane->picture()->rect().left, c.pictureLeft);
        EXPECT_EQ(pane->picture()->rect().right, 288);
        EXPECT_EQ(pane->description()->rect().width(), c.descriptionWidth);
        EXPECT_EQ(pane->nameLine()->text(), String("Name ") + c.id);
        EXPECT_EQ(pane->descriptionText(), String("About ") + c.id);
        EXPECT_EQ(pane->modifierLine()->text(), String("+1"));
        EXPECT_EQ(pane->pictureName(), String("gui/viz/") + c.id);
        EXPECT_EQ(pane->descriptionColour(), (Vec3{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(pane->nameLine()->color(), (Vec3{0.0f, 0.0f, 0.0f}));
    }
}

TEST_F(VizDescTest, CharactersAndNamesThatLeaveTheDataFolders) {
    pane->showCharacter(String("vizTestHero"));
    EXPECT_EQ(pane->nameLine()->text(), String("The Hero"));
    EXPECT_EQ(pane->descriptionText(), String(""));
    EXPECT_EQ(pane->modifierLine()->text(), String(""));
    EXPECT_EQ(pane->pictureName(), String("gui/char/vizTestHero"));
    // A missing name shows the name itself.
    pane->showCharacter(String("vizTestNobody"));
    EXPECT_EQ(pane->nameLine()->text(), String("vizTestNobody"));
    // A name from a player's own file must not lead out of the data: no
    // picture, and no file opened for it.
    auto* recorder = new OpenRecorder;
    fileManager.addDevice(recorder);
    for (const char* name : {"../vizTestWide", "/etc/passwd", "a/../../b"}) {
        SCOPED_TRACE(name);
        pane->showCharacter(String(name));
        EXPECT_FALSE(pane->picture()->isVisible());
        EXPECT_EQ(pane->picture()->image(), nullptr);
    }
    EXPECT_EQ(recorder->opened, std::vector<std::string>{});
    // A name inside the data is looked for through the device.
    pane->showCharacter(String("vizTestFresh"));
    const bool asked = std::any_of(recorder->opened.begin(), recorder->opened.end(), [](const std::string& n) {
        return n.find("gui/char/vizTestFresh") != std::string::npos;
    });
    EXPECT_TRUE(asked);
    fileManager.removeDevice(recorder);
    recorder->release();
    // An id with ".." shows no picture either, even one that would resolve.
    pane->showItem(String("../viz/vizTestWide"));
    EXPECT_EQ(pane->picture()->image(), nullptr);
}

TEST_F(VizDescTest, SelectMarksTheFirstSiblingWithTheValue) {
    auto line = [&](int32_t y, const char* value) {
        auto* l = new WZEMSelectText(board, Rect{0, y, 30, y + 10}, Callback(), String("x"), 0);
        l->setValueText(String(value));
        return l;
    };
    WZEMSelectText* wide1 = line(0, "vizTestWide");
    WZEMSelectText* wide2 = line(10, "vizTestWide");
    WZEMSelectText* narrow = line(20, "vizTestNarrow");
    pane->select(String("vizTestWide"));
    EXPECT_EQ(pane->markedLine(), wide1);
    EXPECT_TRUE(wide1->isSelected());
    EXPECT_FALSE(wide2->isSelected());
    EXPECT_EQ(pane->currentId(), String("vizTestWide"));
    EXPECT_EQ(pane->nameLine()->text(), String("Name vizTestWide"));
    pane->select(String("vizTestNarrow"));
    EXPECT_FALSE(wide1->isSelected());
    EXPECT_TRUE(narrow->isSelected());
    // The id already shown changes nothing, not even a mark set by hand.
    narrow->setSelected(false);
    pane->showItem(String("vizTestBare"));
    pane->select(String("vizTestNarrow"));
    EXPECT_FALSE(narrow->isSelected());
    EXPECT_EQ(pane->nameLine()->text(), String("Name vizTestBare"));
    // None found: the old one unmarked, none remembered.
    narrow->setSelected(true);
    pane->select(String("vizTestBare"));
    EXPECT_FALSE(narrow->isSelected());
    EXPECT_EQ(pane->markedLine(), nullptr);
}

TEST_F(VizDescTest, TheDividerDarkensTheBoard) {
    redrawAll();
    Image* screen = display->screenImage();
    const Color on = screen->pixelAt(Point{40 + 100, 50 + 37});
    const Color below = screen->pixelAt(Point{40 + 100, 50 + 39});
    const Color left = screen->pixelAt(Point{40 + 9, 50 + 37});
    EXPECT_EQ(below.r, 255);
    EXPECT_EQ(left.r, 255);
    // White under black at alpha 180: 255 x 75 / 255.
    EXPECT_NEAR(on.r, 75, 2);
    EXPECT_NEAR(on.g, 75, 2);
    EXPECT_NEAR(on.b, 75, 2);
}

}  // namespace

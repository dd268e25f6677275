// The file dialog and the colour dialog as a person sees them, on a virtual
// X server with synthetic SDL input. A save dialog over a generated folder
// tree: a double-click enters a folder, a click highlights a file row, a
// typed name and Return ask the overwrite question, answered with y. Then a
// colour pick button opens the colour dialog: drags across the field and
// the bar, 180 typed into H with Return, and Cancel. After each step X's
// dump must equal the back buffer; sampled field and bar pixels must be the
// colours of their points of the layout, and the swatches the live colour,
// then the initial one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "tests/morvane/gui/widget_kit.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wcolor_picker.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "support/temp_folder.h"

namespace xvfb_pickers_test {

using gui_xvfb::GroundPanel;
using gui_xvfb::motionEvent;
using gui_xvfb::Stage;

// Runs the save dialog when its button fires.
class Saver : public EventHandler {
public:
    explicit Saver(WWindow* parent) : parent_(parent) {}
    void save(Event*) { chosen = fileSaveDialog(parent_, path, String("Save mission")); }
    String path{"missions/.mis"};
    bool chosen = false;

private:
    WWindow* parent_;
};

// A left click, or a double click, at a screen point.
std::vector<SDL_Event> clickAt(Stage& stage, const Point& p, bool twice = false) {
    std::vector<SDL_Event> out{motionEvent(stage.window, p.x, p.y, false), stage.button(true, p.x, p.y),
                               stage.button(false, p.x, p.y)};
    if (twice) {
        out.push_back(stage.button(true, p.x, p.y, 2));
        out.push_back(stage.button(false, p.x, p.y, 2));
    }
    return out;
}

// A press at one point, moves with the button held, and a release.
std::vector<SDL_Event> dragAcross(Stage& stage, const Point& from, const Point& to) {
    std::vector<SDL_Event> out{motionEvent(stage.window, from.x, from.y, false), stage.button(true, from.x, from.y)};
    for (int32_t k = 1; k <= 4; ++k)
        out.push_back(motionEvent(stage.window, from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4,
                                  true));
    out.push_back(stage.button(false, to.x, to.y));
    return out;
}

uint32_t dumpAt(const xvfb::Dump& d, int32_t x, int32_t y) { return d.rgb[size_t(y) * gui_xvfb::width + size_t(x)]; }
uint32_t rgbWord(const Vec3& c) { return guiColor(c).word() & 0xFFFFFF; }

TEST_F(GuiXvfbClient, FileDialogAndColorDialog) {
    TempFolder tree;
    tree.write("missions/alpha/keep", "");
    tree.write("missions/Bravo/old.mis", "old");
    tree.write("missions/Bravo/new.mis", "");
    tree.write("missions/Bravo/notes.txt", "");
    tree.write("missions/top.mis", "");
    fileManager.setSearchPath(String((gui_test::dataFolder().path() + ";" + tree.path()).c_str()));

    Stage stage(*this, display);
    Style* style = stage.style;
    Saver saver(stage.manager);
    auto* ground = new GroundPanel(stage.manager, Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
    new WButton(ground, Rect{20, 20, 120, 44}, makeCallback(&saver, &Saver::save), String("Save as"));

    // The dialog opens on "missions" (folders first) and a double-click on
    // "Bravo" enters it.
    stage.push(clickAt(stage, Point{70, 32}));
    WFileDialog* dialog = nullptr;
    stage.app.then([&] {
        dialog = dynamic_cast<WFileDialog*>(stage.manager->currentModal());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->rect(), (Rect{200, 50, 600, 550}));
        stage.check("save dialog", nullptr, Rect{});
    });
    // Rows are placed by the list box: each click goes where its row is.
    auto clickRow = [&](int32_t index, bool twice) {
        stage.app.then([&, index, twice] {
            ASSERT_NE(dialog, nullptr);
            const WListItem* row = dialog->listBox()->itemAt(index);
            ASSERT_NE(row, nullptr);
            const Point at = row->getScreenPosition();
            std::vector<SDL_Event> events{dtest::windowEvent(stage.window, SDL_WINDOWEVENT_FOCUS_GAINED)};
            for (const SDL_Event& e : clickAt(stage, Point{at.x + 60, at.y + 10}, twice)) events.push_back(e);
            for (SDL_Event& e : events) SDL_PushEvent(&e);
        });
        stage.frames(3);
    };
    stage.app.then([&] {
        ASSERT_NE(dialog, nullptr);
        std::vector<std::string> texts;
        for (const WListItem* item : dialog->listBox()->items())
            texts.push_back(gui_test::stdString(static_cast<const WStdItem*>(item)->text()));
        EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "Bravo", "top.mis"})) << "folders first";
    });
    clickRow(1, true);
    stage.app.then([&] {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(gui_test::stdString(fileManager.makeRelative(dialog->currentFolder())), "missions/Bravo");
    });
    // A click on the file row highlights it and names it in the box.
    clickRow(1, false);
    stage.app.then([&] {
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->listBox()->items().size(), 2u);
        auto* row = static_cast<WStdItem*>(dialog->listBox()->itemAt(1));
        EXPECT_EQ(row->text(), String("old.mis"));
        EXPECT_EQ(static_cast<WStdItem*>(dialog->listBox()->itemAt(0))->text(), String("new.mis"));
        EXPECT_TRUE(row->isSelected());
        EXPECT_EQ(dialog->nameBox()->getText(), String("old.mis"));
        xvfb::Dump shown;
        dump(&shown, "row chosen");
        if (HasFatalFailure()) return;
        EXPECT_EQ(mismatches(shown, display->screenImage(), "against the back buffer"), 0);
        // The chosen row's text is in the selection colour, the other's not;
        // each row shows the file icon at its left.
        auto countIn = [&](const WWindow* w, uint32_t colour) {
            const Point at = w->getScreenPosition();
            int32_t n = 0;
            for (int32_t y = at.y; y < at.y + w->height(); ++y)
                for (int32_t x = at.x; x < at.x + w->width(); ++x) n += dumpAt(shown, x, y) == colour;
            return n;
        };
        const uint32_t selected = rgbWord(style->consoleSelect);
        EXPECT_GT(countIn(row, selected), 0);
        EXPECT_EQ(countIn(dialog->listBox()->itemAt(0), selected), 0);
        // The unselected row's icon as it is (a selected one is tinted).
        const Point icon = dialog->listBox()->itemAt(0)->getScreenPosition();
        int32_t iconPixels = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const Color c = dialog->fileIcon()->pixelAt(Point{x, y});
                if (c.a == 255)
                    iconPixels += dumpAt(shown, icon.x + x, icon.y + 2 + y) == (c.word() & 0xFFFFFF);
            }
        EXPECT_GT(iconPixels, 40) << "the file icon";
    });
    // A typed name and Return: the file exists, so the question comes.
    stage.push(clickAt(stage, Point{200 + 150, 50 + 460}));
    stage.push(stage.strokes({SDL_SCANCODE_O, SDL_SCANCODE_L, SDL_SCANCODE_D, SDL_SCANCODE_RETURN}));
    stage.app.then([&] {
        auto* box = dynamic_cast<WMessageBox*>(stage.manager->currentModal());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), String("Caution!"));
        stage.check("overwrite question", nullptr, Rect{});
    });
    stage.push(stage.strokes({SDL_SCANCODE_Y}));
    stage.run();
    EXPECT_TRUE(saver.chosen);
    EXPECT_EQ(saver.path, String("missions/Bravo/old.mis"));
    stage.frames(3);
    stage.run();
    stage.check("saved", nullptr, Rect{});

    // The colour dialog from a pick button.
    gui_test::Recorder picked;
    const Vec3 initial{0.9f, 0.2f, 0.1f};
    auto* button = new WColorPickButton(ground, Rect{30, 70, 120, 84}, initial, picked.callback(), String("Team"));
    const Point origin{30, 70};  // the dialog's top-left: the button's
    const Point field{origin.x + 7 + 2, origin.y + 25 + 2}, bar{origin.x + 7 + 273, origin.y + 25 + 2};
    stage.push(clickAt(stage, Point{75, 77}));
    stage.push(dragAcross(stage, Point{field.x + 40, field.y + 200}, Point{field.x + 180, field.y + 90}));
    stage.push(dragAcross(stage, Point{bar.x + 10, bar.y + 200}, Point{bar.x + 10, bar.y + 60}));
    WColorDialog* colors = nullptr;
    stage.app.then([&] {
        colors = dynamic_cast<WColorDialog*>(stage.manager->currentModal());
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->title(), String("Team"));
        EXPECT_EQ(colors->rect(), (Rect{30, 70, 500, 366}));
        WColorPicker* picker = colors->picker();
        EXPECT_EQ(picker->cursorX(), 180);
        EXPECT_EQ(picker->cursorY(), 90);
        EXPECT_EQ(picker->barPos(), 60);
        xvfb::Dump shown;
        dump(&shown, "colour drag");
        if (HasFatalFailure()) return;
        EXPECT_EQ(mismatches(shown, display->screenImage(), "against the back buffer"), 0);
        const float v = barToValue(60.0f / 260.0f, false);
        for (int32_t j : {0, 45, 200, 259})
            for (int32_t i : {0, 60, 130, 259})
                EXPECT_EQ(dumpAt(shown, field.x + i, field.y + j),
                          rgbWord(hsvToRgb(Vec3{float(i) / 260.0f, float(j) / 260.0f, v})))
                    << i << "," << j;
        const Vec3 hsv = rgbToHsv(picker->currentColor());
        for (int32_t r : {0, 20, 150, 259}) {
            const Vec3 want = hsvToRgb(Vec3{hsv.x, hsv.y, barToValue(float(r) / 260.0f, false)});
            EXPECT_EQ(dumpAt(shown, bar.x + 10, bar.y + r), rgbWord(want)) << r;
        }
        // The current swatch shows the live colour, the initial one the start.
        EXPECT_EQ(dumpAt(shown, origin.x + 340, origin.y + 37), rgbWord(picker->currentColor()));
        EXPECT_EQ(dumpAt(shown, origin.x + 340, origin.y + 62), rgbWord(initial));
    });
    // 180 into H.
    stage.push(clickAt(stage, Point{origin.x + 380, origin.y + 128}));
    stage.push(stage.strokes({SDL_SCANCODE_1, SDL_SCANCODE_8, SDL_SCANCODE_0, SDL_SCANCODE_RETURN}));
    Vec3 typed;
    stage.app.then([&] {
        ASSERT_NE(colors, nullptr);
        typed = colors->currentColor();
        EXPECT_NEAR(rgbToHsv(typed).x, 0.5f, 1e-5f);
        EXPECT_EQ(button->color(), typed) << "the button follows live";
        stage.check("hue typed", nullptr, Rect{});
        xvfb::Dump shown;
        dump(&shown, "hue typed swatch");
        if (HasFatalFailure()) return;
        EXPECT_EQ(dumpAt(shown, origin.x + 340, origin.y + 37), rgbWord(typed));
    });
    stage.push(clickAt(stage, Point{origin.x + 420, origin.y + 59}));
    stage.run();
    EXPECT_EQ(stage.manager->currentModal(), nullptr);
    EXPECT_EQ(button->color(), initial) << "Cancel sends the initial colour";
    stage.frames(3);
    stage.run();
    {
        xvfb::Dump shown;
        dump(&shown, "cancelled");
        if (!HasFatalFailure()) {
            EXPECT_EQ(mismatches(shown, display->screenImage(), "against the back buffer"), 0);
            EXPECT_EQ(dumpAt(shown, 30 + 10, 70 + 7), rgbWord(initial)) << "the button's swatch";
        }
    }
    const auto events = picked.of<ColorChangedEvent>();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.back()->color(), initial);
}

}  // namespace xvfb_pickers_test

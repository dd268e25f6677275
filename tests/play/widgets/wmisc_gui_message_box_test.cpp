// The game's message boxes: their rows, results and keys through scripted
// modal loops, placement, labels, the non-modal box and the error boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/play/widgets/game_widget_kit.h"
#include "morvane/core/exception.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wpicture.h"
#include "morvane/style/style_manager.h"

namespace {

using game_widget_test::GameWidgetTest;

// Drives the game's message boxes through their buttons and keys and checks answers, layout,
// labels and placement. showMessageBox does not return until its box closes, so a test first
// queues steps with app->then() and app->idle(), and the modal loop runs them. The steps find the
// box with boxOf, copy out what is to be compared and post the input that closes it. Steps left
// over are cleared before the next loop. Layout tests construct the box directly instead, without
// a loop, and close it themselves. The button labels come from the table filled in SetUp.
class MessageBoxTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        // The base SetUp clears guiText, so the table can be filled only after it.
        table(language.guiText,
              "{genericGui_yes} = {~Yes}\n{genericGui_no} = {~No}\n{genericGui_ok} = {O~K~}\n"
              "{genericGui_cancel} = {Cancel}\n{genericGui_retry} = {Retry}\n{genericGui_close} = {Close}\n"
              "{genericGui_apply} = {Apply}\n");
    }
    // The box the parent shows last.
    static WZEMMessageBox* boxOf(WWindow* parent) {
        // Searches from the last child backwards, so the newest box wins and other windows, such
        // as the floor, are passed over. The result is null when no box is open, which the tests
        // use to see that one has closed.
        for (WWindow* c = parent->lastChild(); c; c = c->prevSibling())
            if (auto* b = dynamic_cast<WZEMMessageBox*>(c)) return b;
        return nullptr;
    }
    // Presses and releases the button's middle, in screen coordinates.
    static void clickButton(WZEMMessageBox* box, size_t i) {
        const Point at = box->buttons()[i]->getScreenPosition();
        // The move goes first so that the pointer is already over the button when the press
        // arrives. The offset of 40 and 10 falls inside a face 110 pixels wide.
        gui_test::postMouseMove(at.x + 40, at.y + 10);
        gui_test::postMousePress(at.x + 40, at.y + 10);
        gui_test::postMouseRelease(at.x + 40, at.y + 10);
    }
    static std::vector<std::string> labels(const WZEMMessageBox* box) {
        std::vector<std::string> out;
        for (const WZEMButton* b : box->buttons()) out.push_back(gui_test::stdString(b->label()->text()));
        return out;
    }
};

TEST_F(MessageBoxTest, ButtonsAndKeysGiveTheFlagOrZero) {
    struct Case {
        const char* name;
        int32_t flags;
        std::vector<std::string> row;
        int32_t button;  // -1: the key instead
        uint8_t key;
        int32_t result;
    };
    // The buttons stand in the order of rising flag bits: 0x62 is 0x2 + 0x20 + 0x40 and gives No,
    // Close, Retry. The keys follow the meaning of a button and not its place: return takes the
    // first of Yes and No but the last of No, Close and Retry, and escape does the reverse.
    const Case cases[] = {
        {"ok", 0x14, {"OK~", "Cancel"}, 0, 0, 0x4},
        {"cancel", 0x14, {"OK~", "Cancel"}, 1, 0, 0x10},
        {"escape is cancel", 0x14, {"OK~", "Cancel"}, -1, key::escape, 0x10},
        {"return is ok", 0x14, {"OK~", "Cancel"}, -1, key::ret, 0x4},
        {"yes", 0x3, {"Yes", "No"}, 0, 0, 0x1},
        {"no", 0x3, {"Yes", "No"}, 1, 0, 0x2},
        {"return is yes", 0x3, {"Yes", "No"}, -1, key::ret, 0x1},
        {"keypad enter is yes", 0x3, {"Yes", "No"}, -1, key::npenter, 0x1},
        {"escape is no", 0x3, {"Yes", "No"}, -1, key::escape, 0x2},
        {"return of close alone", 0x20, {"Close"}, -1, key::ret, 0x20},
        {"escape of close alone", 0x20, {"Close"}, -1, key::escape, 0x20},
        {"no buttons", 0, {}, -1, key::ret, 0},
        {"retry of three", 0x62, {"No", "Close", "Retry"}, 2, 0, 0x40},
        {"return of three is retry", 0x62, {"No", "Close", "Retry"}, -1, key::ret, 0x40},
        {"escape of three is no", 0x62, {"No", "Close", "Retry"}, -1, key::escape, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> row;
        // This step runs inside showMessageBox below. It copies the labels into row because the
        // box is gone by the time that call returns.
        app->then([&] {
            WZEMMessageBox* box = boxOf(manager);
            ASSERT_NE(box, nullptr);
            row = labels(box);
            if (c.button >= 0)
                clickButton(box, size_t(c.button));
            else
                gui_test::postKeyPress(c.key);
        });
        // The spare steps keep the loop going while the posted input is handled. At least two of
        // the three must be left over, or the box was too slow to close.
        app->idle(3);
        const int32_t result = showMessageBox(manager, String("Quit the mission?"), c.flags, Point{0, 0});
        // The box ended the loop, not the end of the script.
        EXPECT_GE(app->script.size(), 2u);
        EXPECT_EQ(boxOf(manager), nullptr);
        // Steps left over would otherwise run ahead of the next case's own step, and a quit still
        // pending could end its loop early.
        app->script.clear();
        app->clearQuit();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(row, c.row);
        frame();
    }
}

TEST_F(MessageBoxTest, WithoutButtonsOnlyTheKeysClose) {
    bool openAfterClick = false;
    app->then([&] {
        WZEMMessageBox* box = boxOf(manager);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->buttons().empty());
        const Point at = box->getScreenPosition();
        // The point (200, 150) lies inside the box of 402 x 174, low down where a row of buttons
        // would stand.
        gui_test::postMousePress(at.x + 200, at.y + 150);
        gui_test::postMouseRelease(at.x + 200, at.y + 150);
        gui_test::postKeyPress(key::space, ' ');
    });
    // Looks in a step of its own, after the click and the space have been posted, so that the loop
    // has had a chance to act on them.
    app->then([&] { openAfterClick = boxOf(manager) && boxOf(manager)->isModalRunning(); });
    app->then([&] { gui_test::postKeyPress(key::escape); });
    app->idle(3);
    // The answer is 0 because no button stands behind the escape key.
    EXPECT_EQ(showMessageBox(manager, String("Wait"), 0, Point{0, 0}), 0);
    // The key ended the loop, not the end of the script.
    EXPECT_EQ(app->script.size(), 3u);
    EXPECT_TRUE(openAfterClick);
    EXPECT_EQ(boxOf(manager), nullptr);
}

TEST_F(MessageBoxTest, RowSpacingAndPlacementOfTheParts) {
    struct Case {
        std::vector<String> keys;
        std::vector<int32_t> xs;
    };
    const String k("genericGui_ok");
    // One row of slots 95 pixels apart while the 110-pixel faces fit in
    // them (up to three); five go in rows of three and two, none over
    // another, the last row at the bottom and the text above the rows.
    const Case cases[] = {{{k}, {153}}, {{k, k, k}, {29, 153, 277}}, {{k, k}, {70, 235}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        WZEMMessageBox* box = new WZEMMessageBox(manager, Rect{10, 20, 412, 194}, String("Hello"), c.keys);
        EXPECT_EQ(box->rect(), (Rect{10, 20, 412, 194}));
        ASSERT_EQ(box->buttons().size(), c.xs.size());
        // The gap beside the slots is (402 - 95 n) / (n + 1), rounded down. Two buttons give 212 /
        // 3 = 70, so they start at 70 and 70 + 95 + 70 = 235; three give 117 / 4 = 29, so 29, 153
        // and 277. A fourth would leave a gap of 4 and a step of 99, less than the 110 of a face,
        // so the faces would overlap.
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_EQ(box->buttons()[i]->topLeft(), (Point{c.xs[i], 174 - 32}));
            EXPECT_EQ(box->buttons()[i]->width(), 110);
        }
        ASSERT_NE(box->textList(), nullptr);
        // The text ends at 119, above the row of buttons that starts at 174 - 32 = 142.
        EXPECT_EQ(box->textList()->rect(), (Rect{30, 25, 376, 119}));
        // The background is the first child and lets the mouse through.
        ASSERT_NE(box->firstChild(), nullptr);
        EXPECT_TRUE(box->firstChild()->inputFlags & WWindow::mouseTransparent);
        box->close(0);
        frame();
    }
}

// Four to six buttons take two rows on the taller picture, both under the
// rule, the message panel whole; seven take three rows on the usual box and
// the text gives up the room.
TEST_F(MessageBoxTest, FourOrMoreButtonsGoInRowsThatOverlapNothing) {
    const String k("genericGui_ok");
    // Measured from the top of the box, like the button rectangles it is compared with.
    constexpr int32_t rule = 132;
    for (size_t n : {4u, 5u, 7u}) {
        SCOPED_TRACE(n);
        WZEMMessageBox* box =
            new WZEMMessageBox(manager, Rect{10, 20, 412, 194}, String("Hello"), std::vector<String>(n, k));
        const std::vector<WZEMButton*>& b = box->buttons();
        ASSERT_EQ(b.size(), n);
        const bool twoRows = n <= 6;
        // The rectangle passed in is 174 high for each count; with two rows the box itself grows
        // by 28 to 202.
        EXPECT_EQ(box->height(), twoRows ? 202 : 174);
        const Rect inside{0, 0, box->width(), box->height()};
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(inside.covers(b[i]->rect())) << i;
            // Starting at i + 1 tests each pair of buttons once and never a button against itself.
            for (size_t j = i + 1; j < n; ++j) EXPECT_FALSE(b[i]->rect().overlaps(b[j]->rect())) << i << " " << j;
            EXPECT_FALSE(box->textList()->rect().overlaps(b[i]->rect())) << i;
            if (twoRows) { EXPECT_GT(b[i]->rect().top, rule) << i; }
        }
        if (twoRows) { EXPECT_EQ(box->textList()->rect(), (Rect{30, 25, 376, 119})); }
        // The background is the first child: every button draws over it.
        EXPECT_NE(dynamic_cast<WPicture*>(box->firstChild()), nullptr);
        // Rows of three, filled from the top; the last row at the bottom.
        EXPECT_EQ(b[0]->rect().top, b[2]->rect().top);
        // Index 2 ends the first row and index 3 begins the second, so these checks need at least
        // four buttons, which each count here has.
        EXPECT_LT(b[0]->rect().top, b[3]->rect().top);
        // The last row starts at 202 - 32 = 170 in the taller box and at 174 - 32 = 142 in the
        // usual one.
        EXPECT_EQ(b[n - 1]->rect().top, box->height() - 32);
        EXPECT_LT(b[0]->rect().left, b[1]->rect().left);
        box->close(0);
        frame();
    }
}

TEST_F(MessageBoxTest, TextIsCentredInTheConsoleFontInAmber) {
    // The box stands at (0, 0), so the list's rectangle within it is also its place on the screen,
    // and the pixel loop below can use the same numbers.
    WZEMMessageBox* box = new WZEMMessageBox(manager, Rect{0, 0, 402, 174}, String("Hi"), {});
    TextFormat* f = box->textList()->format();
    EXPECT_EQ(f->font(), style->consoleFont);
    Size size{};
    style->consoleFont->textSize(&size, String("Hi"));
    // The distance between the two offsets is the width of the laid out line, which must equal
    // what the font measures.
    EXPECT_EQ(f->maxRight - f->minOffset, size.width);
    // Centred in the list's width less its bar.
    EXPECT_NEAR(f->minOffset, (346 - WTextList::barWidth - size.width) / 2, 1);
    redrawAll();
    // One pixel of the exact colour is enough, so the check does not depend on the shapes of the
    // glyphs.
    int32_t amber = 0;
    for (int32_t y = 25; y < 119; ++y)
        for (int32_t x = 30; x < 376; ++x) amber += pixel(x, y) == gui_test::rgb(252, 156, 72);
    EXPECT_GT(amber, 0);
}

TEST_F(MessageBoxTest, PlacedOnTheParentsCentreMovedByTheOffset) {
    // The odd size of 601 x 501 shows that the halves are rounded down.
    WWindow* panel = new WWindow(manager, Rect{50, 40, 651, 541});
    Rect seen;
    app->then([&] {
        WZEMMessageBox* box = boxOf(panel);
        ASSERT_NE(box, nullptr);
        seen = box->rect();
        gui_test::postKeyPress(key::escape);
    });
    app->idle(1);
    // The box is 402 x 174 with halves 201 and 87, so its corner is at 7 + 300 - 201 = 106 and -3
    // + 250 - 87 = 160. These are coordinates within the panel: its own place at (50, 40) does not
    // enter.
    showMessageBox(panel, String("x"), 0x4, Point{7, -3});
    app->script.clear();
    // 601 x 501: halves 300 and 250.
    EXPECT_EQ(seen, (Rect{7 + 300 - 201, -3 + 250 - 87, 7 + 300 - 201 + 402, -3 + 250 - 87 + 174}));
}

TEST_F(MessageBoxTest, LabelsLoseTheirFirstMarkerAndMissingKeysAreEmpty) {
    // genericGui_save is not in the table of SetUp. Its button is still made and keeps its place,
    // with an empty label. Of the two markers in {O~K~} the first alone is removed.
    WZEMMessageBox* box = new WZEMMessageBox(
        manager, Rect{0, 0, 402, 174}, String("x"),
        {String("genericGui_ok"), String("genericGui_save"), String("genericGui_yes")});
    EXPECT_EQ(labels(box), (std::vector<std::string>{"OK~", "", "Yes"}));
}

TEST_F(MessageBoxTest, OpenMessageBoxReturnsAtOnceAndClosesOnAButton) {
    // This call runs no loop, so nothing is queued beforehand, and the test itself supplies the
    // click and the frame that close the box.
    EXPECT_EQ(openMessageBox(manager, String("Saved."), 0x4), 0);
    WZEMMessageBox* box = boxOf(manager);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isModalRunning());
    EXPECT_EQ(box->rect(), (Rect{400 - 201, 300 - 87, 400 - 201 + 402, 300 - 87 + 174}));
    const Point at = box->buttons()[0]->getScreenPosition();
    click(at.x + 40, at.y + 10);
    frame();
    EXPECT_EQ(boxOf(manager), nullptr);
}

TEST_F(MessageBoxTest, ErrorBoxesWarnThenShowTheErrorTextWithOneOkInTheRoot) {
    const std::filesystem::path errors = std::filesystem::path(gui_test::dataFolder().path()) / "locale/errors";
    std::filesystem::create_directories(errors);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before an error box looks it up.
    std::ofstream(errors / "generic.txt") << "{err_disk} = {Disk full}\n";
    WWindow* panel = new WWindow(manager, Rect{100, 100, 500, 400});
    WWindow* inner = new WWindow(panel, Rect{10, 10, 210, 110});
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* key;
        const char* text;
    };
    // A key without an entry is shown as it stands, so "err_none" is both the key and the expected
    // text.
    const Case cases[] = {
        {"error box", [&] { showErrorBox(inner, String("err_disk")); }, "err_disk", "Disk full"},
        {"exception box", [&] { showExceptionBox(inner, XRuntime(String("err_disk"))); }, "err_disk", "Disk full"},
        {"unknown key", [&] { showErrorBox(inner, String("err_none")); }, "err_none", "err_none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        Rect seen;
        // No text has this width, so the comparison below fails if the step never ran.
        int32_t width = -1;
        std::vector<std::string> row;
        app->then([&] {
            WZEMMessageBox* box = boxOf(manager);
            ASSERT_NE(box, nullptr);
            seen = box->rect();
            row = labels(box);
            // The text is checked by its laid out width, compared below with the font's measure of
            // the expected string.
            width = box->textList()->format()->maxRight - box->textList()->format()->minOffset;
            clickButton(box, 0);
        });
        app->idle(2);
        c.show();
        app->script.clear();
        app->clearQuit();
        EXPECT_TRUE(warnings.saw(c.key));
        EXPECT_TRUE(warnings.saw("wmisc_gui"));
        // The box is a child of the root but is placed by half the size of inner, 100 and 50,
        // without inner's position. Its corner is thus at (-101, -37), partly off the screen. The
        // button at (153, 142) in the box is still visible at (52, 105), so the click reaches it.
        EXPECT_EQ(seen, (Rect{100 - 201, 50 - 87, 100 - 201 + 402, 50 - 87 + 174}));
        EXPECT_EQ(row, (std::vector<std::string>{"OK~"}));
        Size size{};
        style->consoleFont->textSize(&size, String(c.text));
        EXPECT_EQ(width, size.width);
        frame();
    }
    // The parent of errors is the locale folder, which goes as a whole, because later tests use
    // the same data folder.
    std::filesystem::remove_all(errors.parent_path());
}

}  // namespace

// The game cursor set read from "gui/cursors.cfg", and the checked
// formatter of texts from the tables.
#include <gtest/gtest.h>

#include "tests/play/widgets/game_widget_kit.h"
#include "morvane/display/cursor.h"
#include "morvane/file/file_manager.h"
#include "support/temp_folder.h"

namespace {

using game_widget_test::GameWidgetTest;

// Runs the game's cursor set and the checked text formatter over generated and hand-written input,
// and compares both the results and the warnings. The cursor tests call gameCursors.create() and
// then read the named fields or all(), which give the same pointers. useCursorFile puts the test's
// own folder at the front of the search path and has to run before create(), which reads the file
// through that path. TearDown restores the path before the base class tears down. The formatter's
// cases use no fixture.
class GameCursorsTest : public GameWidgetTest {
protected:
    // A cursor file of the test's own, found before the generated one; the
    // pictures still come from the generated data.
    void useCursorFile(const std::string& text) {
        own_.write(GameCursors::fileName, text);
        // Both folders are needed: own_ holds the cursor text alone, so without the generated
        // folder behind it the picture of a valid entry would not be found.
        fileManager.setSearchPath(String((own_.path() + ";" + gui_test::dataFolder().path()).c_str()));
    }
    void TearDown() override {
        // fileManager outlives the fixture and own_ does not, so the path goes back to the
        // generated folder alone before another test uses it.
        fileManager.setSearchPath(String(gui_test::dataFolder().path().c_str()));
        GameWidgetTest::TearDown();
    }

    TempFolder own_;
};

TEST_F(GameCursorsTest, TheGeneratedFileGivesEveryCursorWithItsHotSpot) {
    WarningCapture warnings;
    gameCursors.create();
    const std::vector<gui_data::CursorEntry> entries = gui_data::cursorEntries();
    const std::vector<String> keys = GameCursors::keys();
    const std::vector<Cursor*> all = gameCursors.all();
    // The sizes are asserted, not expected, because the loop reads entries[i] by the index of all.
    ASSERT_EQ(all.size(), 20u);
    ASSERT_EQ(entries.size(), 20u);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(entries[i].key);
        EXPECT_EQ(gui_test::stdString(keys[i]), entries[i].key);
        ASSERT_NE(all[i], nullptr);
        EXPECT_NE(all[i]->image(), nullptr);
        EXPECT_EQ(all[i]->hotSpot(), entries[i].hotSpot);
    }
    // The scroll keys in their order, clockwise from the upper left.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(gui_test::stdString(keys[12 + size_t(i)]), "cursor_scroll" + std::to_string(i));
    // These tie the named fields to places in all(): move is at 5, and the scroll cursors start at
    // 12, so scroll[7] is at 12 + 7 = 19.
    EXPECT_EQ(gameCursors.move.get(), all[5]);
    EXPECT_EQ(gameCursors.scroll[7].get(), all[19]);
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(GameCursorsTest, EntriesThatGiveNoCursorAreNullAndOnlyPresentOnesWarn) {
    struct Case {
        const char* name;
        std::string file;
        bool moveSet;
        Point hotSpot;
        int32_t warnings;
    };
    // A key that is absent stays silent, as in the empty file; a key that is present but gives no
    // cursor warns once. An unquoted name directly followed by the comma fails, while a blank
    // between the two makes the same entry read with its hot spot at (3, 4).
    const Case cases[] = {
        {"only move", "cursor_move = {Cursor(\"gui/cursors/game/move\",Point(3,4))}\n", true, Point{3, 4}, 0},
        {"unquoted name before the comma",
         "cursor_move = {Cursor(gui/cursors/game/move,Point(3,4))}\n", false, Point{}, 1},
        {"unquoted name with a blank", "cursor_move = {Cursor(gui/cursors/game/move ,Point(3,4))}\n", true,
         Point{3, 4}, 0},
        {"missing picture", "cursor_move = {Cursor(\"gui/cursors/game/none\",Point(3,4))}\n", false, Point{}, 1},
        {"not a cursor", "cursor_move = {Pointer(1)}\n", false, Point{}, 1},
        {"empty file", "", false, Point{}, 0},
    };
    // No destroy() stands between the cases, so create() must also clear what an earlier case set:
    // the first case fills move and the second has to find it null again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCursorFile(c.file);
        WarningCapture warnings;
        gameCursors.create();
        EXPECT_EQ(gameCursors.move.get() != nullptr, c.moveSet);
        if (c.moveSet) {
            EXPECT_EQ(gameCursors.move->hotSpot(), c.hotSpot);
        }
        // Counts the cursors that are set besides move. Where move is null the second comparison
        // excludes nothing more, so a cursor set by mistake still counts.
        int32_t others = 0;
        for (Cursor* cursor : gameCursors.all()) others += cursor != nullptr && cursor != gameCursors.move.get();
        EXPECT_EQ(others, 0);
        EXPECT_EQ(int32_t(warnings.count()), c.warnings);
        if (c.warnings) {
            EXPECT_TRUE(warnings.saw("cursor_move"));
        }
    }
}

TEST_F(GameCursorsTest, MissingFileGivesNullCursorsSilently) {
    own_.write("placeholder", "");
    fileManager.setSearchPath(String(own_.path().c_str()));
    WarningCapture warnings;
    gameCursors.create();
    for (Cursor* c : gameCursors.all()) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(GameCursorsTest, CreatingAgainReleasesTheFirstSetAndDestroyNullsEveryField) {
    RefPtr<ImageZAR> picture = game_widget_test::art("gui/cursors/game/move");
    ASSERT_TRUE(picture);
    const int32_t before = picture->refCount();
    gameCursors.create();
    // This reference keeps the first cursor alive through the second create(), so the new cursor
    // cannot get the same address and the comparison of pointers means something.
    RefPtr<Cursor> first = gameCursors.move;
    const int32_t held = picture->refCount();
    EXPECT_GT(held, before);
    gameCursors.create();
    EXPECT_NE(gameCursors.move.get(), first.get());
    EXPECT_EQ(first->refCount(), 1) << "only the test holds the first cursor now";
    first.reset();
    // With the first cursor gone, the second set must hold the picture exactly as often as the
    // first did; a higher count would mean that create() leaked a reference.
    EXPECT_EQ(picture->refCount(), held);
    gameCursors.destroy();
    for (Cursor* c : gameCursors.all()) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(picture->refCount(), before);
}

TEST_F(GameCursorsTest, AWindowShowsAGameCursorThroughSetCursor) {
    gameCursors.create();
    WWindow* w = new WWindow(manager, Rect{10, 10, 110, 110});
    // The set is the sole owner at this point, so a count of two or more after setCursor must come
    // from the window.
    ASSERT_EQ(gameCursors.move->refCount(), 1);
    w->setCursor(gameCursors.move.get());
    EXPECT_EQ(w->cursor(), gameCursors.move.get());
    EXPECT_GE(gameCursors.move->refCount(), 2);
    // The window keeps its own reference past the set's end.
    gameCursors.destroy();
    // gameCursors.move is null after destroy(), so the cursor is reached through the window from
    // here on.
    ASSERT_NE(w->cursor(), nullptr);
    EXPECT_GE(w->cursor()->refCount(), 1);
    EXPECT_NE(w->cursor()->image(), nullptr);
}

TEST(FormatChecked, ConversionsTakeArgumentsOfTheirKindOrTheFormatStays) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* result;
        bool warns;
    };
    // Arguments left over are ignored without a warning, as the 7 in the third row from the top's
    // successor shows. One bad conversion keeps the whole format: "%s and %s" with one argument
    // does not become "one and %s". Width counts the sign, so -42 under "%05i" gives "-0042".
    const Case cases[] = {
        {"%s has %d", {String("Vera"), 12}, "Vera has 12", false},
        {"%3d%%", {7}, "  7%", false},
        {"%-4s|%.2s|%05i", {"ab", "xyz", -42}, "ab  |xy|-0042", false},
        {"%+d and %i", {5, 6, 7}, "+5 and 6", false},
        {"no conversions", {}, "no conversions", false},
        {"%s %s %n", {"a", "b", 3}, "%s %s %n", true},
        {"%d", {String("text")}, "%d", true},
        {"%s", {3}, "%s", true},
        {"%s and %s", {"one"}, "%s and %s", true},
        {"%ld", {3}, "%ld", true},
        {"%*d", {3, 4}, "%*d", true},
        {"%99999d", {3}, "%99999d", true},
        {"trailing %", {}, "trailing %", true},
        {"%5%", {}, "%5%", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WarningCapture warnings;
        // The first argument is the key of the text; it does not enter the result but is named in
        // the warning, which is checked below.
        EXPECT_EQ(gui_test::stdString(formatChecked(String("squadmember"), String(c.format), c.args)), c.result);
        EXPECT_EQ(warnings.count(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_TRUE(warnings.saw("squadmember"));
        }
    }
}

}  // namespace

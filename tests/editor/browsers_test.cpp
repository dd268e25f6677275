// The resource browsers: the five modes, the chooser's listing of one data
// folder (folders first, files of the extension in any case by base name,
// sorted without regard to case), "Up" within the root, "Dir" and the path handed back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/wtoolbar_browsers.h"
#include "model/world/world.h"
#include "tests/play/app/play_gui_kit.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"

namespace {

using namespace gui_test;

// Keeps a clone of every event it is handed, so a test can read the window and text after the
// event itself has been dispatched. The cast is unchecked: connect this handler only to callbacks
// that deliver a TextChangedEvent.
class BrowserLog : public EventHandler {
public:
    void onEvent(Event* event) { events.emplace_back(static_cast<TextChangedEvent*>(event->clone())); }
    // Owns the clones, in the order they arrived.
    std::vector<std::unique_ptr<TextChangedEvent>> events;
};

std::vector<std::string> browserTexts(const std::vector<String>& rows) {
    std::vector<std::string> out;
    for (const String& r : rows) out.push_back(stdString(r));
    return out;
}

// Puts a small tree of files behind the kit's data folder on the search path, so that the choosers
// have known names to list. Handlers are called directly with a null event, and posted events
// reach the log only once flushEvents has run.
class BrowserTest : public PlayKitTest {
protected:
    void SetUp() override {
        gui_test::PlayKitTest::SetUp();
        // Only the names matter, so each file holds just "x". They mix upper and lower case, a
        // foreign extension (note.txt) and the same base name at two levels (bob and Bob).
        for (const char* f : {"sprites/b.spr", "sprites/a/tree.spr", "sprites/a/rock.SPR", "sprites/a/note.txt",
                              "sprites/Zed.spr", "sprites/c/x.spr", "entities/sub/bob.ent", "entities/Bob.ENT",
                              "sound/amb/wind.wav"})
            files.write(f, "x");
        // The two folders are joined by ";", with the kit's data folder kept so its own files can
        // still be found.
        fileManager.setSearchPath(String((dataFolder().path() + ";" + files.path()).c_str()));
    }
    void TearDown() override {
        // The temporary folder leaves the search path while it still exists: the member holding it
        // is destroyed only after TearDown.
        fileManager.setSearchPath(String(dataFolder().path().c_str()));
        gui_test::PlayKitTest::TearDown();
    }
    // The mode is an index into browserModes, for example 1 for entities and 4 for sound.
    WBrowserWindow* browser(const char* path, int32_t mode) {
        return new WBrowserWindow(manager, Rect{0, 0, 200, 14}, makeCallback(&log, &BrowserLog::onEvent),
                                  String(path), mode);
    }
    TempFolder files{"zem-browsers"};
    BrowserLog log;
};

TEST_F(BrowserTest, TheModeTable) {
    struct Case {
        const char *folder, *extension, *root, *title;
    };
    // The order is part of the check, as a row's position is the mode number that the browsers are
    // opened with.
    const Case cases[] = {{"sprites", "spr", "sprites/", "choose sprite"},
                          {"entities", "ent", "entities/", "choose entity"},
                          {"gui", "zar", "gui/", "choose zar"},
                          {"campaigns/missions", "mis", "campaigns/missions/", "choose mission"},
                          {"sound", "wav", "sound/", "choose wav"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(browserModes[i].folder, cases[i].folder);
        EXPECT_STREQ(browserModes[i].extension, cases[i].extension);
        EXPECT_STREQ(browserModes[i].root, cases[i].root);
        EXPECT_STREQ(browserModes[i].title, cases[i].title);
    }
}

TEST_F(BrowserTest, AnEmptySpritePathListsTheSpritesFolderFoldersFirstSortedByBaseName) {
    WBrowserWindow* b = browser("", 0);
    WFolderBrowserDialog* d = b->makeDialog(manager);
    EXPECT_EQ(stdString(d->folder()), "sprites/");
    EXPECT_EQ(stdString(d->title()), "choose sprite");
    EXPECT_EQ(d->dirButton(), nullptr);
    // The folders a and c come before the files. Among the files b precedes Zed, which a plain
    // byte comparison would reverse.
    EXPECT_EQ(browserTexts(d->rowTexts()), (std::vector<std::string>{"a", "c", "b", "Zed"}));
    EXPECT_EQ(d->folderRows(), 2u);
    // Into "a": the other case's extension is listed, other files are not.
    d->listBox()->selectIndex(0, false);
    d->onActivate(nullptr);
    EXPECT_EQ(stdString(d->folder()), "sprites/a/");
    EXPECT_EQ(browserTexts(d->rowTexts()), (std::vector<std::string>{"rock", "tree"}));
    d->listBox()->selectIndex(1, false);
    // Row 0 is rock, so row 1 is tree; the chosen path is the current folder, that base name and
    // the mode's extension.
    d->onSelect(nullptr);
    EXPECT_EQ(stdString(d->chosenPath()), "sprites/a/tree.spr");
    // Closing code 0x4 makes the browser take over the dialog's chosen path and post one event
    // with the new text.
    b->finishDialog(d, 0x4);
    flushEvents();
    EXPECT_EQ(stdString(b->path()), "sprites/a/tree.spr");
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0]->window, b);
    EXPECT_EQ(stdString(log.events[0]->text), "sprites/a/tree.spr");
    // Any other close code changes nothing.
    b->finishDialog(d, closeCancel);
    // Without this flush an event posted by mistake would still be queued, and the count below
    // would pass regardless.
    flushEvents();
    EXPECT_EQ(log.events.size(), 1u);
    d->close(closeCancel);
}

TEST_F(BrowserTest, ASoundInASubfolderOpensThereAndUpStopsAtTheRoot) {
    WFolderBrowserDialog* sound = browser("sound/amb/wind.wav", 4)->makeDialog(manager);
    EXPECT_EQ(stdString(sound->folder()), "sound/amb/");
    EXPECT_EQ(browserTexts(sound->rowTexts()), (std::vector<std::string>{"wind"}));
    WFolderBrowserDialog* entities = browser("entities/sub/bob.ent", 1)->makeDialog(manager);
    EXPECT_EQ(stdString(entities->folder()), "entities/sub/");
    entities->onUp(nullptr);
    EXPECT_EQ(stdString(entities->folder()), "entities/");
    EXPECT_EQ(browserTexts(entities->rowTexts()), (std::vector<std::string>{"sub", "Bob"}));
    // A second Up at the mode's root leaves the folder as it is.
    entities->onUp(nullptr);
    EXPECT_EQ(stdString(entities->folder()), "entities/");
}

TEST_F(BrowserTest, DirClosesOnlyWithAChosenEntityFile) {
    // No x.ent exists among the files written: the folder part of the path is enough to open the
    // chooser at "entities/".
    WFolderBrowserDialog* d = browser("entities/x.ent", 1)->makeDialog(manager);
    ASSERT_NE(d->dirButton(), nullptr);
    d->onDir(nullptr);
    EXPECT_EQ(d->parent(), manager);  // still open
    // Row 0 is the folder "sub", so the first file, Bob, is row 1.
    d->listBox()->selectIndex(1, false);
    d->onSelect(nullptr);
    EXPECT_EQ(stdString(d->chosenPath()), "entities/Bob.ent");
    d->onDir(nullptr);
    // Closing detaches the dialog from its parent, which is how the test tells open from closed.
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_EQ(d->closeCode(), WFolderBrowserDialog::closeFolder);
}

TEST_F(BrowserTest, AFolderThatCannotBeListedWarnsAndKeepsTheRows) {
    WFolderBrowserDialog* d = browser("sound/amb/wind.wav", 4)->makeDialog(manager);
    d->listBox()->selectIndex(0, false);
    // Removed only after the dialog has listed "sound/amb/", so there are rows to keep when the
    // next listing fails.
    std::filesystem::remove_all(files / "sound");
    WarningCapture warnings;
    d->onUp(nullptr);  // "sound/" is gone
    EXPECT_TRUE(warnings.saw("could not get folder information"));
    EXPECT_EQ(browserTexts(d->rowTexts()), (std::vector<std::string>{"wind"}));
}

}  // namespace

namespace {

// Notes just the window each event came from, so no clone is needed; the order and number of
// entries show who posted and how often.
class InventoryLog : public EventHandler {
public:
    void onEvent(Event* event) { sources.push_back(static_cast<WindowEvent*>(event)->window); }
    std::vector<WWindow*> sources;
};

using InventoryTest = gui_test::PlayKitTest;

TEST_F(InventoryTest, DelAndTheCountBoxesEditTheSelectedEntryAndPost) {
    InventoryLog log;
    // Each entry is a name, its count and its non-lootable count.
    const std::vector<StreamChoice> items{{String("entities/a.ent"), 3, 1}, {String("entities/b.ent"), 5, 0}};
    auto* w = new WInventoryWindow(manager, Point{0, 0}, 220, items, makeCallback(&log, &InventoryLog::onEvent));
    EXPECT_EQ(w->rect(), (Rect{0, 0, 200, 400}));
    EXPECT_EQ(gui_test::stdString(w->nonLootableBox()->tooltip), WInventoryWindow::nonLootableTip);
    // Row 0 is selected and its numbers shown.
    EXPECT_EQ(w->listBox()->selectedIndex(), 0);
    EXPECT_EQ(w->countBox()->value(), 3);
    EXPECT_EQ(w->nonLootableBox()->value(), 1);
    // Made by hand in place of typing: the same value as text, integer and float.
    TextChangedEvent count(w->countBox(), String("7"), 7, 7.0f, 0);
    w->onCount(&count);
    TextChangedEvent nl(w->nonLootableBox(), String("2"), 2, 2.0f, 0);
    w->onNonLootable(&nl);
    EXPECT_EQ(w->items()[0], (StreamChoice{String("entities/a.ent"), 7, 2}));
    // Deletes row 0; b.ent moves up, becomes the selected entry, and its 5 appears in the count
    // box.
    w->onDelete(nullptr);
    ASSERT_EQ(w->items().size(), 1u);
    EXPECT_EQ(gui_test::stdString(w->items()[0].name), "entities/b.ent");
    EXPECT_EQ(w->countBox()->value(), 5);
    // Removing the last leaves an empty list; the boxes keep their values.
    w->onDelete(nullptr);
    EXPECT_TRUE(w->items().empty());
    EXPECT_TRUE(w->listBox()->items().empty());
    EXPECT_EQ(w->countBox()->value(), 5);
    // Without a row, del and the boxes do nothing.
    w->onDelete(nullptr);
    w->onCount(&count);
    gui_test::flushEvents();
    // Four posts: the count edit, the non-lootable edit and two deletions. The last two calls
    // found no row and added none.
    EXPECT_EQ(log.sources, (std::vector<WWindow*>{w, w, w, w}));
}

TEST_F(InventoryTest, WithoutAWorldAddingDoesNothing) {
    ASSERT_EQ(theWorld, nullptr);
    InventoryLog log;
    auto* w = new WInventoryWindow(manager, Point{0, 0}, 220, {}, makeCallback(&log, &InventoryLog::onEvent));
    // True does not mean that an entry was added: without a world the list stays empty and nothing
    // is posted.
    EXPECT_TRUE(w->addEntityFile(String("entities/a.ent")));
    EXPECT_TRUE(w->items().empty());
    gui_test::flushEvents();
    EXPECT_TRUE(log.sources.empty());
}

}  // namespace

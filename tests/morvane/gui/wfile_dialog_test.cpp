// The file dialog over a temporary search path of generated folders and
// files beside the generated GUI data, with a user folder of its own as
// drive C:. Message and error boxes it opens are answered by scripted
// input in their modal loops; fileOpenDialog and fileSaveDialog are driven
// by typed keys and clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/core/log.h"
#include "morvane/event/key_codes.h"
#include "morvane/file/file.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "support/temp_folder.h"

namespace file_dialog_test {

using gui_test::stdString;

// Log output goes through a plain function that cannot capture a fixture, so the lines it collects
// live in one static list shared by all tests. SetUp empties it, and loops over several cases
// clear it again before each case they check.
std::vector<std::string>& warnings() {
    static std::vector<std::string> lines;
    return lines;
}
int recordWarning(const char* text) {
    warnings().push_back(text);
    return 0;
}

// Holds everything a dialog test changes outside itself: the user folder variable, the search path
// and the warning output. The variable and the output are saved in SetUp and put back in TearDown,
// so a new global change belongs in both.
class FileDialogTest : public gui_test::WidgetTest {
protected:
    // Set in the constructor, which runs before SetUp. The centred rectangle depends on it: a 400
    // by 500 dialog leaves (800 - 400) / 2 = 200 at the left and (600 - 500) / 2 = 50 at the top.
    FileDialogTest() { displaySize = Size{800, 600}; }

    // The order matters at both ends: the user folder variable is in place before the base SetUp
    // runs, and the warning list is cleared last, so each test starts from an empty one.
    void SetUp() override {
        const char* user = std::getenv("ZEM_USER_DIR");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. A
        // std::string cannot be built from null, hence the empty fallback, and hadUser_ keeps
        // "unset" apart from "set but empty".
        savedUser_ = user ? user : "";
        hadUser_ = user != nullptr;
        setenv("ZEM_USER_DIR", (userDir / "").c_str(), 1);
        // The names mix capitals on purpose: by character code "Abc" sorts before "ab" and
        // "Zed.mis" before "alpha.mis", so a sort that minds case gives different rows from the
        // ones expected. The "keep" files are there only to give their folders something to hold.
        data.write("missions/alpha.mis", "mission");
        data.write("missions/Zed.mis", "z");
        data.write("missions/Beta.txt", "b");
        data.write("missions/b/keep", "");
        data.write("missions/Abc/keep", "");
        data.write("missions/ab/keep", "");
        data.write("missions/sub/deep.mis", "d");
        data.write("tiles/a.til", "");
        data.write("tiles/B.TIL", "");
        data.write("tiles/c.png", "");
        data.write("tiles/Til/keep", "");
        data.write("maps/y.mis", "old");
        userDir.write("saved.sav", "s");
        gui_test::WidgetTest::SetUp();
        // The generated GUI data comes first and the test's own files second. The order is visible
        // in the tests: a folder asked for without an existing file is named under the first
        // entry.
        fileManager.setSearchPath(String((gui_test::dataFolder().path() + ";" + data.path()).c_str()));
        savedOutput_ = warningLog.output();
        warningLog.setOutput(&recordWarning);
        warnings().clear();
    }
    // The old output returns before the base tears down, so messages from that teardown do not
    // land in the list. The user folder variable is restored last.
    void TearDown() override {
        warningLog.setOutput(savedOutput_);
        gui_test::WidgetTest::TearDown();
        if (hadUser_)
            setenv("ZEM_USER_DIR", savedUser_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }

    // The rows' texts, and whether each shows the folder icon.
    static std::vector<std::string> rows(const WFileDialog* d) {
        // A "[" is put before the text of a row showing the folder icon, so one string carries
        // both facts: "[sub" is a folder row, "alpha.mis" a file row.
        std::vector<std::string> out;
        for (const WListItem* item : d->listBox()->items()) {
            // The cast is unchecked and holds only as long as the dialog fills its list with
            // WStdItem rows.
            const auto* row = static_cast<const WStdItem*>(item);
            out.push_back((row->image() == d->folderIcon() ? "[" : "") + stdString(row->text()));
        }
        return out;
    }
    // Takes off the search path entry, so a folder can be checked without saying which entry it
    // was found under.
    static std::string relative(const String& folder) { return stdString(fileManager.makeRelative(folder)); }
    // The absolute form of a data folder, as the dialog names it.
    std::string absolute(const std::string& rel) const { return "/" + data.path() + (rel.empty() ? "" : "/" + rel); }

    // Steps of the next modal loop.
    void inModal(std::function<void()> step) { app->then(std::move(step)); }
    // Answers the next message box with a hot key, noting its title.
    void answer(char hotKey, std::string* title = nullptr) {
        // The box does not exist yet when the step is queued, so it is looked up when the step
        // runs. The title pointer is kept until then and must outlive the modal loop.
        inModal([this, hotKey, title] {
            auto* box = dynamic_cast<WMessageBox*>(manager->currentModal());
            ASSERT_NE(box, nullptr);
            if (title) *title = stdString(box->title());
            // The key code is the capital and the character its small letter, 32 higher: 'O' is 79
            // and 'o' is 111.
            gui_test::postKeyPress(uint8_t(hotKey), uint8_t(hotKey + 32));
        });
    }
    // The marked-up text a message box was given, from its laid-out lines.
    static std::string messageOf(WMessageBox* box) {
        // The lines are joined with nothing between them, so a line break in the result comes from
        // the text of the lines themselves.
        std::string out;
        for (const TextLine& line : box->textList()->format()->lines) out += stdString(line.text);
        return out;
    }

    // Small letters are sent with the key code of their capital, so 'z' goes out as code 90 with
    // character 122. Other characters use their own value for both.
    static void typeText(const std::string& s) {
        for (char c : s) {
            uint8_t code = uint8_t(c);
            if (c >= 'a' && c <= 'z') code = uint8_t(c - 32);
            gui_test::postKeyPress(code, uint8_t(c));
        }
    }
    // Only posts the two events. It is meant for steps inside a modal loop, which goes on to
    // handle them; outside one, the tests use click, or flush after posting.
    static void clickScreen(const Point& p) {
        gui_test::postMousePress(p.x, p.y);
        gui_test::postMouseRelease(p.x, p.y);
    }

    // As members, both folders outlast TearDown, so the files are still there while the widgets
    // are being taken down.
    TempFolder data;
    TempFolder userDir;

private:
    std::string savedUser_;
    bool hadUser_ = false;
    Log::Output savedOutput_ = nullptr;
};

// The starting path is split in three: "tiles/.til" gives the folder tiles, an empty name and the
// filter til, while "missions/alpha.mis" gives missions, alpha and mis.
TEST_F(FileDialogTest, StartsInTheFolderWithTheFilter) {
    auto* d = new WFileDialog(manager, String("Open"), String("tiles/.til"), false);
    EXPECT_EQ(d->rect(), (Rect{200, 50, 600, 550})) << "centred";
    // No ".til" file exists, so the first folder of the search path names it.
    EXPECT_EQ(stdString(d->currentFolder()), "/" + gui_test::dataFolder().path() + "/tiles");
    EXPECT_EQ(relative(d->currentFolder()), "tiles");
    // These files were written under the second search path entry although the current folder is
    // named under the first, so the listing covers the search path and not one folder on disk.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"[Til", "a.til", "B.TIL"})) << "only til files, any case";
    EXPECT_EQ(stdString(d->filter()), "til");
    EXPECT_EQ(stdString(d->typeText()->text()), "til");
    EXPECT_EQ(stdString(d->nameBox()->getText()), "");
    EXPECT_EQ(stdString(d->folderText()->text()), "tiles");
    EXPECT_FALSE(d->isTouched());
    EXPECT_NE(d->fileIcon(), nullptr);
    EXPECT_NE(d->folderIcon(), nullptr);
    EXPECT_NE(d->deviceIcon(), nullptr);
    delete d;

    d = new WFileDialog(manager, String("Open"), String("missions/alpha.mis"), false);
    EXPECT_EQ(stdString(d->nameBox()->getText()), "alpha") << "the base name fills the box";
    // The extension of the starting file acts as the filter, which is why Beta.txt is absent.
    // Folders are listed whatever the filter.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"[ab", "[Abc", "[b", "[sub", "alpha.mis", "Zed.mis"}));
    delete d;
    EXPECT_TRUE(warnings().empty());
}

TEST_F(FileDialogTest, AllFilesFoldersFirstSortedWithoutCase) {
    auto* d = new WFileDialog(manager, String("Open"), String("missions/"), false);
    EXPECT_EQ(stdString(d->typeText()->text()), "All files");
    // Ignoring case, "ab" precedes "Abc" because it is the shorter of two names that begin alike.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"[ab", "[Abc", "[b", "[sub", "alpha.mis", "Beta.txt", "Zed.mis"}));
    delete d;
}

TEST_F(FileDialogTest, GoingUpAndLabels) {
    struct Case {
        const char* folder;
        const char* up;
        const char* label;
    };
    // A trailing slash does not count as a level of its own, so "/a/b/" goes up to "/a", but the
    // label keeps it. The top is its own parent, and a path without a leading slash has nowhere to
    // go: it comes back unchanged with an empty label.
    const Case cases[] = {
        {"/a/b/", "/a", "b/"}, {"/a/b", "/a", "b"},    {"/C:", "/", "C:"}, {"/C:/", "/", "C:/"},
        {"/", "/", "root"},    {"abc", "abc", ""},     {"a/", "a/", ""},   {"//home/x", "//home", "x"},
        {"//home", "/", "home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(stdString(WFileDialog::parentFolder(String(c.folder))), c.up);
        EXPECT_EQ(stdString(WFileDialog::folderLabel(String(c.folder))), c.label);
    }
    struct Split {
        const char* text;
        const char* component;
        const char* rest;
    };
    // At most one leading separator is dropped, and either slash will do. "//x" therefore yields
    // an empty component and leaves "x", while "\a\b" yields "a" and leaves "b".
    const Split splits[] = {{"../maps/x", "..", "maps/x"}, {"/", "", ""},      {"\\a\\b", "a", "b"},
                            {"x", "x", ""},                {"//x", "", "x"},   {"a/", "a", ""}};
    for (const Split& s : splits) {
        SCOPED_TRACE(s.text);
        // A fresh String for each case, since nextComponent cuts the component off its argument
        // and leaves the remainder there.
        String rest(s.text);
        EXPECT_EQ(stdString(WFileDialog::nextComponent(rest)), s.component);
        EXPECT_EQ(stdString(rest), s.rest);
    }
}

TEST_F(FileDialogTest, NavigatesByClicksButtonsAndTypedPaths) {
    auto* d = new WFileDialog(manager, String("Open"), String("missions/"), false);
    // A double-click on the "sub" row enters it.
    const WListItem* sub = d->listBox()->itemAt(3);
    // Row 3 follows from the sort order: ab, Abc, b, sub. Adding a folder to missions in SetUp can
    // shift it, here and in the save test that double-clicks the same row.
    ASSERT_NE(sub, nullptr);
    // The point is copied before the click, because the list holds other rows once the folder is
    // entered.
    const Point at = sub->getScreenPosition();
    gui_test::postMouseDouble(at.x + 30, at.y + 5);
    flush();
    EXPECT_EQ(stdString(d->currentFolder()), absolute("missions/sub"));
    EXPECT_EQ(rows(d), (std::vector<std::string>{"deep.mis"}));
    EXPECT_TRUE(d->isTouched());

    // "up" twice, by its button, reaches the data folder, which lists the
    // generated GUI data's folders too.
    const Point up = d->getScreenPosition();
    // Buttons are found by their offset from the dialog's corner: 330, 30 is "up" and 370, 30 is
    // "root". A change of the dialog's layout has to be followed here.
    click(up.x + 330, up.y + 30);
    EXPECT_EQ(stdString(d->currentFolder()), absolute("missions"));
    click(up.x + 330, up.y + 30);
    EXPECT_EQ(stdString(d->currentFolder()), absolute(""));
    const std::vector<std::string> top = rows(d);
    // Only the presence of these two is checked, as the GUI data adds folders of its own to this
    // listing.
    EXPECT_NE(std::find(top.begin(), top.end(), "[gui"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "[missions"), top.end());

    // "root" lists drive C: once, as a folder.
    click(up.x + 370, up.y + 30);
    EXPECT_EQ(stdString(d->currentFolder()), "/");
    EXPECT_EQ(stdString(d->folderText()->text()), "root");
    EXPECT_EQ(rows(d), (std::vector<std::string>{"[C:"}));
    const Point drive = d->listBox()->itemAt(0)->getScreenPosition();
    gui_test::postMouseDouble(drive.x + 30, drive.y + 5);
    flush();
    EXPECT_EQ(stdString(d->currentFolder()), "/C:");
    // The one file of userDir, reached through the variable set in SetUp.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"saved.sav"}));
    d->goUp();
    EXPECT_EQ(stdString(d->currentFolder()), "/");

    // Typed: the drive at the top gets a trailing slash; "/" alone is the top.
    d->enterPath(String("c:"));
    EXPECT_EQ(stdString(d->currentFolder()), "/c:/");
    EXPECT_EQ(rows(d), (std::vector<std::string>{"saved.sav"}));
    d->enterPath(String("/"));
    EXPECT_EQ(stdString(d->currentFolder()), "/");
    EXPECT_EQ(stdString(d->folderText()->text()), "root");
    delete d;
    // The streamed part is evaluated only when the expectation fails, and then the list has a
    // first element.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(FileDialogTest, OpenModeMatchesOtherCapitals) {
    auto* d = new WFileDialog(manager, String("Open"), String("missions/"), false);
    d->enterPath(String("SUB"));
    EXPECT_EQ(stdString(d->currentFolder()), absolute("missions") + "/SUB/") << "the typed spelling";
    // The folder is listed although its name on disk is "sub"; the typed capitals survive only in
    // the folder's name.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"deep.mis"}));
    // The ".." leaves SUB for missions, and the last component is then matched against the files
    // there without regard to case.
    d->enterPath(String("../ALPHA.MIS"));
    EXPECT_EQ(stdString(d->result()), "missions/alpha.mis") << "the listed spelling";
    EXPECT_EQ(d->closeCode(), closeOpen);
    // A closed dialog is detached from its parent, which the tests use to tell closed from still
    // open. Its result is read before frame runs, and the pointer is not used afterwards.
    EXPECT_EQ(d->parent(), nullptr);
    frame();
}

TEST_F(FileDialogTest, SaveModeAddsTheFilterAndAsksBeforeOverwriting) {
    auto* d = new WFileDialog(manager, String("Save"), String("missions/.mis"), true);
    // From missions this goes up to the data folder, down into maps, and completes "x" with the
    // filter to x.mis. No such file exists, so no question is asked.
    d->enterPath(String("../maps/x"));
    EXPECT_EQ(stdString(d->result()), "maps/x.mis");
    EXPECT_EQ(d->closeCode(), closeSave);
    frame();

    d = new WFileDialog(manager, String("Save"), String("maps/.mis"), true);
    d->enterPath(String("x.txt"));
    EXPECT_EQ(stdString(d->result()), "maps/x.txt") << "a name's own extension stays";
    frame();

    // An existing target: "Caution!", and only Yes closes.
    d = new WFileDialog(manager, String("Save"), String("maps/.mis"), true);
    std::string title, text;
    // Queued before enterPath, which does not return until the box it opens has been answered. The
    // captured locals are therefore still alive when the step runs.
    inModal([&] {
        auto* box = dynamic_cast<WMessageBox*>(manager->currentModal());
        ASSERT_NE(box, nullptr);
        title = stdString(box->title());
        EXPECT_EQ(box->buttons().size(), 2u);
        gui_test::postKeyPress('N', 'n');
    });
    // The capital still meets the existing y.mis, so a different spelling does not get round the
    // question.
    d->enterPath(String("Y"));
    EXPECT_EQ(title, "Caution!");
    EXPECT_NE(d->parent(), nullptr) << "No keeps the dialog open";
    EXPECT_EQ(d->closeCode(), 0);
    answer('Y');
    d->enterPath(String("y"));
    EXPECT_EQ(stdString(d->result()), "maps/y.mis");
    EXPECT_EQ(d->closeCode(), closeSave);
    frame();

    // Untouched, the starting name saves without a question.
    d = new WFileDialog(manager, String("Save"), String("maps/y.mis"), true);
    // The box holds "y", which the filter completes to the existing y.mis. No answer is scripted,
    // since no box is expected.
    d->acceptFile(d->nameBox()->getText());
    EXPECT_EQ(d->closeCode(), closeSave);
    EXPECT_EQ(manager->currentModal(), nullptr);
    frame();
}

TEST_F(FileDialogTest, OverwriteQuestionText) {
    auto* d = new WFileDialog(manager, String("Save"), String("maps/.mis"), true);
    std::string text;
    inModal([&] {
        auto* box = dynamic_cast<WMessageBox*>(manager->currentModal());
        ASSERT_NE(box, nullptr);
        text = messageOf(box);
        gui_test::postKeyPress('Y', 'y');
    });
    d->enterPath(String("y"));
    // The file is named relative to the search path, and "<Jc>" is the markup that centres the
    // text.
    EXPECT_EQ(text, "<Jc>Are you sure you wish to overwrite\nmaps/y.mis?");
    frame();
}

TEST_F(FileDialogTest, RefusedNamesShowErrorsAndKeepTheFolderReached) {
    struct Case {
        bool save;
        const char* typed;
        const char* error;
        const char* folder;
    };
    // Components are entered one at a time, so "sub/nothere" fails only after sub was reached and
    // the dialog stays there, with the typed slash. "Beta" finds nothing because there is no
    // filter to complete it and Beta.txt needs its extension. The messages are compared letter for
    // letter.
    const Case cases[] = {
        {true, "nowhere/x", "invalid filname", "missions"},
        {false, "alpha.mis/x", "invalid filename", "missions"},
        {false, "sub/nothere", "Could not locate file!", "missions/sub/"},
        {false, "Beta", "Could not locate file!", "missions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        warnings().clear();
        auto* d = new WFileDialog(manager, String("T"), String("missions/"), c.save);
        std::string title;
        answer('O', &title);
        d->enterPath(String(c.typed));
        EXPECT_EQ(title, "Error");
        // Comparing the whole list also proves that the error was logged exactly once.
        EXPECT_EQ(warnings(), (std::vector<std::string>{"morvane/gui/wstd_dialogs(194): warning: " +
                                                        std::string(c.error) + "\n"}));
        EXPECT_EQ(stdString(d->currentFolder()), absolute(c.folder));
        EXPECT_NE(d->parent(), nullptr) << "still open";
        EXPECT_EQ(d->closeCode(), 0);
        delete d;
    }
}

// Each box of the dialog comes once however the typed name is entered:
// Return, or a click on Open or Save while the name is still being typed
// (the click commits the name box first); a click on Cancel then enters
// nothing. A blank name is said in a box too. Each error box leaves one
// warning.
TEST_F(FileDialogTest, EachBoxComesOnceWhateverEntersTheName) {
    enum How { byReturn, byButton, byCancel };
    struct Case {
        bool save;
        const char* start;
        const char* typed;
        How how;
        const char* title;    // of the one box, or none
        const char* message;  // its text
    };
    const char* overwrite = "Are you sure you wish to overwrite\nmissions/alpha.mis?";
    const Case cases[] = {
        {false, "missions/", "nothere", byReturn, "Error", "Could not locate file!"},
        {false, "missions/", "nothere", byButton, "Error", "Could not locate file!"},
        {false, "missions/", "nothere", byCancel, nullptr, nullptr},
        {true, "missions/", "nowhere/x", byReturn, "Error", "invalid filname"},
        {true, "missions/", "nowhere/x", byButton, "Error", "invalid filname"},
        {true, "missions/.mis", "alpha", byReturn, "Caution!", overwrite},
        {true, "missions/.mis", "alpha", byButton, "Caution!", overwrite},
        {false, "missions/", "", byButton, "Error", "Type or choose a file name first."},
        {true, "missions/.mis", " ", byReturn, "Error", "Type or choose a file name first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save \"" : "open \"") + c.typed + "\" by " +
                     (c.how == byReturn ? "Return" : c.how == byButton ? "the button" : "Cancel"));
        std::vector<std::pair<std::string, std::string>> boxes;
        // fileOpenDialog and fileSaveDialog create the dialog themselves, so the step gets hold of
        // it as the current modal window. All input is posted in one go, which means the name has
        // not been committed when the button is clicked.
        inModal([&] {
            auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
            ASSERT_NE(d, nullptr);
            const Point box = d->nameBox()->getScreenPosition();
            clickScreen(Point{box.x + 5, box.y + 5});
            // Everything selected: the typed name replaces the start's.
            gui_test::postKeyPress(key::back, 8);
            typeText(c.typed);
            const Point at = d->getScreenPosition();
            if (c.how == byReturn)
                gui_test::postKeyPress(key::ret, 13);
            else
                clickScreen(Point{at.x + 340, at.y + (c.how == byButton ? 460 : 485)});
        });
        // Every box that comes is answered: Ok, or No to the question.
        for (int i = 0; i < 6; ++i)
            inModal([&] {
                // Does nothing while the dialog itself is on top. More steps are queued than boxes
                // expected, so a second box would be answered too and show up in the comparison
                // instead of stopping the test.
                if (auto* b = dynamic_cast<WMessageBox*>(manager->currentModal())) {
                    boxes.emplace_back(stdString(b->title()), messageOf(b));
                    const char hot = boxes.back().first == "Caution!" ? 'N' : 'O';
                    gui_test::postKeyPress(uint8_t(hot), uint8_t(hot + 32));
                }
            });
        inModal([&] {
            // The answers leave the dialog open, so it is cancelled here to let the function
            // return. In the Cancel case it has already gone.
            if (auto* d = dynamic_cast<WFileDialog*>(manager->currentModal())) {
                const Point at = d->getScreenPosition();
                clickScreen(Point{at.x + 340, at.y + 485});
            }
        });
        warnings().clear();
        String path(c.start);
        EXPECT_FALSE(c.save ? fileSaveDialog(manager, path, String("T")) : fileOpenDialog(manager, path, String("T")));
        const std::vector<std::pair<std::string, std::string>> expected =
            // The box centres its text (the markup's "<Jc>").
            c.title ? std::vector<std::pair<std::string, std::string>>{{c.title, std::string("<Jc>") + c.message}}
                    : std::vector<std::pair<std::string, std::string>>{};
        EXPECT_EQ(boxes, expected);
        // Only error boxes write a warning; the overwrite question does not.
        const size_t logged = c.title && std::string(c.title) == "Error" ? 1 : 0;
        EXPECT_EQ(warnings().size(), logged);
        // Steps that never ran hold references to locals of this case, so they must be dropped
        // before the next one begins.
        app->script.clear();
    }
}

TEST_F(FileDialogTest, UnusableFoldersWarn) {
    auto* d = new WFileDialog(manager, String("T"), String("nowhere/x.mis"), false);
    // A starting folder that cannot be found puts the dialog at the top, with a single warning.
    EXPECT_EQ(stdString(d->currentFolder()), "/");
    EXPECT_EQ(warnings(), (std::vector<std::string>{"morvane/gui/wfile_dialog(67): warning: Invalid path\n"}));
    delete d;

    // Above the data folder lies a folder outside the search path: an empty
    // list, and the dialog stays usable.
    d = new WFileDialog(manager, String("T"), String("missions/"), false);
    warnings().clear();
    // The first step up reaches the data folder, which still lists; the second leaves the search
    // path and gives the one warning expected below.
    d->goUp();
    d->goUp();
    EXPECT_EQ(stdString(d->currentFolder()), stdString(WFileDialog::parentFolder(String(absolute("").c_str()))));
    EXPECT_TRUE(d->listBox()->items().empty());
    EXPECT_EQ(warnings(), (std::vector<std::string>{"morvane/gui/wfile_dialog(294): warning: getFolder failed\n"}));
    warnings().clear();
    answer('O');
    d->enterPath(String("zzz"));
    // The folder still cannot be listed, so that warning comes before the one of the error box.
    // The third is only counted.
    ASSERT_EQ(warnings().size(), 3u);
    EXPECT_EQ(warnings()[0], "morvane/gui/wfile_dialog(159): warning: getFolder failed\n");
    EXPECT_EQ(warnings()[1], "morvane/gui/wstd_dialogs(194): warning: Could not locate file!\n");
    d->goRoot();
    EXPECT_EQ(rows(d), (std::vector<std::string>{"[C:"}));
    delete d;
}

TEST_F(FileDialogTest, AnEmptyFolderListsNothingAndWarnsNothing) {
    // Made directly, because a folder created by writing a file into it would not be empty.
    std::filesystem::create_directories(data.path() + "/missions/empty");
    auto* d = new WFileDialog(manager, String("T"), String("missions/empty/"), false);
    EXPECT_EQ(stdString(d->currentFolder()), absolute("missions/empty"));
    EXPECT_TRUE(d->listBox()->items().empty());
    // The same folder again by typing its name, which differs from starting in it only by the
    // trailing slash.
    d->goUp();
    d->enterPath(String("empty"));
    EXPECT_EQ(stdString(d->currentFolder()), absolute("missions/empty") + "/");
    EXPECT_TRUE(d->listBox()->items().empty());
    EXPECT_TRUE(warnings().empty()) << warnings()[0];
    delete d;
}

// A player's dialog: its folder's files by title, no folder rows, no way up
// or to the drives, the kind in place of the extension; a row's title, a
// typed title or a file name opens the file, anything else is not found
// and the folder stays.
TEST_F(FileDialogTest, AConfinedDialogShowsTitlesAndStaysInItsFolder) {
    // Maps a file's relative name to the title shown for it, and gives an empty title for the
    // rest.
    const auto title = [](const String& file) {
        const std::string f = stdString(file);
        return f == "missions/alpha.mis" ? String("The First") : f == "missions/Zed.mis" ? String("Last Stand") : String();
    };
    auto* d = new WFileDialog(manager, String("Choose"), String("missions/Zed.mis"), false);
    d->confine(String("Missions"), String("Mission"), title);
    EXPECT_TRUE(d->isConfined());
    // The rows keep the order of the file names, alpha.mis before Zed.mis; sorted by title, "Last
    // Stand" would come first.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"The First", "Last Stand"}));
    EXPECT_EQ(stdString(d->folderText()->text()), "Missions");
    EXPECT_EQ(stdString(d->typeText()->text()), "Mission");
    EXPECT_EQ(stdString(d->nameBox()->getText()), "Last Stand") << "the starting file by its title";
    const std::string folder = stdString(d->currentFolder());
    // Neither the two calls nor the typed ".." may move the dialog. The full path after them names
    // a file that does exist on drive C:, yet it is refused with an error box.
    d->goUp();
    d->goRoot();
    d->enterPath(String(".."));
    answer('O');
    d->enterPath(String("/C:/saved.sav"));
    EXPECT_EQ(stdString(d->currentFolder()), folder);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"The First", "Last Stand"}));
    EXPECT_EQ(d->closeCode(), 0);

    // Selecting a row puts its title in the box; Open takes it.
    const Point first = d->listBox()->itemAt(0)->getScreenPosition();
    click(first.x + 30, first.y + 5);
    EXPECT_EQ(stdString(d->nameBox()->getText()), "The First");
    d->onEnterButton(nullptr);
    EXPECT_EQ(d->closeCode(), closeOpen);
    // The title in the name box is turned back into the file it stands for.
    EXPECT_EQ(stdString(d->result()), "missions/alpha.mis");
    delete d;

    // One is a title and the other a file name, both in the wrong case; either way the result has
    // the listed spelling.
    for (const char* typed : {"last stand", "zed.mis"}) {
        SCOPED_TRACE(typed);
        d = new WFileDialog(manager, String("Choose"), String("missions/.mis"), false);
        d->confine(String("Missions"), String("Mission"), title);
        d->enterPath(String(typed));
        EXPECT_EQ(stdString(d->result()), "missions/Zed.mis");
        delete d;
    }

    // Open with nothing chosen asks for a choice, and the dialog stays.
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        d = new WFileDialog(manager, String("Choose"), String("missions/.mis"), false);
        d->confine(String("Missions"), String("Mission"), title);
        warnings().clear();
        answer('O');
        d->enterPath(String(typed));
        ASSERT_EQ(warnings().size(), 1u);
        // Spaces alone count as nothing chosen. Only the message is looked for, so the prefix of
        // the warning does not matter.
        EXPECT_NE(warnings()[0].find("Choose one from the list first."), std::string::npos) << warnings()[0];
        EXPECT_EQ(d->closeCode(), 0);
        delete d;
    }
}

// The keys without the name box: Escape is Cancel; Return is Open, with
// the row chosen (a click on it fills the name box, and no commit of the
// box accepts anything on the way).
TEST_F(FileDialogTest, EscapeCancelsAndReturnOpensTheChosenRow) {
    String kept("missions/");
    inModal([&] { gui_test::postKeyPress(key::escape); });
    EXPECT_FALSE(fileOpenDialog(manager, kept, String("Open")));
    EXPECT_EQ(stdString(kept), "missions/");
    EXPECT_EQ(manager->currentModal(), nullptr);

    String path("missions/");
    std::string named;
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        // Nothing is being typed: the first click is the row's.
        EXPECT_FALSE(d->nameBox()->stateFlags() & WWindow::onFocusPath);
        WListItem* zed = nullptr;
        for (WListItem* item : d->listBox()->items())
            if (stdString(static_cast<WStdItem*>(item)->text()) == "Zed.mis") zed = item;
        ASSERT_NE(zed, nullptr);
        clickScreen(gui_test::centreOf(zed));
    });
    // A step of its own, so that the loop has handled the click on the row before the name box is
    // read and Return is posted.
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        named = stdString(d->nameBox()->getText());
        gui_test::postKeyPress(key::ret, 13);
    });
    ASSERT_TRUE(fileOpenDialog(manager, path, String("Open")));
    EXPECT_EQ(named, "Zed.mis");
    EXPECT_EQ(stdString(path), "missions/Zed.mis");
}

TEST_F(FileDialogTest, OpenAndSaveFunctions) {
    // Typed into the name box, committed with Return.
    String path("missions/");
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->title(), String("Open mission"));
        const Point box = d->nameBox()->getScreenPosition();
        clickScreen(Point{box.x + 5, box.y + 5});
        typeText("zed.mis");
        gui_test::postKeyPress(key::ret, 13);
    });
    ASSERT_TRUE(fileOpenDialog(manager, path, String("Open mission")));
    EXPECT_EQ(stdString(path), "missions/Zed.mis");
    // The returned path is relative and opens through the search path as it stands. The byte 'z'
    // was written only to missions/Zed.mis, so it shows that the right file was chosen.
    File* f = fileManager.open(path, FILE_READ);
    ASSERT_NE(f, nullptr);
    char byte = 0;
    EXPECT_EQ(f->read(&byte, 1), 1);
    EXPECT_EQ(byte, 'z');
    f->release();

    // Cancel: false, the path unchanged.
    String kept("missions/");
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        const Point at = d->getScreenPosition();
        clickScreen(Point{at.x + 340, at.y + 485});
    });
    EXPECT_FALSE(fileOpenDialog(manager, kept, String("Open")));
    EXPECT_EQ(stdString(kept), "missions/");

    // Save: a double-click on a folder row, then a typed name.
    String target("missions/.mis");
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        const Point row = d->listBox()->itemAt(3)->getScreenPosition();
        gui_test::postMouseDouble(row.x + 30, row.y + 5);
    });
    // The double-click leaves the dialog open in the new folder, and the next step carries on in
    // that same dialog.
    inModal([&] {
        auto* d = dynamic_cast<WFileDialog*>(manager->currentModal());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(relative(d->currentFolder()), "missions/sub");
        const Point box = d->nameBox()->getScreenPosition();
        clickScreen(Point{box.x + 5, box.y + 5});
        // Completed by the filter to new.mis. Nothing of that name exists in sub, so the save
        // closes without a question.
        typeText("new");
        gui_test::postKeyPress(key::ret, 13);
    });
    ASSERT_TRUE(fileSaveDialog(manager, target, String("Save")));
    EXPECT_EQ(stdString(target), "missions/sub/new.mis");
    File* w = fileManager.open(target, FILE_WRITE);
    ASSERT_NE(w, nullptr);
    w->release();
    EXPECT_EQ(data.read("missions/sub/new.mis"), "");

    // Without a manager there is nothing to show the dialog in, and the call returns false at
    // once.
    EXPECT_FALSE(fileOpenDialog(nullptr, target, String("Open")));
    frame();
    EXPECT_EQ(manager->queuedCount(), 0u);
}

}  // namespace file_dialog_test

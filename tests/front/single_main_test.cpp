// The single-player road's screens: the single-player menu's buttons and
// campaign loads, the title's way onto it and back, and the character
// selection: its start characters in name order with their stories and
// portraits, stepping with wrap-around, New and Modify on the character
// screen, and Select starting the campaign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/front/single_kit.h"
#include "model/net/client.h"
#include "model/entity/entity_registry.h"
#include "morvane/file/binary_stream.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/sound/sound_manager.h"
#include "play/gui/wcharacter.h"
#include "front/wsingle_main.h"

namespace {

using namespace single_test;

// Tells the screen by its dynamic type and gives a word, so a failed comparison prints "title" or
// "selection" instead of a pointer. A screen of a type not tested here reads as "other", and no
// screen at all as "none".
std::string screenKind(WMenuManager* menus) {
    WWindow* s = menus->screen();
    if (dynamic_cast<WSingleMain*>(s)) return "single";
    if (dynamic_cast<WCharacterSelection*>(s)) return "selection";
    if (dynamic_cast<WDemoMain*>(s)) return "title";
    return s ? "other" : "none";
}

class SingleMainTest : public SingleTest {};

TEST_F(SingleMainTest, TheMenuStacksSixButtonsWithOneEmptyPlace) {
    WMenuManager* menus = makeMenus();
    auto* title = dynamic_cast<WDemoMain*>(menus->screen());
    ASSERT_NE(title, nullptr);
    WZEMButton* single = buttonOf(title, "mainMenu_singlePlayer");
    ASSERT_NE(single, nullptr);
    click(single);
    app->idle(2);
    app->runScript();
    // The screen is looked up only after the queued frames have run, since the click changes it in
    // the course of them.
    auto* menu = dynamic_cast<WSingleMain*>(menus->screen());
    ASSERT_NE(menu, nullptr);
    // Each next button one face and 6 pixels below, twice before the
    // fourth: with the 40-pixel faces of the data set 200, 246, 292, 384,
    // 430 and 476.
    const auto stacked = [](int32_t face) {
        // The loop's ++i runs before y is stepped, so the test i == 3 looks at the button about to
        // be placed. With a face of 40 the step is 46: 200, 246, 292, then 2 * 46 = 92 on to 384,
        // then 430 and 476.
        std::vector<int32_t> ys;
        for (int32_t i = 0, y = 200; i < 6; ++i, y += (i == 3 ? 2 : 1) * (face + 6)) ys.push_back(y);
        return ys;
    };
    // Checks the helper itself against written-out numbers before it serves as the expectation for
    // the measured buttons below.
    EXPECT_EQ(stacked(40), (std::vector<int32_t>{200, 246, 292, 384, 430, 476}));
    std::vector<int32_t> ys;
    int32_t face = 0;
    for (const char* key : {"singleMenu_newCampaign", "singleMenu_customCampaign", "singleMenu_loadCampaign",
                            "singleMenu_customMission", "singleMenu_loadMission", "singleMenu_back"}) {
        SCOPED_TRACE(key);
        WZEMButton* b = buttonOf(menu, key);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->topLeft().x, 550);
        ys.push_back(b->topLeft().y);
        // Keeps the height of the last button looked at. The expected column is built from this
        // one value, so it holds only while all six faces are equally high.
        face = b->height();
    }
    EXPECT_EQ(ys, stacked(face));
    // The three buttons without an action are drawn greyed, and a press
    // neither clicks nor pushes them in: the menu stays as it is.
    int32_t sounds = 0;
    // The observer is shared by the whole program and captures the local counter by reference, so
    // it has to be set back to nullptr before this test returns.
    SoundManager::playObserver = [&](int32_t, const String&, bool, int32_t) { ++sounds; };
    for (const char* key : {"singleMenu_loadCampaign", "singleMenu_customMission", "singleMenu_loadMission"}) {
        SCOPED_TRACE(key);
        WZEMButton* b = buttonOf(menu, key);
        EXPECT_EQ(b->color(), WSingleMain::inertTint);
        EXPECT_EQ(b->label()->color(), WSingleMain::inertTint);
        // Mouse messages are posted in screen coordinates, so the middle of the button is its
        // screen position plus half its size.
        const Point p = b->getScreenPosition();
        postMouseMove(p.x + b->width() / 2, p.y + b->height() / 2);
        postMousePress(p.x + b->width() / 2, p.y + b->height() / 2);
        // The press gets a frame of its own before the release is posted. Otherwise isPressed
        // would be read either too early or after the button had been let go again.
        app->idle(1);
        app->runScript();
        EXPECT_FALSE(b->isPressed());
        postMouseRelease(p.x + b->width() / 2, p.y + b->height() / 2);
        app->idle(2);
        app->runScript();
    }
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(buttonOf(menu, "singleMenu_back")->color(), Vec3(1.0f, 1.0f, 1.0f));
    // Compares the pointer and not just the kind: the very same menu object must still be the
    // screen.
    EXPECT_EQ(menus->screen(), menu);
    click(buttonOf(menu, "singleMenu_back"));
    app->idle(2);
    app->runScript();
    // A button with an action clicks.
    EXPECT_EQ(sounds, 1);
    SoundManager::playObserver = nullptr;
    EXPECT_EQ(screenKind(menus), "title");
}

TEST_F(SingleMainTest, TheStandardCampaignOpensTheSelectionOrExplainsItsFailure) {
    writeCharacter({"Abe.ent", "startAbe", "Rex", "Rex story."});
    struct Case {
        const char* name;
        // An empty string leaves the file out, the word "good" has writeCampaign make a real
        // campaign, and anything else is written to the file byte for byte.
        std::string bytes;  // the file; none when empty
        std::vector<std::string> boxes;
        const char* screen;
    };
    // The box texts are gathered without spaces, because wrapping may break a line at any of them,
    // so the expected text has to lose its spaces too.
    const std::string nostandard = withoutSpaces(language.getErrorText(String("campaign_nostandard")));
    // The damaged file has zero bytes inside, so its length is given: 10 for the tag, 1 for the
    // zero, 1 for the "4" and 1 for the last zero make 13, and "xx" brings it to 15. The literal
    // is split before the 4 because "\04" would be read as a single octal escape.
    std::vector<Case> cases = {{"missing", "", {nostandard}, "single"},
                               {"damaged", std::string("<campaign>\0" "4\0", 13) + "xx", {nostandard}, "single"},
                               {"good", "good", {}, "selection"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts without the file the case before may have left. With the error code
        // given, a failed removal is not thrown as an exception.
        std::filesystem::remove(data / "campaigns/demo2.cam", ec);
        if (c.bytes == "good")
            writeCampaign("campaigns/demo2.cam");
        else if (!c.bytes.empty())
            data.write("campaigns/demo2.cam", c.bytes);
        WMenuManager* menus = makeMenus();
        auto* menu = new WSingleMain(menus);
        // The answer to the box is queued before the button's action runs, as the box is modal and
        // is closed from within that call. An empty list means that no box came up.
        EXPECT_EQ(boxesOf([&] { menu->onNewCampaign(nullptr); }), c.boxes);
        EXPECT_EQ(screenKind(menus), c.screen);
        if (c.bytes == "good") {
            EXPECT_EQ(campaign.coreMissions.size(), 1u);
            EXPECT_EQ(stdString(campaign.currentMission), "missions/one.mis");
        }
        // The loop makes new menus for each case, so the windows are closed and deleted here, and
        // the campaign is emptied so that a loaded one cannot pass for the next case's result.
        menus->close(closeCancel);
        manager->deleteWindows();
        campaign.reset();
    }
}

TEST_F(SingleMainTest, ACustomCampaignComesFromItsDialog) {
    writeCampaign("campaigns/mine.cam");
    // The title is found under "campaign_" plus the file's base name. No such text is added for
    // bad.cam, which is why the list shows it as "bad".
    language.guiText.insert(String("campaign_mine"), String("The Long Road"));
    data.write("campaigns/bad.cam", "not a campaign");
    const std::string failed = withoutSpaces(language.getErrorText(String("campaign_failedload")));
    struct Case {
        const char* answer;  // the file accepted; none: cancelled
        std::vector<std::string> boxes;
        const char* screen;
    };
    for (const Case& c : {Case{"", {}, "single"}, Case{"bad.cam", {failed}, "single"},
                          Case{"mine.cam", {}, "selection"}}) {
        SCOPED_TRACE(c.answer);
        WMenuManager* menus = makeMenus();
        auto* menu = new WSingleMain(menus);
        std::string seen;
        const std::string answer = c.answer;
        // Queued before the dialog is opened, since onCustomCampaign returns only after it has
        // been answered. The locals are captured by reference, and clearing the script after the
        // call keeps an unused step from outliving them.
        app->then([&, answer] {
            auto* dialog = dynamic_cast<WFileDialog*>(manager->currentModal());
            // Without a dialog, seen stays empty and the comparison after the call fails.
            if (!dialog) return;
            // Only the last part of the path is kept, as the temporary folder in front of it
            // differs from run to run. Without a slash, npos + 1 wraps to 0 and the whole path
            // stays.
            const std::string folder = stdString(dialog->currentFolder());
            seen = stdString(dialog->title()) + " | " + folder.substr(folder.rfind('/') + 1) + " | " +
                   stdString(dialog->filter());
            // The campaigns by title (the file's base name without one),
            // and no way out of their folder.
            for (WListItem* item : dialog->listBox()->items())
                seen += " | " + stdString(static_cast<WStdItem*>(item)->text());
            if (!dialog->isConfined()) seen += " | not confined";
            if (answer.empty())
                dialog->requestClose(closeCancel);
            else
                dialog->acceptFile(String(answer.c_str()));
        });
        boxes.clear();
        // Queued second, because the message box follows the dialog's answer. When the dialog is
        // cancelled or the campaign loads, this step finds no box to note.
        answerBox();
        menu->onCustomCampaign(nullptr);
        app->script.clear();
        EXPECT_EQ(seen, "Select Custom Campaign | campaigns | cam | bad | The Long Road");
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(screenKind(menus), c.screen);
        menus->close(closeCancel);
        manager->deleteWindows();
        campaign.reset();
    }
}

class CharacterSelectionTest : public SingleTest {
protected:
    // Written out of order, so a sorted list cannot come from the order of writing. The upper-case
    // .ENT must be found like the others, while the text file and the picture must not be listed
    // as characters.
    void writeThree() {
        writeCharacter({"Bob.ENT", "startBob", "Bob Vance", "Bob kept the pumps running."});
        writeCharacter({"Abe.ent", "startAbe", "Rex", "Rex grew up in the tunnels."});
        writeCharacter({"cara.ent", "startCara", "Cara", "Cara hunted for the tribe."});
        data.write("entities/start/notes.txt", "not a character");
        data.write("entities/start/Bob.png", "");
    }
    // The list is checked right after this call with no frame in between, so the character files
    // have to be written before it.
    WCharacterSelection* open() {
        menus = makeMenus();
        return new WCharacterSelection(menus);
    }
    // A handle whose entity is gone gives an empty name instead of a null access.
    static std::string nameOf(EntityHandle h) {
        Entity* e = h.getEntity();
        return e ? stdString(e->displayName) : "";
    }

    WMenuManager* menus = nullptr;
};

TEST_F(CharacterSelectionTest, StartCharactersInNameOrderWithStoriesAndPortraits) {
    writeThree();
    // The blank character New shapes is not listed, whatever its letter case.
    writeCharacter({"New.ENT", "startNew", "New Recruit", "A recruit.", 0, 0});
    WCharacterSelection* s = open();
    // An assertion and not an expectation, since the loop below indexes three entries.
    ASSERT_EQ(s->characters().size(), 3u);
    std::vector<std::string> names, portraits;
    for (size_t i = 0; i < 3; ++i) {
        names.push_back(nameOf(s->characters()[i]));
        portraits.push_back(stdString(s->portraitNames()[i]));
    }
    // The order follows the files Abe, Bob and cara, not the names shown, which would put Rex
    // last. The files hold text keys such as "startAbe", so this also shows that each key has been
    // replaced by its text.
    EXPECT_EQ(names, (std::vector<std::string>{"Rex", "Bob Vance", "Cara"}));
    // The picture's name is the entity file's path with its extension changed to .png, whatever
    // the extension's letter case. It is given even where no picture exists: only Bob.png was
    // written.
    EXPECT_EQ(portraits, (std::vector<std::string>{"entities/start/Abe.png", "entities/start/Bob.png",
                                                   "entities/start/cara.png"}));
    EXPECT_EQ(s->selected(), s->characters()[0]);
    EXPECT_EQ(stdString(s->storyText()), "<rgb:0,255,0><Jj>REX'S STORY:\n\nRex grew up in the tunnels.");

    // Three steps forward come back to the first; one back from the first
    // is the last.
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < 3; ++i) {
        s->onNext(nullptr);
        seen.push_back(s->currentIndex());
    }
    s->onPrevious(nullptr);
    seen.push_back(s->currentIndex());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 2}));
    EXPECT_EQ(s->selected(), s->characters()[2]);
    EXPECT_EQ(stdString(s->storyText()), "<rgb:0,255,0><Jj>CARA'S STORY:\n\nCara hunted for the tribe.");
    EXPECT_NE(s->backgroundPicture(), nullptr);
}

TEST_F(CharacterSelectionTest, WithoutCharactersOrPictureTheScreenStillWorks) {
    WCharacterSelection* s = open();
    EXPECT_TRUE(s->characters().empty());
    // With nobody selected both the name and the story are empty, and only the fixed parts of the
    // text are left.
    EXPECT_EQ(stdString(s->storyText()), "<rgb:0,255,0><Jj>'S STORY:\n\n");
    // Wrapping around a list of no entries must neither fail nor move the index away from 0.
    s->onNext(nullptr);
    s->onPrevious(nullptr);
    EXPECT_EQ(s->currentIndex(), 0);
    // Without "new.ent" New opens no character screen.
    bool opened = false;
    // If the character screen did open, this step would close it, so the test would fail on the
    // flag instead of waiting in a modal screen.
    app->then([&] {
        if (auto* screen = dynamic_cast<WCharacter*>(manager->currentModal())) {
            opened = true;
            screen->onCancel();
        }
    });
    s->onNew(nullptr);
    app->script.clear();
    EXPECT_FALSE(opened);
    EXPECT_EQ(menus->screen(), s);
    // Runs further frames with the empty list, so that drawing and updating the screen are covered
    // as well.
    app->idle(2);
    app->runScript();
}

// The next frame cancels the character screen (or accepts it), noting it.
class CreationTest : public CharacterSelectionTest {
protected:
    // The names of the characters the campaign carries, each read back
    // from its stream and let go again.
    static std::vector<std::string> carriedNames() {
        std::vector<std::string> names;
        for (const RefPtr<File>& f : campaign.carriedEntities) {
            // The stream is shared with the campaign, so it is read from its start and wound back
            // afterwards for the next reader.
            f->seek(0);
            BIStream in(f.get());
            EntityHandle h = EntityRegistry::createFromStream(in);
            names.push_back(nameOf(h));
            // Reading the stream back makes a live actor in the World, which is removed at once so
            // that it does not count among the live actors. The null entity is never destroyed.
            if (Entity* e = h.getEntity(); e && e != theWorld->nullEntity) e->destroy();
            f->seek(0);
        }
        return names;
    }
    // Has to be called before onNew or onModify, because the screen is modal and is answered from
    // inside that call. One call answers one screen.
    void answerCharacterScreen(bool accept) {
        app->then([this, accept] {
            auto* screen = dynamic_cast<WCharacter*>(manager->currentModal());
            if (!screen) return;
            // Noted before the screen is answered, as it cannot be relied on once it has closed.
            screens.push_back({screen->actorHandle(), screen->creating()});
            if (accept)
                screen->onDone();
            else
                screen->onCancel();
        });
    }
    struct Seen {
        // A handle and not a pointer, so it can still be compared after a cancelled actor has been
        // destroyed.
        EntityHandle actor;
        bool creating;
    };
    std::vector<Seen> screens;
};

TEST_F(CreationTest, NewThenCancelLeavesTheSelectionAsItWas) {
    writeThree();
    writeCharacter({"new.ent", "startNew", "New Recruit", "A recruit.", 0, 0});
    WCharacterSelection* s = open();
    ASSERT_EQ(s->characters().size(), 3u);
    // Moves to the second character, so that keeping the selection can be told from falling back
    // to the first.
    s->onNext(nullptr);
    const std::vector<EntityHandle> before = s->characters();
    const EntityHandle shown = s->selected();
    // Counted with the selection already open, so its three listed characters are part of the
    // number to return to.
    const int32_t actors = liveActors();
    // Repeated so that leftovers add up: one actor left behind by each cancel would make the count
    // 10 too high.
    for (int32_t round = 0; round < 10; ++round) {
        answerCharacterScreen(false);
        s->onNew(nullptr);
        app->script.clear();
    }
    ASSERT_EQ(screens.size(), 10u);
    for (const Seen& seen : screens) {
        EXPECT_TRUE(seen.creating);
        // New must work on an actor of its own, never on one of the listed characters.
        EXPECT_EQ(std::find(before.begin(), before.end(), seen.actor), before.end());
    }
    EXPECT_EQ(s->characters(), before);
    EXPECT_EQ(s->selected(), shown);
    EXPECT_EQ(s->currentIndex(), 1);
    EXPECT_EQ(liveActors(), actors);
    EXPECT_EQ(nameOf(shown), "Bob Vance");
    // Modify cancelled: the same character, still listed.
    answerCharacterScreen(false);
    s->onModify(nullptr);
    app->script.clear();
    ASSERT_EQ(screens.size(), 11u);
    // Unlike New, Modify opens the sheet on the listed actor itself, so the handles are equal.
    EXPECT_EQ(screens.back().actor, shown);
    EXPECT_EQ(s->characters(), before);
    EXPECT_EQ(liveActors(), actors);
}

// Modify shows the start character's story and portrait in the sheet's
// description pane, as New does its own; a name left as it was reads as
// the selection shows it, cancelled or accepted.
TEST_F(CreationTest, ModifyShowsTheCharactersStoryAndPortrait) {
    writeThree();
    WCharacterSelection* s = open();
    s->onNext(nullptr);
    const EntityHandle shown = s->selected();
    const std::string name = nameOf(shown);
    // Copied while the sheet is open and compared only after it has closed, when its panes can no
    // longer be asked.
    std::string story, portrait, nameInSheet;
    app->then([&] {
        auto* screen = dynamic_cast<WCharacter*>(manager->currentModal());
        if (!screen) return;
        story = stdString(screen->descriptionPane()->descriptionText());
        portrait = stdString(screen->descriptionPane()->pictureName());
        nameInSheet = stdString(screen->nameButton()->caption());
        screen->onCancel();
    });
    s->onModify(nullptr);
    app->script.clear();
    EXPECT_EQ(story, "Bob kept the pumps running.");
    EXPECT_FALSE(portrait.empty());
    EXPECT_EQ(nameInSheet, name);
    EXPECT_EQ(nameOf(shown), name);
}

TEST_F(CreationTest, AnAcceptedNewCharacterIsTheOneCarried) {
    writeThree();
    // Every point spent: Done accepts it as it is.
    writeCharacter({"new.ent", "startNew", "New Recruit", "A recruit.", 0, 0});
    WCharacterSelection* s = open();
    std::vector<std::string> carried;
    // Starts at -1, so a campaign run that never happens cannot pass for one with 0 live actors.
    int32_t actorsDuringGame = -1;
    // Takes the place of playing the game. It holds references to this test's locals, and TearDown
    // clears it before another test can run it.
    campaignRun() = [&](Client&) {
        // Counted before carriedNames, which brings actors to life for a moment.
        actorsDuringGame = liveActors();
        carried = carriedNames();
    };
    answerCharacterScreen(true);
    s->onNew(nullptr);
    app->script.clear();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(screens[0].creating);
    // Taken without a typed name: carried under the name the sheet showed.
    EXPECT_EQ(carried, std::vector<std::string>{"New Recruit"});
    // While the campaign runs, the selection's actors are gone from the World and the chosen
    // character exists only as its saved stream.
    EXPECT_EQ(actorsDuringGame, 0);
    EXPECT_EQ(screenKind(menus), "title");
}

TEST_F(CreationTest, SelectCarriesTheCharacterAndPlaysTheCampaign) {
    writeThree();
    writeCampaign("campaigns/demo2.cam");
    // Loads the campaign directly, as the menu's button would have done before opening the
    // selection.
    ASSERT_TRUE(campaign.load(String("campaigns/demo2.cam")));
    WCharacterSelection* s = open();
    // Steps to Bob Vance, so that carrying the first character by default would be noticed.
    s->onNext(nullptr);
    std::vector<std::string> carried;
    int32_t actorsDuringGame = -1;
    bool clientIsScreen = false;
    campaignRun() = [&](Client& client) {
        // Compares addresses: the client handed to the run must be the very screen the menus show
        // at that time.
        clientIsScreen = menus->screen() == &client;
        actorsDuringGame = liveActors();
        carried = carriedNames();
    };
    s->startCampaign();
    EXPECT_TRUE(clientIsScreen);
    EXPECT_EQ(carried, std::vector<std::string>{"Bob Vance"});
    EXPECT_EQ(actorsDuringGame, 0);
    EXPECT_EQ(screenKind(menus), "title");
}

}  // namespace

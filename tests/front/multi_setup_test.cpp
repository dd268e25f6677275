// The multiplayer screen and its host dialog over a scripted TCP/IP
// network: layout, the session list and its refresh, the recovery paths of
// a failing network, joining with and without a password, and hosting.
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/front/multi_setup_kit.h"
#include "model/options/options.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/gui/wstd_dialogs.h"
#include "platform/clipboard.h"
#include "front/wgrapher.h"
#include "front/wmulti_setup.h"

namespace multi_test {
namespace {

// The tests call the screen's handlers directly instead of running its loop. A handler that opens
// a box does not return until the box closes, so what happens inside the box is queued with
// app->then beforehand; the queued steps run in order while the box is up.
class MultiScreenTest : public MultiSetupTest {
protected:
    // Sessions scripted before this call are in the list at once; those scripted later show after
    // a refreshServers. The Client has to exist first, since the screen is built on it.
    WMultiSetup* open() {
        client = makeClient();
        return screen = new WMultiSetup(client, client);
    }
    // Answers the error box that the next modal run shows, keeping its text.
    void answerErrorBox() {
        // Queue this before the call that fails, and in the right place among other steps: a
        // dialog that comes before the error box needs its own step queued ahead of this one.
        app->then([this] {
            // The text is read before the close, while the box is still the current modal window.
            // With no error box up the entry becomes "<no error box>", so a missing box shows as a
            // wrong text and not as a crash.
            shown.push_back(modalBoxText(manager));
            if (WWindow* m = manager->currentModal()) m->close(16);
        });
    }
    Client* client = nullptr;
    WMultiSetup* screen = nullptr;
    // One entry for each answered box, without spaces, so expected texts must pass through
    // squeezed or errorText before they are compared.
    std::vector<std::string> shown;
};

TEST_F(MultiScreenTest, TheScreenIsLaidOutWithJoinHiddenAndListsTheSessions) {
    listSession("alpha");
    listSession("beta");
    open();
    EXPECT_EQ(screen->rect(), (Rect{0, 0, 800, 600}));
    const struct {
        const char* name;
        WWindow* w;
        Point at;
    } cases[] = {{"Join", screen->joinButton(), {542, 432}},
                 {"Host", screen->hostButton(), {280, 432}},
                 {"Cancel", screen->cancelButton(), {20, 432}},
                 {"list", screen->sessionList(), {402, 114}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test before a missing control is dereferenced below.
        ASSERT_NE(c.w, nullptr);
        EXPECT_EQ(c.w->rect().left, c.at.x);
        EXPECT_EQ(c.w->rect().top, c.at.y);
    }
    // Left, top, right, bottom: the list is 360 wide and 225 high, which holds eleven whole rows
    // of 20 and 5 pixels of a twelfth.
    EXPECT_EQ(screen->sessionList()->rect(), (Rect{402, 114, 762, 339}));
    EXPECT_FALSE(screen->joinButton()->isVisible());
    ASSERT_EQ(screen->sessionList()->items().size(), 2u);
    EXPECT_EQ(screen->sessionList()->items()[0]->height(), 20);
    EXPECT_EQ(stdString(static_cast<WGameItem*>(screen->sessionList()->items()[1])->session().name), "beta");
    frame();  // draws the rows
}

// The list runs its own loop: it offers the menus' F12 itself, and the plot
// window shows over it.
TEST_F(MultiScreenTest, F12ShowsThePlotWindowOverTheList) {
    makeMenus();
    open();
    // The key goes straight to the screen and not through the manager, so the screen's own
    // handling is what is tested.
    EXPECT_TRUE(screen->keyRelease(key::f12, 0, 0));
    // The plot is looked for as a child of the screen itself, the last one, and has to cover the
    // whole 800 by 600.
    auto* plot = dynamic_cast<WGrapher*>(screen->lastChild());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->rect(), (Rect{0, 0, 800, 600}));
}

TEST_F(MultiScreenTest, ARowShowsThePlayerCountUnderThePlayersHeading) {
    // What the host published in the listing's user words wins over the
    // transport's own count, which stands in until the host has published.
    const struct Case {
        const char* name;
        uint32_t words[2];  // players, most
        // The transport's own numbers, put into currentPlayers and maxPlayers.
        uint32_t counted[2];
        const char* shown;
    } cases[] = {
        {"published", {3, 16}, {1, 16}, "3/16"},
        {"published, nobody left", {0, 16}, {2, 16}, "0/16"},
        {"not published yet", {0, 0}, {2, 16}, "2/16"},
        {"neither", {0, 0}, {0, 0}, ""},
    };
    // The second case tells the rules apart: words of 0 and 16 count as published although nobody
    // plays, so the row reads 0/16 and not the transport's 2/16. With all four numbers zero the
    // text is empty, not 0/0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListedSession session(ScriptTcp::kind, "game", false);
        session.userWords[0] = c.words[0];
        session.userWords[1] = c.words[1];
        session.currentPlayers = c.counted[0];
        session.maxPlayers = c.counted[1];
        EXPECT_EQ(stdString(WGameItem::playersText(session)), c.shown);
    }

    // On screen: a name too long for its column stops before the count's,
    // and a count is drawn there.
    listSession(std::string(80, 'W').c_str());
    listSession("short");
    // back() is "short", the second row, which should draw 12/16. The long name in the first row
    // keeps zero counts, so its players column should stay blank.
    script().sessions.back()->userWords[0] = 12;
    script().sessions.back()->userWords[1] = 16;
    open();
    ASSERT_EQ(screen->sessionList()->items().size(), 2u);
    frame();
    // Counts the different colours in a strip of the row's players column. A strip of bare
    // background gives one; drawn text adds at least one more.
    auto columnColours = [this](int32_t row) {
        Image* image = display->screenImage();
        PixelAccess access(image);
        const Rect list = screen->sessionList()->rect();
        std::set<uint32_t> colours;
        // Three pixels are left out at the top and bottom of the row to keep off its edges. With
        // rows of 20 and the list's top at 114, row 1 is read from y 137 to 150.
        for (int32_t y = list.top + row * WGameItem::rowHeight + 3; y < list.top + (row + 1) * WGameItem::rowHeight - 3; ++y)
            for (int32_t x = list.left + WGameItem::playersColumn + 1; x < list.left + WGameItem::playersColumn + 40; ++x) {
                const Color p = image->pixelAt(Point{x, y});
                // Packs the pixel into one number, red highest, so that the set can compare
                // colours: red 1, green 2, blue 3 becomes 0x010203.
                colours.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        return colours.size();
    };
    // Eighty wide letters would run far into this column if the name were not cut, and their
    // colour would make the count two or more.
    EXPECT_EQ(columnColours(0), 1u);
    EXPECT_GT(columnColours(1), 1u);
}

TEST_F(MultiScreenTest, SelectionShowsJoinAndARefreshWithoutTheSessionHidesIt) {
    listSession("alpha");
    listSession("beta");
    open();
    screen->sessionList()->items()[1]->select();
    // The selection's events are delivered before the button is looked at.
    flushEvents();
    EXPECT_TRUE(screen->joinButton()->isVisible());
    // Still listed, at another place: kept selected.
    script().sessions.erase(script().sessions.begin());
    screen->refreshServers();
    // "beta" moved from row 1 to row 0 when "alpha" went, so the selection has to follow the
    // session and not the row number.
    EXPECT_EQ(screen->sessionList()->selectedIndex(), 0);
    EXPECT_TRUE(screen->joinButton()->isVisible());
    // Gone.
    script().sessions.clear();
    listSession("gamma");
    screen->refreshServers();
    // "gamma" now stands in row 0, where the selected "beta" was. A refresh that kept the index
    // would select a session the player never chose, and Join would lead there.
    EXPECT_EQ(screen->sessionList()->selectedItem(), nullptr);
    EXPECT_FALSE(screen->joinButton()->isVisible());
}

TEST_F(MultiScreenTest, ALongNameIsStoredWholeAndTheSlotGetsItsFirst31Characters) {
    listSession("open game");
    open();
    // Longer than the slot on purpose: the options keep all 40 characters, while the player info
    // takes 31 and a terminating zero at index 31.
    const std::string name(40, 'n');
    screen->nameBox()->setText(String(name.c_str()));
    screen->onName(nullptr);
    EXPECT_EQ(stdString(options.name), name);
    // A double click joins without Join.
    screen->sessionList()->selectIndex(0, false);
    screen->sessionList()->items()[0]->activate();
    flushEvents();
    EXPECT_EQ(std::string(client->playerInfo.name), std::string(31, 'n'));
    EXPECT_EQ(client->playerInfo.name[31], '\0');
    ASSERT_EQ(script().joinedWith.size(), 1u);
    ASSERT_FALSE(script().sent.empty());
    uint32_t type = 0;
    // The message starts with its type in four bytes. They are copied out because the string's
    // data need not be aligned for a uint32_t.
    std::memcpy(&type, script().sent.back().data(), 4);
    EXPECT_EQ(type, 100u);
    // A successful join ends the screen, but it is just queued for deletion here: no frame has run
    // since, so its flags can still be read.
    EXPECT_TRUE(screen->stateFlags() & WWindow::queuedForDeletion);
}

TEST_F(MultiScreenTest, TheSameAddressAgainKeepsTheNetwork) {
    open();
    screen->addressBox()->setText(String("127.0.0.1"));
    screen->onAddress(nullptr);
    // Taken after the first onAddress, which may make a network of its own; the second call is the
    // one that must make none.
    const int32_t made = script().made;
    Network* network = client->network();
    screen->onAddress(nullptr);
    EXPECT_EQ(script().made, made);
    // The count and the pointer are both checked, since a new network could be given the memory of
    // a deleted one and look the same by pointer alone.
    EXPECT_EQ(client->network(), network);
    EXPECT_EQ(stdString(screen->lastAddress()), "127.0.0.1");
}

TEST_F(MultiScreenTest, AnEnumerationFailureAtAnAddressIsShownAndTheAddressEmptied) {
    open();
    screen->addressBox()->setText(String("10.0.0.9"));
    screen->onAddress(nullptr);
    // A single failure: the listing at the address throws and uses it up, so the network without
    // address that follows can list again and the screen goes on.
    script().enumFailures = 1;
    answerErrorBox();
    screen->refreshServers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], squeezed("Could not connect to IP address: 10.0.0.9, it may not exist"));
    EXPECT_EQ(stdString(screen->addressBox()->getText()), "");
    EXPECT_EQ(stdString(screen->lastAddress()), "");
    EXPECT_TRUE(screen->refreshing());
    // The Client's network itself has lost the address, not just the box and the screen's record
    // of it.
    EXPECT_EQ(stdString(client->network()->address), "");
    EXPECT_FALSE(screen->stateFlags() & WWindow::queuedForDeletion);
}

TEST_F(MultiScreenTest, TwoFailuresWithoutAddressEndTheScreen) {
    open();
    // Each failing listing takes one from this counter. With no address to fall back from, a
    // second failure in a row ends the screen, where a single one at an address was recovered
    // from.
    script().enumFailures = 2;
    answerErrorBox();
    screen->refreshServers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], squeezed("Disconnected from TCP/IP"));
    EXPECT_TRUE(screen->stateFlags() & WWindow::queuedForDeletion);
}

TEST_F(MultiScreenTest, ARefusedAddressIsShownAndTheScreenGoesOn) {
    open();
    // The scripted open throws before it stores the address or marks itself opened, so a refused
    // network is left without either.
    script().refused = {"no such host"};
    answerErrorBox();
    screen->addressBox()->setText(String("no such host"));
    screen->onAddress(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], errorText("net_createAddress"));
    EXPECT_EQ(stdString(screen->addressBox()->getText()), "");
    // A refusal must still leave the Client with a usable network; the listing below proves that
    // it works.
    ASSERT_NE(client->network(), nullptr);
    listSession("later");
    screen->refreshServers();
    EXPECT_EQ(screen->sessionList()->items().size(), 1u);
}

TEST_F(MultiScreenTest, AFailedJoinIsShownAndTheScreenStays) {
    listSession("full");
    open();
    // The scripted join throws this before it looks at the password and before it records
    // anything.
    script().joinFailure = "net_noNewPlayers";
    screen->sessionList()->selectIndex(0, false);
    answerErrorBox();
    screen->onJoin();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], errorText("net_noNewPlayers"));
    EXPECT_FALSE(screen->stateFlags() & WWindow::queuedForDeletion);
    EXPECT_TRUE(screen->refreshing());
}

// The password prompt running modally, or null.
WJoinPasswordBox* passwordPrompt(WWindowManager* manager) {
    // The same box class also asks for the player's name, so a non-null result does not say which
    // question is open. The password prompt is the masked one.
    return dynamic_cast<WJoinPasswordBox*>(manager->currentModal());
}

TEST_F(MultiScreenTest, AProtectedSessionAsksForItsPasswordUntilItIsRight) {
    listSession("locked", true);
    script().password = "Secr3tPass";
    open();
    screen->sessionList()->selectIndex(0, false);
    std::vector<bool> masked;
    // Queues one answer to the prompt. The step keeps the bare pointer and a reference to masked,
    // so the password must be a literal or outlive the step, and masked must live until onJoin has
    // returned.
    auto type = [this, &masked](const char* password) {
        app->then([this, &masked, password] {
            WJoinPasswordBox* box = passwordPrompt(manager);
            ASSERT_NE(box, nullptr);
            masked.push_back(box->passwordBox()->isMasked());
            box->passwordBox()->setText(String(password));
            box->closeWithOk(nullptr);
        });
    };
    // Three modal runs follow one another inside the single onJoin below: the prompt, the error
    // box, and the prompt again. The steps are queued in that order; swapping two would answer the
    // wrong box.
    type("wrong");
    answerErrorBox();
    type("Secr3tPass");
    screen->onJoin();
    EXPECT_EQ(masked, (std::vector<bool>{true, true}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], errorText("net_incorrectPassword"));
    // The scripted join throws on a wrong password before recording it, so one entry means one
    // success.
    EXPECT_EQ(script().joinedWith, (std::vector<std::string>{"Secr3tPass"}));
    EXPECT_TRUE(screen->stateFlags() & WWindow::queuedForDeletion);

    // Nowhere in the clear afterwards: the options file, the clipboard.
    ASSERT_TRUE(options.saveConfig());
    // The file is in the test's own user folder, and the save above has just written it, so the
    // search runs on fresh contents.
    EXPECT_EQ(user.read("zem.cfg").find("Secr3tPass"), std::string::npos);
    // Where the clipboard cannot be opened, or holds no text, this part is skipped and the test
    // does not fail.
    if (platform::openClipboard(nullptr)) {
        if (platform::HGLOBAL block = platform::getClipboardData(platform::CF_OEMTEXT)) {
            const char* text = static_cast<const char*>(platform::globalLock(block));
            if (text) {
                EXPECT_EQ(std::string(text).find("Secr3tPass"), std::string::npos);
            }
            platform::globalUnlock(block);
        }
        // Belongs to the successful open above; left out, the clipboard would stay held by this
        // process.
        platform::closeClipboard();
    }
}

TEST_F(MultiScreenTest, CancelInThePasswordPromptStaysOnTheScreen) {
    listSession("locked", true);
    open();
    screen->sessionList()->selectIndex(0, false);
    app->then([this] {
        // No password has been typed, so nothing may reach the transport's join.
        if (WWindow* m = manager->currentModal()) m->close(closeCancel);
    });
    screen->onJoin();
    EXPECT_TRUE(script().joinedWith.empty());
    EXPECT_FALSE(screen->stateFlags() & WWindow::queuedForDeletion);
    EXPECT_TRUE(screen->refreshing());
}

// The prompt in the host dialog's look, centred on the screen: its label,
// box and buttons inside its picture; Return in the box joins, Escape and
// Cancel leave the screen as it was.
TEST_F(MultiScreenTest, ThePasswordPromptLooksLikeTheHostDialogAndAnswersReturnAndEscape) {
    listSession("locked", true);
    script().password = "pw";
    open();
    screen->sessionList()->selectIndex(0, false);
    // Both ways out run on the same screen, one after the other, so the second round also shows
    // that the prompt opens again after the first was left.
    for (const char* how : {"escape", "cancel"}) {
        SCOPED_TRACE(how);
        app->then([this, how] {
            WJoinPasswordBox* box = passwordPrompt(manager);
            ASSERT_NE(box, nullptr);
            if (std::string(how) == "escape") {
                // Routed as a real key: the entry, which holds the focus, first.
                EXPECT_TRUE(box->keyPress(key::escape, 27, 0));
            } else {
                // A click is a press and a release on the same button, at a point inside it.
                box->cancelButton()->onMousePress(Point{5, 5}, 1, 0);
                box->cancelButton()->onMouseRelease(Point{5, 5}, 1, 0);
            }
        });
        screen->onJoin();
        EXPECT_TRUE(script().joinedWith.empty());
        EXPECT_TRUE(screen->refreshing());
    }
    app->then([this] {
        WJoinPasswordBox* box = passwordPrompt(manager);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->image());
        EXPECT_EQ(box->rect().left, (screen->width() - box->width()) / 2);
        EXPECT_EQ(box->rect().top, (screen->height() - box->height()) / 2);
        // The box's area in its own coordinates, which the rectangles of its children use too.
        const Rect inside{0, 0, box->width(), box->height()};
        for (WWindow* c = box->firstChild(); c; c = c->nextSibling()) {
            EXPECT_GE(c->rect().left, 20) << "off the border";
            // Right and bottom lie one past the last pixel, so one is taken off to test the last
            // pixel that belongs to the child.
            EXPECT_TRUE(inside.contains(Point{c->rect().right - 1, c->rect().bottom - 1}));
        }
        EXPECT_FALSE(box->okButton()->label()->text().isEmpty());
        EXPECT_TRUE(box->passwordBox()->isMasked());
        EXPECT_TRUE(box->passwordBox()->isEditing()) << "the box takes the keys at once";
        box->passwordBox()->setText(String("pw"));
        // Stands in for the Return key: the event carries byEnter, which tells the prompt that the
        // text was finished with Enter and is an answer.
        TextChangedEvent entered(box->passwordBox(), String("pw"), 0, 0.0f, TextChangedEvent::byEnter);
        box->onEntry(&entered);
    });
    screen->onJoin();
    EXPECT_EQ(script().joinedWith, (std::vector<std::string>{"pw"}));
}

TEST_F(MultiScreenTest, TheHostDialogHostsOnBothNetworksAndJoinsUnderThePlayersName) {
    open();
    screen->nameBox()->setText(String("Hostess"));
    screen->onName(nullptr);
    // Starts as true so that the check after onHost fails if the step never got as far as reading
    // it.
    bool refreshingMeanwhile = true;
    app->then([this, &refreshingMeanwhile] {
        auto* box = dynamic_cast<WCreateServerBox*>(manager->currentModal());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->rect().left, 250);
        EXPECT_EQ(box->rect().top, 250);
        EXPECT_EQ(stdString(box->nameBox()->getText()), "Unnamed");
        EXPECT_EQ(stdString(box->passwordBox()->getText()), "");
        EXPECT_TRUE(box->passwordBox()->isMasked());
        // Read while the dialog is up; the list must not refresh behind it.
        refreshingMeanwhile = screen->refreshing();
        box->nameBox()->setText(String("test"));
        box->passwordBox()->setText(String("Secr3tPass"));
        box->close(closeOk);
    });
    screen->onHost();
    EXPECT_FALSE(refreshingMeanwhile);
    EXPECT_EQ(script().hosted, (std::vector<std::string>{"test"}));
    EXPECT_EQ(script().hostPasswords, (std::vector<std::string>{"Secr3tPass"}));
    ASSERT_NE(client->server(), nullptr);
    // Hosting goes on to join: the Client ends up connected to the server it has just made, under
    // the name typed on the screen.
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(std::string(client->playerInfo.name), "Hostess");
    EXPECT_TRUE(screen->stateFlags() & WWindow::queuedForDeletion);
    ASSERT_TRUE(options.saveConfig());
    EXPECT_EQ(user.read("zem.cfg").find("Secr3tPass"), std::string::npos);
}

// The host dialog opens typing into its name: letters replace "Unnamed",
// Enter hosts under them; Escape hosts nothing.
TEST_F(MultiScreenTest, TheHostDialogTakesTypingAtOnceEnterHostsAndEscapeDoesNot) {
    open();
    // Posts real key events instead of calling the box, so they reach whichever window has the
    // focus once the dialog's loop fetches them. This is what proves that the name box takes
    // typing at once.
    const auto tap = [](uint8_t k, uint8_t c = 0) {
        gui_test::postKeyPress(k, c);
        gui_test::postKeyRelease(k, c);
    };
    app->then([&] {
        auto* box = dynamic_cast<WCreateServerBox*>(manager->currentModal());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->nameBox()->isEditing());
        tap(key::escape);
    });
    screen->onHost();
    EXPECT_EQ(client->server(), nullptr);
    EXPECT_TRUE(script().hosted.empty());
    EXPECT_TRUE(screen->refreshing());
    app->then([&] {
        auto* box = dynamic_cast<WCreateServerBox*>(manager->currentModal());
        ASSERT_NE(box, nullptr);
        // The key code of a letter is its capital: 'k' is 107, and 107 - 32 is 75, 'K'. This holds
        // for lower-case letters alone, so the typed name must have no others.
        for (char c : std::string("keys")) tap(uint8_t(c - 32), uint8_t(c));
        tap(key::ret);
    });
    screen->onHost();
    // Exactly "keys": had the letters been added to the old text instead of replacing it,
    // "Unnamed" would be part of the name.
    EXPECT_EQ(script().hosted, (std::vector<std::string>{"keys"}));
    EXPECT_NE(client->server(), nullptr);
}

TEST_F(MultiScreenTest, CancelInTheHostDialogKeepsTheListRefreshing) {
    open();
    app->then([this] {
        if (WWindow* m = manager->currentModal()) m->close(closeCancel);
    });
    screen->onHost();
    EXPECT_TRUE(screen->refreshing());
    EXPECT_EQ(client->server(), nullptr);
    // A session that appears after the cancel has to be found, which shows that refreshing really
    // works again and is not just flagged.
    listSession("after");
    screen->refreshServers();
    EXPECT_EQ(screen->sessionList()->items().size(), 1u);
}

TEST_F(MultiScreenTest, AFailedHostDropsTheServerAndTheListWorksAgain) {
    open();
    // The scripted host throws before it records a name. Two modal runs follow: the dialog, closed
    // with OK, and then the error box.
    script().hostFailure = "net_initConnection";
    app->then([this] {
        if (WWindow* m = manager->currentModal()) m->close(closeOk);
    });
    answerErrorBox();
    screen->onHost();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], errorText("net_initConnection"));
    // The server made for the attempt must not stay with the Client after the failure.
    EXPECT_EQ(client->server(), nullptr);
    EXPECT_FALSE(screen->stateFlags() & WWindow::queuedForDeletion);
    listSession("after");
    screen->refreshServers();
    EXPECT_EQ(screen->sessionList()->items().size(), 1u);
}

// A port another program holds is said with the port, not as a failed
// connection.
TEST_F(MultiScreenTest, HostingOnATakenPortSaysSoWithThePort) {
    open();
    script().hostFailure = WMultiSetup::portInUseKey;
    app->then([this] {
        if (WWindow* m = manager->currentModal()) m->close(closeOk);
    });
    answerErrorBox();
    screen->onHost();
    ASSERT_EQ(shown.size(), 1u);
    std::string expected = errorText(WMultiSetup::portInUseKey);
    const size_t at = expected.find("%d");
    // Without this stop, a text lacking the placeholder would make the replace below throw
    // out_of_range.
    ASSERT_NE(at, std::string::npos);
    // The two characters of the placeholder give way to the port in use, as the screen has to do
    // for the box. The spaces are already gone from both texts.
    expected.replace(at, 2, std::to_string(options.network.effectivePort()));
    EXPECT_EQ(shown[0], expected);
    EXPECT_EQ(client->server(), nullptr);
    EXPECT_FALSE(screen->stateFlags() & WWindow::queuedForDeletion);
}

// The name every new player has is asked about once, at the first Host or
// Join, in a box that starts with it; the answer is the name the player
// plays under from then on. A Cancel goes no further, and is not asked
// again; a name of the player's own is never asked about.
TEST_F(MultiScreenTest, TheDefaultNameIsAskedAboutOnceAtTheFirstHostOrJoin) {
    const struct {
        const char* name;
        const char* start;
        bool hosting;
        const char* answer;  // null: Cancel
        bool asked;
        const char* after;
    } cases[] = {{"host, answered", "Unnamed", true, "Rex", true, "Rex"},
                 {"join, answered", "Unnamed", false, "  Ann", true, "Ann"},
                 {"host, cancelled", "Unnamed", true, nullptr, true, "Unnamed"},
                 {"host, an empty answer", "Unnamed", true, " ", true, "Unnamed"},
                 {"join, an own name", "Bob", false, "x", false, "Bob"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script() = NetScript();
        listSession("open");
        options.name = String(c.start);
        // The flag outlasts a screen and SetUp sets it to true, so each case has to clear it to be
        // asked again.
        WMultiSetup::nameAsked() = false;
        open();
        screen->sessionList()->selectIndex(0, false);
        // masked starts at the wrong value, so it passes below only if the step has really read
        // the box.
        bool asked = false, masked = true;
        std::string shownName;
        app->then([&] {
            auto* box = dynamic_cast<WJoinPasswordBox*>(manager->currentModal());
            asked = box != nullptr;
            // A player with a name of their own gets no such box, and the open session asks for no
            // password, so there is nothing to answer.
            if (!box) return;
            masked = box->passwordBox()->isMasked();
            shownName = stdString(box->passwordBox()->getText());
            if (!c.answer) {
                box->close(closeCancel);
                return;
            }
            box->passwordBox()->setText(String(c.answer));
            box->close(closeOk);
        });
        // The host dialog, when it comes, is answered too.
        const bool went = c.answer || !c.asked;
        // Queued after the answer to the name question, because the host dialog opens second.
        if (went && c.hosting)
            app->then([&] {
                if (auto* host = dynamic_cast<WCreateServerBox*>(manager->currentModal())) host->close(closeOk);
            });
        if (c.hosting)
            screen->onHost();
        else
            screen->onJoin();
        EXPECT_EQ(asked, c.asked);
        if (c.asked) {
            EXPECT_FALSE(masked);
            EXPECT_EQ(shownName, c.start);
        }
        // Blanks in front of a name are dropped, so "  Ann" becomes "Ann". An answer of blanks
        // alone leaves "Unnamed", yet the hosting goes on, unlike after a Cancel.
        EXPECT_EQ(stdString(options.name), c.after);
        // went is false just for the cancelled case, which must leave no host behind; the other
        // four leave one entry in the list that fits the action.
        EXPECT_EQ(c.hosting ? script().hosted.size() : script().joinedWith.size(), went ? 1u : 0u);
        if (went) {
            EXPECT_EQ(std::string(client->playerInfo.name), c.after);
        } else {
            // Not asked again: the next Host opens the host dialog at once.
            asked = false;
            app->then([&] {
                // The variable is used again for the second Host: the window now open must be
                // something other than the name question. It is then cancelled so that onHost can
                // return.
                asked = dynamic_cast<WJoinPasswordBox*>(manager->currentModal()) != nullptr;
                if (WWindow* m = manager->currentModal()) m->close(closeCancel);
            });
            screen->onHost();
            EXPECT_FALSE(asked);
        }
        // Ends this round's Client, and the frame after it carries out the deletions before the
        // next round replaces the script and builds a new screen.
        client->close(closeCancel);
        frame();
    }
}

TEST_F(MultiScreenTest, NothingRefreshesWhileADialogIsOpenAndCancelLeaves) {
    listSession("one");
    open();
    size_t rowsMeanwhile = 0;
    // Runs inside the host dialog's loop. "two" is listed and a refresh asked for, yet the list
    // must still have its one row.
    app->then([this, &rowsMeanwhile] {
        listSession("two");
        screen->refreshServers();
        rowsMeanwhile = screen->sessionList()->items().size();
        // The screen closed under its dialog.
        screen->onCancel();
        if (WWindow* m = manager->currentModal()) m->close(closeCancel);
    });
    // The screen may be deleted by the dialog's frames.
    const Callback alive = makeCallback(static_cast<WWindow*>(screen), &WWindow::closeWithCancel);
    screen->onHost();
    EXPECT_EQ(rowsMeanwhile, 1u);
    // The order matters: the flags are read only when the target is still there, since the
    // screen's memory may be gone otherwise.
    EXPECT_TRUE(!alive.target() || (screen->stateFlags() & WWindow::queuedForDeletion));
}

// The multiplayer start over a Client that is closed while an error box (a
// window over the root, outside the Client) holds the screen's loop: the
// box's frames must not delete the Client while its start still runs, and
// no lobby opens after it.
TEST_F(MultiSetupTest, AClientClosedUnderAnErrorBoxLivesUntilItsStartReturns) {
    // The start has to run without a world. The one in place is set aside here and put back at the
    // end, so that later tests find it.
    World* const outer = theWorld;
    theWorld = nullptr;
    auto* client = new Client(manager);
    const Callback alive = makeCallback(static_cast<WWindow*>(client), &WWindow::closeWithCancel);
    bool aliveAfterClose = false;
    bool boxShown = false;
    // The three steps nest. This one blocks in refreshServers while the error box is up, so the
    // next two run before it has returned, with the Client's start still below them all.
    app->then([&] {
        // In the screen's loop: two failed listings show the box.
        auto* screen = dynamic_cast<WMultiSetup*>(manager->currentModal());
        ASSERT_NE(screen, nullptr);
        script().enumFailures = 2;
        screen->refreshServers();
    });
    // In the box's loop: the Client is closed (a new screen replaced it),
    // and the next frame's deletions run.
    app->then([&] {
        boxShown = modalBoxText(manager) == squeezed("Disconnected from TCP/IP");
        client->close(closeCancel);
    });
    app->then([&] {
        // A frame has passed since the close, so a deletion that did not wait for the start would
        // have happened by now. Closing the box then lets the loops unwind and the start return.
        aliveAfterClose = alive.target() != nullptr;
        if (WWindow* m = manager->currentModal()) m->close(closeOk);
    });
    try {
        client->start(1);
    } catch (const XRuntime& e) {
        // Reporting the exception instead of letting it escape lets the rest run, which puts the
        // outer world back.
        ADD_FAILURE() << "the start threw " << e.what().c_str();
    }
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(aliveAfterClose);
    // Still there right after the return: the deletion is left to a later frame, which the idle
    // frames below provide.
    EXPECT_NE(alive.target(), nullptr);
    EXPECT_EQ(manager->currentModal(), nullptr);
    // Once the start has returned, the next frame deletes it.
    app->idle(2);
    app->runScript();
    EXPECT_EQ(alive.target(), nullptr);
    // Removes whatever world the start may have left; deleting null does nothing, so no check is
    // needed.
    delete theWorld;
    theWorld = outer;
}

// A masked box shows stars, keeps the text and gives nothing to the clipboard.
TEST_F(MultiScreenTest, AMaskedEditBoxHidesItsTextFromTheScreenAndTheClipboard) {
    auto* box = new WZEMEditBox(manager, Rect{0, 0, 200, 20}, String("abc"), Callback());
    box->setMasked(true);
    EXPECT_EQ(stdString(box->shownText()), "***");
    EXPECT_EQ(stdString(box->getText()), "abc");
    // Without a selection the copy could fail merely for having nothing to copy, and the check
    // would prove nothing about masking.
    box->selectAll();
    EXPECT_FALSE(box->copyToClipboard());
    box->cutToClipboard();
    // The cut must not remove the text either, or the player would lose a password that went
    // nowhere.
    EXPECT_EQ(stdString(box->getText()), "abc");
    box->setMasked(false);
    EXPECT_EQ(stdString(box->shownText()), "abc");
    box->endEdit();
}

}  // namespace
}  // namespace multi_test

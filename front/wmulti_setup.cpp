/*
 * Runs the multiplayer menu. A timer asks the client's network for its sessions and rebuilds the
 * list around the current selection; the buttons then join the selected session or start a server
 * inside this process. Both ways end alike: join, put the player's name in the client's slot, send
 * it, close with closeOk. refresh_ is the switch shared by the handlers: it is cleared while a box
 * is open, so that a timer tick cannot rebuild the list or raise a second box underneath. After a
 * modal run the handlers test a liveness callback before touching members, because the screen may
 * have been deleted meanwhile.
 */
#include "front/wmulti_setup.h"

#include "front/menu_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/text/language.h"
#include "play/gui/developer_keys.h"
#include "play/widgets/wmisc_gui.h"
#include "model/options/options.h"
#include "model/net/client.h"
#include "model/net/lobby.h"
#include "model/net/server.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/style/style_manager.h"

namespace {

String multiText(const char* key) { return language.guiText.Find(String(key)); }

// Loses its target when the window is deleted, which a modal run in
// between may do (the screen closed under its dialog).
Callback liveness(WWindow* w) { return makeCallback(w, &WWindow::closeWithCancel); }

// An edit box shows its text pointer as it is made, wherever the pointer is:
// a screen that made some gives the plain one back until the pointer enters
// a box.
void showPlainPointer(WWindow* w) {
    // The parent is asked on the window's behalf, so a window without a parent leaves the pointer
    // as it is.
    if (WWindow* p = w->parent()) p->requestCursor(w, nullptr, false);
}

}  // namespace

// The fill is painted before the font is looked at, so a style without a console font still gives
// a blank row, while a row without a style draws nothing.
void drawNameRow(DrawContext& dc, WWindow* row, const String& name, bool selected, const Vec3& textColor,
                 int32_t nameRight) {
    Style* s = row->style();
    if (!s) return;
    const int32_t h = row->height();
    dc.rect(Rect{0, 0, row->width(), h}, guiColor(s->windowFill), true, nullptr);
    Font* font = s->consoleFont;
    if (!font) return;
    Size size;
    font->textSize(&size, name);
    // The limit can narrow the row but not widen it: 216 in a row 340 wide gives 216, 0 gives 340,
    // and 500 gives 340 too.
    const int32_t right = nameRight > 0 ? std::min(nameRight, row->width()) : row->width();
    // The text starts 2 pixels in, so 4 extra pixels leave a margin of 2 on both sides: a name 50
    // wide gets a box from 0 to 54. A long name's box stops at the limit.
    if (selected) dc.rect(Rect{0, 0, std::min(size.width + 4, right), h}, guiColor(s->selectionFill), true, nullptr);
    font->setColor(selected ? s->selectionText : textColor);
    // Clips the name to the limit and keeps a pixel free above and below. The text is centred in
    // what is left: a row 20 high and a font 12 high put it at 1 + (18 - 12) / 2 = 4.
    const Rect area{2, 1, right, h - 1};
    // Names come from peers: drawn glyph by glyph, never read as markup.
    dc.drawText(Point{2, 1 + (h - 2 - font->height()) / 2}, font, name, &area);
}

// WGameItem

WGameItem::WGameItem(const Network::Session& session, const Callback& onSelect, const Callback& onActivate)
    : WListItem(Size{0, rowHeight}, onSelect, onActivate), session_(session.clone()) {}

WGameItem::~WGameItem() = default;

// The two published words go together: a zero limit makes the text ignore the published player
// count as well, so the two numbers never come from different sources.
String WGameItem::playersText(const Network::Session& session) {
    uint32_t players = session.userWords[Lobby::listedPlayersWord];
    uint32_t most = session.userWords[Lobby::listedMostWord];
    if (most == 0) {
        // Listed before its host published: the transport's own count.
        players = session.currentPlayers;
        most = session.maxPlayers;
    }
    // Neither source knows a limit. The empty string tells draw to leave the column blank instead
    // of showing something like "3/0".
    if (most == 0) return String();
    return String((std::to_string(players) + "/" + std::to_string(most)).c_str());
}

void WGameItem::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    // This paints the background of the whole row, so it has to come before the count. The name
    // ends at 216 and the count starts at 220, which keeps a long name out of the players column.
    drawNameRow(dc, this, session_->name, isSelected(), s->zemText, playersColumn - 2);
    const String players = playersText(*session_);
    Font* font = s->consoleFont;
    if (players.isEmpty() || !font) return;
    // Set again because drawNameRow leaves the font in the selection colour on a selected row. The
    // selection box ends before this column, so the count keeps the normal colour.
    font->setColor(s->zemText);
    const int32_t h = height();
    const Rect area{playersColumn + 2, 1, width(), h - 1};
    dc.drawText(Point{playersColumn + 2, 1 + (h - 2 - font->height()) / 2}, font, players, &area);
}

// WCreateServerBox

WCreateServerBox::WCreateServerBox(WWindow* parent, const String& defaultName)
    : WPicture(parent, Point{250, 250}, String(picture)) {
    new WZEMMediumText(this, Rect{25, 18, 375, 40}, multiText("multiplayerHostName"), 0);
    // No callback is needed: onHost reads both boxes after the dialog has closed with closeOk.
    nameBox_ = new WZEMEditBox(this, Rect{27, 48, 377, 66}, defaultName, Callback());
    new WZEMMediumText(this, Rect{25, 72, 375, 94}, multiText("multiplayerHostPassword"), 0);
    passwordBox_ = new WZEMEditBox(this, Rect{27, 100, 377, 118}, String(), Callback());
    passwordBox_->setMasked(true);
    WWindow* ok = new WZEMButton(this, Point{27, 127}, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithOk),
                                 multiText("genericGui_ok"), WZEMButton::small);
    WWindow* cancel =
        new WZEMButton(this, Point{242, 127}, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel),
                       multiText("genericGui_cancel"), WZEMButton::small);
    // Typing goes to the name at once; Enter hosts, Escape cancels.
    setKeyButtons(ok, cancel);
    showPlainPointer(this);
}

WCreateServerBox::~WCreateServerBox() = default;

// WJoinPasswordBox

WJoinPasswordBox::WJoinPasswordBox(WWindow* parent, const String& prompt)
    : WPicture(parent, Point{0, 0}, String(picture)) {
    // The position is set after construction because it depends on the picture's size: in an 800
    // by 600 parent, a picture 400 by 120 lands at 200, 240. The parameter hides the method of the
    // same name, hence this->parent().
    if (WWindow* p = this->parent()) moveTo(Point{(p->width() - width()) / 2, (p->height() - height()) / 2});
    new WZEMMediumText(this, Rect{25, 18, 375, 40}, prompt, 0);
    passwordBox_ =
        new WZEMEditBox(this, Rect{27, 48, 377, 66}, String(), makeCallback(this, &WJoinPasswordBox::onEntry));
    passwordBox_->setMasked(true);
    ok_ = new WZEMButton(this, Point{27, 75}, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithOk),
                         multiText("genericGui_ok"), WZEMButton::small);
    cancel_ = new WZEMButton(this, Point{242, 75}, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel),
                             multiText("genericGui_cancel"), WZEMButton::small);
    showPlainPointer(this);
}

WJoinPasswordBox::~WJoinPasswordBox() = default;

// With the content selected, the first typed character replaces it. This matters when askNameOnce
// has filled the box with the current name.
void WJoinPasswordBox::onDoModal() { passwordBox_->selectAll(); }

// Before the entry: its own Escape would only end the edit, leaving the
// prompt open and the entry without the focus.
bool WJoinPasswordBox::keyPress(uint8_t key, uint8_t character, uint16_t modifiers) {
    if (key != key::escape) return WPicture::keyPress(key, character, modifiers);
    // Closing with closeCancel makes ask report an unconfirmed answer. The key counts as handled,
    // so it goes no further.
    requestClose(closeCancel);
    return true;
}

// The box reports other changes through the same callback; those leave the prompt open.
void WJoinPasswordBox::onEntry(Event* event) {
    if (static_cast<TextChangedEvent*>(event)->reason == TextChangedEvent::byEnter) requestClose(closeOk);
}

// Returns the box's text even after Cancel, so the caller has to look at confirmed: an empty
// string may be a confirmed empty password. The flag is cleared first, so a missing parent reads
// as a cancel.
String WJoinPasswordBox::ask(WWindow* parent, const String& prompt, bool* confirmed) {
    if (confirmed) *confirmed = false;
    if (!parent) return String();
    auto* box = new WJoinPasswordBox(parent, prompt);
    const int32_t code = box->doModal();
    if (confirmed) *confirmed = code == closeOk;
    // The window lives until the next deleteWindows.
    return box->passwordBox()->getText();
}

// WMultiSetup

WMultiSetup::WMultiSetup(WWindow* parent, Client* owner)
    : WWindow(parent, Rect{0, 0, 800, 600}),
      client(owner),
      timer_(makeCallback(this, &WMultiSetup::onRefreshTimer)),
      noticeTimer_(makeCallback(this, &WMultiSetup::onNoticeTimer)),
      playerName_(options.name) {
    new WPicture(this, Point{0, 0}, String(picture));
    new WZEMLargeText(this, Rect{0, 0, 800, 51}, multiText("multiplayerTitle"), 2);
    new WZEMMediumText(this, Rect{20, 64, 320, 86}, multiText("multiplayerEnterName"), 0);
    nameBox_ = new WZEMEditBox(this, Rect{20, 99, 315, 120}, playerName_, makeCallback(this, &WMultiSetup::onName));
    new WZEMMediumText(this, Rect{390, 366, 730, 386}, multiText("multiplayerOptionalIP"), 0);
    addressBox_ = new WZEMEditBox(this, Rect{390, 388, 737, 404}, String(), makeCallback(this, &WMultiSetup::onAddress));
    new WZEMMediumText(this, Rect{392, 70, 752, 92}, multiText("multiplayerServerList"), 0);
    new WZEMLiteText(this, Rect{401, 95, 631, 115}, multiText("multiplayerTitleName"), 0);
    new WZEMLiteText(this, Rect{620, 95, 700, 115}, multiText("multiplayerTitlePlayers"), 0);
    new WZEMLiteText(this, Rect{690, 95, 755, 115}, multiText("multiplayerTitlePoints"), 0);
    joinButton_ = new WZEMButton(this, Point{542, 432}, makeCallback(this, &WMultiSetup::onJoin),
                                 multiText("multiplayerJoin"), WZEMButton::big);
    // Nothing is selected yet. From here on, selecting a row shows the button and refreshServers
    // sets it again with each new listing.
    joinButton_->hide();
    hostButton_ = new WZEMButton(this, Point{280, 432}, makeCallback(this, &WMultiSetup::onHost),
                                 multiText("multiplayerHost"), WZEMButton::big);
    cancelButton_ = new WZEMButton(this, Point{20, 432}, makeCallback(this, &WMultiSetup::onCancel),
                                   multiText("multiplayerCancel"), WZEMButton::big);
    list_ = new WZEMListBox(this, Rect{402, 114, 762, 339});
    showPlainPointer(this);
    timer_.start(refreshMs);
    // Must be set before the call below, which returns at once while the switch is clear. The list
    // and the Join button must exist by then too, as the refresh fills one and shows or hides the
    // other.
    refresh_ = 1;
    refreshServers();
    if (!multiplayerNotice.isEmpty()) {
        // Once the screen runs: its box over it, not over what came before.
        noticeTimer_.start(10);
        noticeTimer_.active = 0;  // one pass
    }
}

WMultiSetup::~WMultiSetup() {
    timer_.stop();
    noticeTimer_.stop();
}

void WMultiSetup::onNoticeTimer(Event*) {
    noticeTimer_.stop();
    // The shared notice is copied and emptied before the box opens, so it cannot be shown a second
    // time, even if the screen goes away under the box.
    const String notice = multiplayerNotice;
    multiplayerNotice = String();
    if (notice.isEmpty() || (stateFlags() & queuedForDeletion)) return;
    // The old value is put back afterwards, not simply 1, so a refresh that was already switched
    // off stays off.
    const uint8_t refreshing = refresh_;
    refresh_ = 0;
    const Callback alive = liveness(this);
    showErrorBox(this, notice);
    if (alive.target()) refresh_ = refreshing;
}

void WMultiSetup::onRefreshTimer(Event*) { refreshServers(); }

// A failed listing is handled by where the client was looking. Without a typed address, the local
// network is started once more, and a second failure ends the screen with closeLeft. With a typed
// address, the failure is shown, the address is dropped and the client goes back to the local
// network.
void WMultiSetup::refreshServers() {
    if (!refresh_ || (stateFlags() & queuedForDeletion)) return;
    std::vector<Network::Session*> sessions;
    try {
        client->getSessions(sessions);
    } catch (const XRuntime&) {
        sessions.clear();
        if (lastAddress_.isEmpty()) {
            try {
                client->connectTcp(String());
                client->getSessions(sessions);
            } catch (const XRuntime&) {
                // Off before the box opens: otherwise a tick during its modal run would fail the
                // same way and open another box over it.
                refresh_ = 0;
                const Callback alive = liveness(this);
                showErrorBox(this, String("Disconnected from TCP/IP"));
                if (alive.target()) close(closeLeft);
                return;
            }
        } else {
            refresh_ = 0;
            const Callback alive = liveness(this);
            const std::string text = "Could not connect to IP address: " + std::string(lastAddress_.c_str()) +
                                     ", it may not exist";
            showErrorBox(this, String(text.c_str()));
            if (!alive.target()) return;
            refresh_ = 1;
            addressBox_->setText(String());
            // Emptying this also changes how the next failure is treated: it then counts as a lost
            // local network and no longer as a bad address.
            lastAddress_ = String();
            sessions.clear();
            try {
                client->connectTcp(String());
            } catch (const XRuntime&) {
                // The next refresh retries without address and ends the
                // screen if the network stays away.
            }
        }
    }
    // The rows are rebuilt on each refresh, so the selection is carried over by comparing
    // sessions, not by position. With B selected in A, B and a new listing of C, A, B, found
    // becomes 2. This must happen before setItems replaces the row that holds the kept session.
    int32_t found = -1;
    if (const WListItem* selected = list_->selectedItem()) {
        const Network::Session& kept = static_cast<const WGameItem*>(selected)->session();
        for (size_t i = 0; i < sessions.size() && found < 0; ++i)
            if (sessions[i] && sessions[i]->equals(kept)) found = int32_t(i);
    }
    std::vector<WListItem*> rows;
    rows.reserve(sessions.size());
    for (const Network::Session* s : sessions)
        if (s) rows.push_back(new WGameItem(*s, makeCallback(this, &WMultiSetup::onSelectSession),
                                            makeCallback(this, &WMultiSetup::onJoin)));
    // Each row holds its own clone of its session, so the rows do not depend on the pointers in
    // the listing.
    list_->setItems(rows);
    list_->selectIndex(found, false);
    // Join follows the kept selection: when the selected session has left the listing, the button
    // goes with it.
    if (found >= 0)
        joinButton_->show();
    else
        joinButton_->hide();
}

void WMultiSetup::onSelectSession(Event*) { joinButton_->show(); }

void WMultiSetup::onName(Event*) {
    playerName_ = nameBox_->getText();
    // Written through at once, so a changed name stays in the options even if the player then
    // leaves with Cancel.
    options.name = playerName_;
}

void WMultiSetup::onAddress(Event*) {
    const String typed = addressBox_->getText();
    // A commit with unchanged text must not tear down a working connection and start it again.
    if (typed == lastAddress_) return;
    // Recorded before the connection is tried, because refreshServers uses it to tell a failed
    // typed address from a lost local network.
    lastAddress_ = typed;
    try {
        client->connectTcp(typed);
    } catch (const XRuntime& e) {
        // A mistyped address is the player's to mend, not the program's end.
        refresh_ = 0;
        const Callback alive = liveness(this);
        showExceptionBox(this, e);
        if (!alive.target()) return;
        refresh_ = 1;
        addressBox_->setText(String());
        // The refused address is forgotten as well as cleared from the box, so typing the same one
        // again counts as new and is tried again.
        lastAddress_ = String();
        try {
            client->connectTcp(String());
        } catch (const XRuntime&) {
            // The refresh recovers or ends the screen.
        }
    }
}

void WMultiSetup::putNameInSlot() {
    char* field = client->playerInfo.name;
    // One byte is kept back for the terminator. Clearing the whole field first supplies that zero
    // and removes the tail of a longer earlier name.
    const size_t n = std::min<size_t>(playerName_.length(), sizeof client->playerInfo.name - 1);
    std::memset(field, 0, sizeof client->playerInfo.name);
    if (n) std::memcpy(field, playerName_.c_str(), n);
}

// One flag for the whole run, shared by all instances of the screen. It is returned by reference
// so that it can also be set through this call.
bool& WMultiSetup::nameAsked() {
    static bool asked = false;
    return asked;
}

bool WMultiSetup::askNameOnce() {
    if (nameAsked() || !(playerName_ == String(defaultName))) return true;
    // Marked before the box opens, so a cancelled question counts as asked: the next Host or Join
    // goes ahead with the default name.
    nameAsked() = true;
    const Callback alive = liveness(this);
    const uint8_t refreshing = refresh_;
    refresh_ = 0;
    // The password prompt's look and keys, unmasked, starting with the name.
    auto* box = new WJoinPasswordBox(this, multiText(askNameKey));
    box->passwordBox()->setMasked(false);
    box->passwordBox()->setText(playerName_);
    const int32_t code = box->doModal();
    // The liveness test has to come first, since stateFlags reads the window itself. The switch is
    // not restored on a screen that is going away.
    if (!alive.target() || (stateFlags() & queuedForDeletion)) return false;
    refresh_ = refreshing;
    if (code != closeOk) return false;
    const std::string typed = box->passwordBox()->getText().c_str();
    // A name of spaces alone leaves the default in place and still lets the Host or Join go on.
    const size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) return true;
    // Leading spaces are dropped before the length is limited, so they do not use it up: two
    // spaces and "Ann" give first = 2 and the name "Ann". Trailing spaces stay.
    const std::string name = typed.substr(first, std::min<size_t>(typed.size() - first, Options::maxNameLength));
    playerName_ = String(name.c_str());
    options.name = playerName_;
    nameBox_->setText(playerName_);
    return true;
}

void WMultiSetup::onJoin(Event*) {
    const WListItem* selected = list_->selectedItem();
    if (!selected) return;
    if (!askNameOnce()) return;
    // Looked up again because the name box may have run its own loop since the first check; the
    // earlier row pointer is not used after it.
    if (!list_->selectedItem()) return;
    // A copy: the rows may be replaced while a box is open.
    const std::unique_ptr<Network::Session> session(
        static_cast<const WGameItem*>(list_->selectedItem())->session().clone());
    refresh_ = 0;
    const Callback alive = liveness(this);
    // Only a wrong password for a protected session goes round again and asks anew. Success leaves
    // the loop, and a cancel or another error switches the refresh back on and returns to the
    // list.
    for (;;) {
        String password;
        if (session->passwordRequired) {
            bool confirmed = false;
            const String title = multiText("multiplayerPassword");
            password = WJoinPasswordBox::ask(this, title, &confirmed);
            if (!alive.target() || (stateFlags() & queuedForDeletion)) return;
            if (!confirmed) {
                refresh_ = 1;
                return;
            }
        }
        try {
            client->join(password, session.get());
            break;
        } catch (const XRuntime& e) {
            // The waiting time is read from the client's network, so this branch needs one;
            // without it the error is shown like the others.
            if (e.what() == String("net_lockedOut") && client->network()) {
                // The table's text with the seconds the host gave.
                std::string text = language.getErrorText(e.what()).c_str();
                // The number replaces the two characters of the placeholder: "wait %d seconds"
                // with 30 becomes "wait 30 seconds". A text without the placeholder is shown
                // unchanged.
                if (const size_t at = text.find("%d"); at != std::string::npos)
                    text.replace(at, 2, std::to_string(client->network()->lockoutSeconds));
                MV_WARNING("%s", e.what().c_str());
                showMessageBox(this, String(text.c_str()), closeOk, Point{0, 0});
            } else {
                showExceptionBox(this, e);
            }
            if (!alive.target()) return;
            if (!session->passwordRequired || e.what() != String("net_incorrectPassword")) {
                refresh_ = 1;
                return;
            }
        }
    }
    // The slot must hold the name before the player info is sent. The refresh stays off from here,
    // as the screen is closing.
    putNameInSlot();
    client->sendPlayerInfo();
    close(closeOk);
}

void WMultiSetup::onHost(Event*) {
    if (!askNameOnce()) return;
    refresh_ = 0;
    const Callback alive = liveness(this);
    auto* box = new WCreateServerBox(this, String("Unnamed"));
    const int32_t code = box->doModal();
    if (!alive.target() || (stateFlags() & queuedForDeletion)) return;
    refresh_ = 1;
    if (code != closeOk) return;
    const String name = box->nameBox()->getText();
    const String password = box->passwordBox()->getText();
    // Lets go of the network used for listing before the server is set up. From here a failure has
    // to connect again, which the catch below does.
    client->detach();
    // Owned by this function until setServer passes it to the client, so a failure before that has
    // to delete it.
    auto* server = new Server();
    try {
        server->openLocal();
        // The server takes its own reference; this one goes with the scope.
        const RefPtr<Network> tcp(Client::createTcpNetwork());
        server->addNetwork(tcp.get());
        server->host(name, password);
    } catch (const XRuntime& e) {
        // Deleted before a box opens, so the half-started server does not live on while the
        // message is being read.
        delete server;
        refresh_ = 0;
        if (e.what() == String(portInUseKey)) {
            // Which port: the player may free it or choose another.
            std::string text = language.getErrorText(e.what()).c_str();
            if (const size_t at = text.find("%d"); at != std::string::npos)
                text.replace(at, 2, std::to_string(options.network.effectivePort()));
            MV_WARNING("%s", e.what().c_str());
            showMessageBox(this, String(text.c_str()), closeOk, Point{0, 0});
        } else {
            showExceptionBox(this, e);
        }
        if (!alive.target()) return;
        refresh_ = 1;
        try {
            // Brings back the listing network given up by detach. If that fails too, there is
            // nothing left to list and the screen closes.
            client->connectTcp(String());
        } catch (const XRuntime&) {
            close(closeLeft);
        }
        return;
    }
    client->openLocal();
    // The client reaches its own server through the in-process network and joins with the password
    // just set, since the host has to pass the same check as other players.
    client->setServer(server);
    // The in-process network's one session (session 0).
    client->join(password, nullptr);
    putNameInSlot();
    client->sendPlayerInfo();
    close(closeOk);
}

void WMultiSetup::onCancel(Event*) { close(closeLeft); }

bool WMultiSetup::onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) {
    // The window sees the key only when the developer keys have not taken it.
    return offerDeveloperKey(DeveloperPlace::menus, key, modifiers, this) ||
           WWindow::onKeyRelease(key, character, modifiers);
}

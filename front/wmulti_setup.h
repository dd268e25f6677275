#pragma once
// The multiplayer screen: the player's name, the sessions the network
// lists (refreshed every second, on the local network or at a typed
// address), joining one (asking for its password when it has one) or
// hosting a new one. It closes with 4 after a successful join or host (the
// Client then holds its network, and on the host its local Server) and
// with 0x10 otherwise: Cancel, or a network that cannot be started again.
//
// A password lives only in a masked edit box and in the call that hands it
// to the transport: it is never stored, logged or copied to the clipboard.
#include <cstdint>
#include <memory>

#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wwindow.h"
#include "morvane/network/network.h"
#include "morvane/time/time_manager.h"

class Client;
class DrawContext;
class WEditBox;
class WZEMButton;
class WZEMEditBox;

// Draws a list row holding one name: the window fill, then the name as
// plain text (no markup) in the console font, 2 pixels from the left, on a
// selection box when the row is selected. The name is cut at nameRight
// (0: the row's right edge).
void drawNameRow(DrawContext& dc, WWindow* row, const String& name, bool selected, const Vec3& textColor,
                 int32_t nameRight = 0);

// One session row, 20 pixels high; it owns a copy of its session. The name
// fills the name column and the player count stands under the screen's
// players heading.
class WGameItem : public WListItem {
public:
    static constexpr int32_t rowHeight = 20;
    // The players column's left edge in a row: the heading's x in the
    // screen less the list's.
    static constexpr int32_t playersColumn = 620 - 402;
    // "players/most" as the host published them in the listing, else as
    // the transport counts them; empty when the session carries neither.
    static String playersText(const Network::Session& session);
    WGameItem(const Network::Session& session, const Callback& onSelect, const Callback& onActivate);
    ~WGameItem() override;
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    const Network::Session& session() const { return *session_; }

private:
    std::unique_ptr<Network::Session> session_;
};

// The host dialog: a session name and a masked password; OK closes with 4,
// Cancel with 0x10. It opens typing into the name; Enter presses OK,
// Escape Cancel.
class WCreateServerBox : public WPicture {
public:
    static constexpr const char* picture = "gui/back/createServer";
    WCreateServerBox(WWindow* parent, const String& defaultName);
    ~WCreateServerBox() override;

    WZEMEditBox* nameBox() const { return nameBox_; }
    WZEMEditBox* passwordBox() const { return passwordBox_; }

private:
    WZEMEditBox* nameBox_ = nullptr;
    WZEMEditBox* passwordBox_ = nullptr;
};

// The join's password prompt in the look of the host dialog: the prompt
// over a masked box, OK and Cancel; OK or Return in the box closes with 4,
// Cancel or Escape with 0x10. Centred on its parent.
class WJoinPasswordBox : public WPicture {
public:
    static constexpr const char* picture = "gui/back/joinPassword";
    WJoinPasswordBox(WWindow* parent, const String& prompt);
    ~WJoinPasswordBox() override;

    void onDoModal() override;
    bool keyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // The box's Return.
    void onEntry(Event* event);

    WZEMEditBox* passwordBox() const { return passwordBox_; }
    WZEMButton* okButton() const { return ok_; }
    WZEMButton* cancelButton() const { return cancel_; }

    // Runs the prompt modally on the parent: the typed password, and in
    // *confirmed whether OK or Return closed it.
    static String ask(WWindow* parent, const String& prompt, bool* confirmed);

private:
    WZEMEditBox* passwordBox_ = nullptr;
    WZEMButton* ok_ = nullptr;
    WZEMButton* cancel_ = nullptr;
};

class WMultiSetup : public WWindow {
public:
    static constexpr const char* picture = "gui/back/multi";
    static constexpr int32_t refreshMs = 1000;
    // Close code of Cancel and of a network lost for good.
    static constexpr int32_t closeLeft = 0x10;

    // 800 by 600 in the parent, the Client's own window. Refreshes once at
    // once, then every second.
    WMultiSetup(WWindow* parent, Client* client);
    ~WMultiSetup() override;

    // The timer's callback; nothing while the refresh switch is clear.
    void refreshServers();
    void onRefreshTimer(Event* event);
    // The name box's commit: the screen's and the options' player name.
    void onName(Event* event);
    // The address box's commit: a new address gets a new TCP/IP network; a
    // refused one is shown and emptied.
    void onAddress(Event* event);
    // Joins the selected session (asking for its password when it has one);
    // closes with 4 once joined.
    void onJoin(Event* event = nullptr);
    // Asks for a session name and password, hosts on the in-process and the
    // TCP/IP networks, joins the local session and closes with 4.
    void onHost(Event* event = nullptr);
    void onCancel(Event* event = nullptr);
    // A row's select callback: shows Join.
    void onSelectSession(Event* event);
    // The menus' developer keys reach the list's own loop too.
    bool onKeyRelease(uint8_t key, uint8_t character, uint16_t modifiers) override;

    // The player's name in the client's own slot: at most 31 characters and
    // a terminating zero.
    void putNameInSlot();
    // A name still the default ("Unnamed", which every new player has) is
    // asked about once a run, at the first Host or Join, in a box that
    // starts with it; the answer becomes the player's name (the options'
    // too). False when the player cancelled the box (or the screen went
    // meanwhile): the Host or Join goes no further.
    bool askNameOnce();
    static bool& nameAsked();
    static constexpr const char* defaultName = "Unnamed";
    static constexpr const char* askNameKey = "multiplayerAskName";
    // Shows the menu state's multiplayerNotice over the screen, once.
    void onNoticeTimer(Event* event);
    // A port another program holds: said with the port.
    static constexpr const char* portInUseKey = "net_portInUse";

    Client* client;
    WListBox* sessionList() const { return list_; }
    WZEMEditBox* nameBox() const { return nameBox_; }
    WZEMEditBox* addressBox() const { return addressBox_; }
    WZEMButton* joinButton() const { return joinButton_; }
    WZEMButton* hostButton() const { return hostButton_; }
    WZEMButton* cancelButton() const { return cancelButton_; }
    const String& lastAddress() const { return lastAddress_; }
    const String& playerName() const { return playerName_; }
    bool refreshing() const { return refresh_ != 0; }

private:
    PeriodicTimer timer_;
    PeriodicTimer noticeTimer_;
    WListBox* list_ = nullptr;
    WZEMEditBox* addressBox_ = nullptr;
    WZEMEditBox* nameBox_ = nullptr;
    WZEMButton* joinButton_ = nullptr;
    WZEMButton* hostButton_ = nullptr;
    WZEMButton* cancelButton_ = nullptr;
    String lastAddress_;
    String playerName_;
    uint8_t refresh_ = 0;
};

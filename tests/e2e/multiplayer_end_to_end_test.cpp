// The multiplayer screens between two programs on loopback, each under its
// own virtual X server with its own user folder: a session with a
// password, a wrong password refused, the right one let in, and the host
// leaving the guest's lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_kit.h"

// A named namespace: the e2e tests build as one unity group, and the
// other files' helpers live in their anonymous namespaces.
namespace multiplayer_e2e {

using e2e::Region;
using e2e::Seat;
using e2e::Step;
using e2e::sameFuzzPercent;

// The lobby's players list: 15-pixel rows from (25, 109), each name drawn
// from the row's left.
Region lobbyRow(int32_t i) { return {25, 109 + 15 * i, 200, 15}; }
const Region lobbyPlayers{25, 109, 250, 86};
// The multiplayer screen's session list: 20-pixel rows from y = 114.
Region sessionRow(int32_t i) { return {395, 114 + 20 * i, 220, 16}; }
// The join's password prompt, 200 by 100, centred.
const Region prompt{300, 250, 200, 100};
// The screens' titles: "Multiplayer" on the one, "Game Set-up" on the lobby.
const Region screenTitle{0, 0, 800, 50};

class MultiplayerEndToEnd : public e2e::PlayersTest {
protected:
    // The message box: its picture centred in the window, its text
    // (30, 25)-(376, 119) inside it.
    static Region messageBox() {
        const e2e::PictureSize box = e2e::zarSize(e2e::corePath("gui/back/error.zar"));
        return {400 - box.width / 2, 300 - box.height / 2, box.width, box.height};
    }
    static Region messageText() {
        const Region box = messageBox();
        return {box.x + 30, box.y + 25, 346, 94};
    }
    // The strip of the message box above the password prompt, which the
    // prompt alone leaves as it was.
    static Region boxAbovePrompt() {
        const Region box = messageBox();
        return {box.x, box.y, box.w, prompt.y - box.y};
    }

    // Whether the lobby's players list in the picture holds names in
    // exactly its first `rows` rows: each apart from the row after them,
    // the next as empty as that one. The figures in *measured.
    static bool listsNames(Seat& seat, const std::string& shot, int32_t rows, std::string* measured) {
        const Region empty = lobbyRow(rows + 1);
        bool lists = true;
        measured->clear();
        for (int32_t i = 0; i <= rows; ++i) {
            const int64_t apart = seat.differing(shot, lobbyRow(i), shot, empty, sameFuzzPercent);
            lists = lists && (i < rows ? apart >= 20 : apart == 0);
            *measured += (i ? ", row " : "row ") + std::to_string(i) + ": " + std::to_string(apart);
        }
        *measured += " pixels apart from row " + std::to_string(rows + 1);
        return lists;
    }
    // The line an error box writes to the output with its text's key.
    static std::string boxLine(const std::string& key) { return "warning: " + key; }
    static size_t occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(MultiplayerEndToEnd, WrongPasswordRefusedRightOneJoinsHostLeavingClosesTheGuestsLobby) {
    const int32_t port = e2e::freeLoopbackPort();
    // The guest's own listings go to a port where nothing answers: the
    // session can only come from the address it types.
    int32_t guestPort = e2e::freeLoopbackPort();
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    ASSERT_GT(port, 0) << "no free loopback port";
    ASSERT_TRUE(guestPort > 0 && guestPort != port) << "no second free loopback port";
    Seat& host = *first_;
    host.rename("host");
    Seat& guest = addSeat("guest");
    writeSettings(host, port);
    writeSettings(guest, guestPort);

    if (!startSeat(host, {"--port", std::to_string(port)}) || !startSeat(guest, {})) return;
    if (!skipIntro(host) || !skipIntro(guest)) return;

    const e2e::PictureSize big = e2e::faceSize("big"), small = e2e::faceSize("small");
    std::string hostLobby;
    if (!step("host: Multiplayer, name \"host\", Host \"test\" with the password \"pw\": the lobby lists the host", 30,
              [&](Step& s) -> std::string {
                  const std::string title = host.picture("title_before_multi");
                  pressTitleButton(host, e2e::titleMultiplayer);
                  int64_t changed = -1;
                  if (!waitChange(host, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
                      return "expected the multiplayer screen; " + std::to_string(changed) + " pixels changed; " +
                             s.why();
                  const std::string multi = host.picture("multiplayer");
                  host.click(167, 110);
                  host.type("host");
                  host.key("Return");
                  host.click(280 + big.width / 2, 432 + big.height / 2);
                  if (!waitChange(host, s, multi, {250, 250, 400, 150}, 1000, "host_dialog", &changed))
                      return "expected the host dialog at (250,250); " + std::to_string(changed) + " pixels; " +
                             s.why();
                  // An edit box holds the pointer until Return: a click
                  // elsewhere would only end its edit.
                  host.click(450, 307);
                  host.type("test");
                  host.key("Return");
                  host.click(450, 359);
                  host.type("pw");
                  host.key("Return");
                  host.picture("host_dialog_filled");
                  host.click(277 + small.width / 2, 377 + small.height / 2);
                  std::string rows;
                  int64_t retitled = -1;
                  if (!s.until([&] {
                          hostLobby = host.picture("lobby_one_player");
                          if (hostLobby.empty()) return false;
                          retitled = host.differing(multi, screenTitle, hostLobby, screenTitle, sameFuzzPercent);
                          return retitled > 500 && listsNames(host, hostLobby, 1, &rows);
                      }))
                      return "expected the lobby with one name; " + std::to_string(retitled) +
                             " pixels of the title changed, " + rows + "; " + s.why();
                  return "";
              }))
        return;

    // The list before the address (no prompt over it), the session
    // selected, the prompt; and whether the prompt came before Join was
    // pressed (two clicks on the row that a busy program takes in one
    // frame are a double click, which joins at once).
    std::string unlisted, selected, asked;
    bool askedEarly = false;
    if (!step("guest: Multiplayer, name \"guest\", no session until the host's address and port are typed", 30,
              [&](Step& s) -> std::string {
                  const std::string title = guest.picture("title_before_multi");
                  pressTitleButton(guest, e2e::titleMultiplayer);
                  int64_t changed = -1;
                  if (!waitChange(guest, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
                      return "expected the multiplayer screen; " + std::to_string(changed) + " pixels; " + s.why();
                  guest.click(167, 110);
                  guest.type("guest");
                  guest.key("Return");
                  // Two refreshes of the list with no address.
                  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                  const std::string empty = unlisted = guest.picture("no_address");
                  const int64_t before = guest.differing(empty, sessionRow(0), empty, sessionRow(1), sameFuzzPercent);
                  if (before != 0)
                      return "expected an empty list without the address; its first row is " + std::to_string(before) +
                             " pixels apart from its second";
                  guest.click(560, 396);
                  guest.type("127.0.0.1:" + std::to_string(port));
                  guest.key("Return");
                  if (!s.until([&] {
                          const std::string shot = guest.picture("session_listed");
                          changed = shot.empty() ? -1
                                                 : guest.differing(shot, sessionRow(0), shot, sessionRow(1),
                                                                   sameFuzzPercent);
                          return changed > 20;
                      }))
                      return "expected the session in the list's first row; " + std::to_string(changed) +
                             " pixels apart from the empty second row; " + s.why();
                  // Join shows once the row is selected; the list's refresh
                  // each second may take a click that came before it.
                  if (!s.until([&] {
                          guest.click(420, 122);
                          selected = guest.picture("session_selected");
                          if (selected.empty()) return false;
                          askedEarly = guest.differing(empty, prompt, selected, prompt, sameFuzzPercent) > 1000;
                          changed = guest.differing(empty, selected, 542, 432, big.width, big.height, sameFuzzPercent);
                          return askedEarly || changed > 500;
                      }))
                      return "expected Join at (542,432) once the session is selected; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  return "";
              }))
        return;

    std::string wrongBox;
    if (!step("guest: Join, the password prompt, \"px\": the incorrect-password box; the host lists one name", 30,
              [&](Step& s) -> std::string {
                  if (!askedEarly) guest.click(542 + big.width / 2, 432 + big.height / 2);
                  guest.moveTo(790, 590);
                  int64_t changed = -1;
                  if (!waitChange(guest, s, unlisted, prompt, 1000, "password_prompt", &changed))
                      return "expected the password prompt at (300,250); " + std::to_string(changed) + " pixels; " +
                             s.why();
                  asked = guest.picture("password_prompt");
                  const int64_t strip = guest.differing(selected, boxAbovePrompt(), asked, boxAbovePrompt(),
                                                        sameFuzzPercent);
                  if (strip != 0)
                      return "expected the prompt alone, not a box around it; " + std::to_string(strip) +
                             " pixels changed above it";
                  guest.type("px");
                  guest.key("Return");
                  const Region above = boxAbovePrompt();
                  if (!waitChange(guest, s, asked, above, above.w * above.h / 2, "wrong_password_box", &changed))
                      return "expected the message box over the prompt; " + std::to_string(changed) + " of " +
                             std::to_string(above.w * above.h) + " pixels changed above it; " + s.why();
                  const std::string wrongLine = boxLine("net_incorrectPassword");
                  if (!s.until([&] { return guest.output().find(wrongLine) != std::string::npos; }))
                      return "expected \"" + wrongLine + "\" in the guest's output; " + s.why();
                  // The box's frame may show before its text is drawn.
                  int64_t text = -1;
                  if (!s.until([&] {
                          wrongBox = guest.picture("wrong_password_box");
                          text = wrongBox.empty() ? -1
                                                  : guest.differing(asked, messageText(), wrongBox, messageText(),
                                                                    sameFuzzPercent);
                          return text >= 200;
                      }))
                      return "expected the box's text in its region; " + std::to_string(text) + " pixels changed; " +
                             s.why();
                  // The refused guest never joined: the host's lobby lists one
                  // name, looked at after the guest has heard the refusal.
                  std::string rows;
                  const std::string hostShot = host.picture("lobby_after_wrong_password");
                  if (!listsNames(host, hostShot, 1, &rows)) return "expected the host's lobby with one name; " + rows;
                  return "";
              }))
        return;

    if (!step("guest: Return closes the box, the prompt asks again, \"pw\": both lobbies list both names", 30,
              [&](Step& s) -> std::string {
                  guest.key("Return");
                  int64_t strip = -1, shown = -1;
                  if (!s.until([&] {
                          const std::string shot = guest.picture("password_prompt_again");
                          if (shot.empty()) return false;
                          strip = guest.differing(asked, boxAbovePrompt(), shot, boxAbovePrompt(), sameFuzzPercent);
                          shown = guest.differing(unlisted, prompt, shot, prompt, sameFuzzPercent);
                          return strip == 0 && shown > 1000;
                      }))
                      return "expected the box gone and the prompt again; " + std::to_string(strip) +
                             " pixels above the prompt differ from the first prompt's, " + std::to_string(shown) +
                             " of the prompt's region from the list's; " + s.why();
                  guest.type("pw");
                  guest.key("Return");
                  std::string guestRows, hostRows, guestLobby, hostBoth;
                  int64_t title = -1;
                  if (!s.until([&] {
                          guestLobby = guest.picture("lobby_two_players");
                          if (guestLobby.empty()) return false;
                          title = guest.differing(hostLobby, screenTitle, guestLobby, screenTitle, sameFuzzPercent);
                          return title == 0 && listsNames(guest, guestLobby, 2, &guestRows);
                      }))
                      return "expected the guest's lobby with two names; " + std::to_string(title) +
                             " pixels of the title differ from the host's lobby's, " + guestRows + "; " + s.why();
                  if (!s.until([&] {
                          hostBoth = host.picture("lobby_two_players");
                          return !hostBoth.empty() && listsNames(host, hostBoth, 2, &hostRows);
                      }))
                      return "expected the host's lobby with two names; " + hostRows + "; " + s.why();
                  // The host's name first on both screens, as its lobby showed
                  // it alone, and the same names on both.
                  const int64_t first = host.differing(hostLobby, lobbyRow(0), hostBoth, lobbyRow(0), sameFuzzPercent);
                  if (first != 0)
                      return "expected the host's own row as before the join; " + std::to_string(first) +
                             " pixels differ";
                  const int64_t apart =
                      guest.differing(guestLobby, lobbyPlayers, hostBoth, lobbyPlayers, sameFuzzPercent);
                  if (apart != 0)
                      return "expected the same players on both screens; " + std::to_string(apart) + " pixels differ";
                  return "";
              }))
        return;

    if (!step("host: Leave: the host's title; the guest's lobby closes with the host-gone box over its title", 30,
              [&](Step& s) -> std::string {
                  host.click(18 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return showsTitle(host, "title_after_leave"); }))
                      return "expected the host's title; " + s.why();
                  const std::string goneLine = boxLine("net_sessionLost");
                  if (!s.until([&] { return guest.output().find(goneLine) != std::string::npos; }))
                      return "expected \"" + goneLine + "\" in the guest's output; " + s.why();
                  // The title behind the box, left of it, and the box's own
                  // text, not the password's.
                  const Region box = messageBox(), left{0, 0, box.x, 560};
                  int64_t behind = -1, text = -1;
                  if (!s.until([&] {
                          guest.moveTo(790, 590);
                          const std::string shot = guest.picture("host_gone_box");
                          if (shot.empty()) return false;
                          behind = guest.differing(shot, left, e2e::corePath("gui/back/title_screen.jpg"), left,
                                                   e2e::jpegFuzzPercent);
                          text = guest.differing(wrongBox, messageText(), shot, messageText(), sameFuzzPercent);
                          return behind == 0 && text > 100;
                      }))
                      return "expected the title left of the box and another text in it; " + std::to_string(behind) +
                             " pixels differ from the title, " + std::to_string(text) +
                             " from the incorrect-password text; " + s.why();
                  const size_t wrong = occurrences(guest.output(), boxLine("net_incorrectPassword"));
                  if (wrong != 1)
                      return "expected one incorrect-password box in the guest's output; measured " +
                             std::to_string(wrong);
                  return "";
              }))
        return;

    step("guest: Return closes the box: the title; neither program reports a fatal error", 20,
         [&](Step& s) -> std::string {
             guest.key("Return");
             if (!s.until([&] { return showsTitle(guest, "title_after_box"); }))
                 return "expected the guest's title; " + s.why();
             for (Seat* seat : {&host, &guest})
                 for (const char* line : {"fatal", "Fatal", "FATAL"})
                     if (seat->output().find(line) != std::string::npos)
                         return std::string("expected no \"") + line + "\" in the " + seat->name() + "'s output";
             return "";
         });
}

}  // namespace multiplayer_e2e

// The multiplayer screens between two programs on loopback, each under its
// own virtual X server with its own user folder: a session with a
// password, the prompt's ways out, a wrong password refused, the right one
// let in, and the host leaving the guest's lobby; the lobby's columns,
// computer players, a Start refused for too many players and Kick; and one
// program playing the skirmish against a computer player.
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
// Their names, left of the mark each program puts on its own row.
const Region lobbyNames{25, 109, 148, 86};
// The multiplayer screen's session list: 20-pixel rows from y = 114.
Region sessionRow(int32_t i) { return {395, 114 + 20 * i, 220, 16}; }
// The join's password prompt, centred.
Region prompt() {
    // The window is 800 by 600, and the box's size is read from the prompt's own picture, so the
    // region follows the art. A box of 300 by 120 would start at (250, 240).
    const e2e::PictureSize box = e2e::zarSize(e2e::corePath("gui/back/joinPassword.zar"));
    return {(800 - box.width) / 2, (600 - box.height) / 2, box.width, box.height};
}
// The screens' titles: "Multiplayer" on the one, "Game Set-up" on the lobby.
const Region screenTitle{0, 0, 800, 50};

// The tests judge each program from outside: by comparing regions of its screen pictures pixel by
// pixel, and by looking for lines in its output. The helpers here give the regions and the two
// kinds of look. They are static and keep no state; the reference pictures live in each test and
// are handed in.
class MultiplayerEndToEnd : public e2e::PlayersTest {
protected:
    // The message box: its picture centred in the window, its text
    // (30, 25)-(376, 119) inside it.
    static Region messageBox() {
        // Halves the size before subtracting, where prompt() halves after it, so an odd size lands
        // a pixel apart: a width of 301 starts at 250 here and at 249 there. Keep the two forms as
        // they are unless the regions are checked against the screen again.
        const e2e::PictureSize box = e2e::zarSize(e2e::corePath("gui/back/error.zar"));
        return {400 - box.width / 2, 300 - box.height / 2, box.width, box.height};
    }
    // The width and height are the differences of the two corners: 376 - 30 = 346 and 119 - 25 =
    // 94. The frame is left out, so a box whose frame is up but whose text is not yet drawn can be
    // told from a finished one.
    static Region messageText() {
        const Region box = messageBox();
        return {box.x + 30, box.y + 25, 346, 94};
    }
    // The strip of the message box above the password prompt, which the
    // prompt alone leaves as it was.
    static Region boxAbovePrompt() {
        // Both boxes are centred on the same point, so the strip has a height only while the
        // message box is the taller one. With heights of 200 and 120 the box starts at y = 200,
        // the prompt at 240, and the strip is 40 rows high.
        const Region box = messageBox();
        return {box.x, box.y, box.w, prompt().y - box.y};
    }

    // Whether the lobby's players list in the picture holds names in
    // exactly its first `rows` rows: each apart from the row after them,
    // the next as empty as that one. The figures in *measured.
    static bool listsNames(Seat& seat, const std::string& shot, int32_t rows, std::string* measured) {
        // The reference is a row of the same picture, two below the last name, so no stored
        // picture of an empty list is needed. With `rows` = 2, rows 0 and 1 must each differ from
        // row 3 by at least 20 pixels, and row 2 must not differ at all. This rests on the list's
        // background being alike from row to row.
        const Region empty = lobbyRow(rows + 1);
        bool lists = true;
        // Emptied on each call, so a caller that polls is left with the figures of its last look,
        // not of every look.
        measured->clear();
        for (int32_t i = 0; i <= rows; ++i) {
            const int64_t apart = seat.differing(shot, lobbyRow(i), shot, empty, sameFuzzPercent);
            // A row that fails does not end the loop: the figures of the remaining rows are still
            // wanted for the failure message.
            lists = lists && (i < rows ? apart >= 20 : apart == 0);
            *measured += (i ? ", row " : "row ") + std::to_string(i) + ": " + std::to_string(apart);
        }
        *measured += " pixels apart from row " + std::to_string(rows + 1);
        return lists;
    }
    // The line an error box writes to the output with its text's key.
    static std::string boxLine(const std::string& key) { return "warning: " + key; }
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa". The output only grows during a run, so callers compare the count with
    // an expected total or with an earlier count.
    static size_t occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// Each step returns an empty string when it passed and the reason when it did not, and a failed
// step ends the test, because the later ones need what it left behind. That is both the screen the
// programs stand on and the pictures kept as references: hostLobby, unlisted, selected, asked and
// wrongBox.
TEST_F(MultiplayerEndToEnd, WrongPasswordRefusedRightOneJoinsHostLeavingClosesTheGuestsLobby) {
    const int32_t port = e2e::freeLoopbackPort();
    // The guest's own listings go to a port where nothing answers: the
    // session can only come from the address it types.
    int32_t guestPort = e2e::freeLoopbackPort();
    // The second request may be answered with the first port again, so it is repeated up to ten
    // times. Should the two still be equal, the assertion below ends the test, since the guest
    // must not listen for sessions on the host's port.
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    ASSERT_GT(port, 0) << "no free loopback port";
    ASSERT_TRUE(guestPort > 0 && guestPort != port) << "no second free loopback port";
    Seat& host = *first_;
    host.rename("host");
    Seat& guest = addSeat("guest");
    writeSettings(host, port);
    writeSettings(guest, guestPort);

    // Only the host gets the port on its command line. The guest is not started at all when the
    // host failed to start.
    if (!startSeat(host, {"--port", std::to_string(port)}) || !startSeat(guest, {})) return;
    if (!skipIntro(host) || !skipIntro(guest)) return;

    // The numbers in the clicks below are the buttons' top left corners; half the face's size is
    // added to hit the middle. With a big face of 150 by 40, the corner (280, 432) would give a
    // click at (355, 452).
    const e2e::PictureSize big = e2e::faceSize("big"), small = e2e::faceSize("small");
    std::string hostLobby;
    if (!step("host: Multiplayer, name \"host\", Host \"test\" with the password \"pw\": the lobby lists the host", 30,
              [&](Step& s) -> std::string {
                  // Taken before the button is pressed: the wait below measures change against
                  // this picture, and one taken afterwards might already show the new screen.
                  const std::string title = host.picture("title_before_multi");
                  pressTitleButton(host, e2e::titleMultiplayer);
                  int64_t changed = -1;
                  // The region is the whole window of 480000 pixels, and about a fifth of it must
                  // change. A button lighting up is far too small to pass for a new screen.
                  if (!waitChange(host, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
                      return "expected the multiplayer screen; " + std::to_string(changed) + " pixels changed; " +
                             s.why();
                  // Serves twice: the host dialog is found as a change from this picture, and
                  // later the lobby's title is found as a change from this screen's title.
                  const std::string multi = host.picture("multiplayer");
                  host.click(167, 110);
                  host.type("host");
                  host.key("Return");
                  host.click(280 + big.width / 2, 432 + big.height / 2);
                  if (!waitChange(host, s, multi, {250, 250, 400, 150}, 1000, "host_dialog", &changed))
                      return "expected the host dialog at (250,250); " + std::to_string(changed) + " pixels; " +
                             s.why();
                  fillHostDialog(host, "test", "pw");
                  host.picture("host_dialog_filled");
                  host.click(277 + small.width / 2, 377 + small.height / 2);
                  std::string rows;
                  int64_t retitled = -1;
                  // The picture is stored in the outer hostLobby on every look, so the one that
                  // remains is the one that passed. Later steps use it as the reference for the
                  // lobby's title and for the host's own row.
                  if (!s.until([&] {
                          hostLobby = host.picture("lobby_one_player");
                          if (hostLobby.empty()) return false;
                          retitled = host.differing(multi, screenTitle, hostLobby, screenTitle, sameFuzzPercent);
                          // The list is examined only once the title has changed, as the same
                          // pixels mean something else on another screen. An empty `rows` in the
                          // failure message therefore tells that the lobby's title was never seen.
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
    // Found out while the session is being selected, and cleared by the step that tries the
    // prompt's ways out, which leaves the prompt closed.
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
                  // Kept under two names: `empty` for this step, and `unlisted` for the later
                  // steps, which need the screen as it looks with no prompt over it.
                  const std::string empty = unlisted = guest.picture("no_address");
                  // Rows 0 and 1 come from one picture, so a difference of zero means that the
                  // first row shows nothing the second does not. The same measure, turned round,
                  // finds the session below.
                  const int64_t before = guest.differing(empty, sessionRow(0), empty, sessionRow(1), sameFuzzPercent);
                  if (before != 0)
                      return "expected an empty list without the address; its first row is " + std::to_string(before) +
                             " pixels apart from its second";
                  guest.click(560, 396);
                  guest.type("127.0.0.1:" + std::to_string(port));
                  guest.key("Return");
                  if (!s.until([&] {
                          const std::string shot = guest.picture("session_listed");
                          // A picture that could not be taken counts as -1, which no threshold
                          // here accepts, so the wait goes on. A -1 in a failure message means
                          // that nothing was measured.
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
                          // The click is repeated on every look, since one made before the list's
                          // refresh may be lost. Two of them close together may in turn open the
                          // prompt, which is why the prompt is looked for as well.
                          guest.click(420, 122);
                          selected = guest.picture("session_selected");
                          if (selected.empty()) return false;
                          askedEarly = guest.differing(empty, prompt(), selected, prompt(), sameFuzzPercent) > 1000;
                          changed = guest.differing(empty, selected, 542, 432, big.width, big.height, sameFuzzPercent);
                          // Either sign ends the clicking: the prompt standing in its region, or
                          // more than 500 pixels changed where Join appears. Without the first, a
                          // prompt that came early would go on being clicked at.
                          return askedEarly || changed > 500;
                      }))
                      return "expected Join at (542,432) once the session is selected; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  return "";
              }))
        return;

    // The prompt's ways out send nothing: no answer reaches the host, so
    // the guest's output holds no password box at the end but the one.
    if (!step("guest: Join, Escape closes the prompt; Join, Cancel closes it; the host still lists one name", 40,
              [&](Step& s) -> std::string {
                  // Each round opens the prompt with Join, types into it and leaves it one way,
                  // and must end with the prompt gone, because the next round's first click is on
                  // Join again.
                  for (const char* way : {"Escape", "Cancel"}) {
                      guest.click(542 + big.width / 2, 432 + big.height / 2);
                      // Parks the pointer in the window's bottom right corner, away from the
                      // regions compared, so that a button lit under it is not counted as a
                      // change.
                      guest.moveTo(790, 590);
                      int64_t changed = -1;
                      if (!waitChange(guest, s, unlisted, prompt(), 1000, std::string("prompt_before_") + way, &changed))
                          return std::string("expected the password prompt before ") + way + "; " +
                                 std::to_string(changed) + " pixels; " + s.why();
                      // Not the right password: had Escape or Cancel sent it all the same, the
                      // guest would be refused, and the line looked for at the end of this step
                      // would appear in its output.
                      guest.type("zz");
                      if (std::string(way) == "Escape")
                          guest.key("Escape");
                      else
                          {
                          // Cancel, the second of its two small buttons, at (242, 75) in the box.
                          const e2e::PictureSize small = e2e::faceSize("small");
                          // The button's place is given relative to the prompt's corner, so it
                          // moves along with prompt() if the box's picture changes size.
                          guest.click(prompt().x + 242 + small.width / 2, prompt().y + 75 + small.height / 2);
                      }
                      guest.moveTo(790, 590);
                      if (!s.until([&] {
                              const std::string shot = guest.picture(std::string("prompt_closed_by_") + way);
                              changed = shot.empty() ? -1 : guest.differing(unlisted, prompt(), shot, prompt(), sameFuzzPercent);
                              // A few differing pixels are allowed, because `unlisted` was taken
                              // before the session was in the list and selected. An open prompt
                              // differs by more than 1000, so the two cases stay well apart. The
                              // lower bound keeps a missing picture's -1 from passing.
                              return changed >= 0 && changed < 200;
                          }))
                          return std::string("expected the prompt closed by ") + way + "; " + std::to_string(changed) +
                                 " pixels of its region differ from the list's; " + s.why();
                  }
                  std::string rows;
                  const std::string hostShot = host.picture("lobby_after_cancel");
                  if (!listsNames(host, hostShot, 1, &rows)) return "expected the host's lobby with one name; " + rows;
                  // The output holds everything since the program started, so one look after both
                  // rounds covers Escape and Cancel alike.
                  if (guest.output().find(boxLine("net_incorrectPassword")) != std::string::npos)
                      return "expected no incorrect-password box";
                  // Closed again: the next Join is a click of its own.
                  askedEarly = false;
                  return "";
              }))
        return;

    // Kept for the step in which the host leaves: the host-gone box has its text in the same
    // place, and is told from this one by the two texts being different.
    std::string wrongBox;
    if (!step("guest: Join, the password prompt, \"px\": the incorrect-password box; the host lists one name", 30,
              [&](Step& s) -> std::string {
                  if (!askedEarly) guest.click(542 + big.width / 2, 432 + big.height / 2);
                  guest.moveTo(790, 590);
                  int64_t changed = -1;
                  if (!waitChange(guest, s, unlisted, prompt(), 1000, "password_prompt", &changed))
                      return "expected the password prompt at " + std::to_string(prompt().x) + "," +
                             std::to_string(prompt().y) + "; " + std::to_string(changed) + " pixels; " +
                             s.why();
                  // The prompt with nothing typed yet and no message box over it. The wrong
                  // password's box is found as a change from this picture, and its closing as a
                  // return to it.
                  asked = guest.picture("password_prompt");
                  // Compared with `selected`, not with `unlisted`: only that picture has the
                  // session listed and chosen as it is now, and the strip must match to the last
                  // pixel.
                  const int64_t strip = guest.differing(selected, boxAbovePrompt(), asked, boxAbovePrompt(),
                                                        sameFuzzPercent);
                  if (strip != 0)
                      return "expected the prompt alone, not a box around it; " + std::to_string(strip) +
                             " pixels changed above it";
                  guest.type("px");
                  guest.key("Return");
                  // The prompt does not reach into this strip, so a change there can only come
                  // from something larger. Half its area must change: for a strip of 400 by 40
                  // that is 8000 of 16000 pixels.
                  const Region above = boxAbovePrompt();
                  if (!waitChange(guest, s, asked, above, above.w * above.h / 2, "wrong_password_box", &changed))
                      return "expected the message box over the prompt; " + std::to_string(changed) + " of " +
                             std::to_string(above.w * above.h) + " pixels changed above it; " + s.why();
                  const std::string wrongLine = boxLine("net_incorrectPassword");
                  // Waited for in the output first, as the line names the text's key, which the
                  // pixels cannot: they show only that some box came up. The picture is then
                  // checked for the text being drawn.
                  if (!s.until([&] { return guest.output().find(wrongLine) != std::string::npos; }))
                      return "expected \"" + wrongLine + "\" in the guest's output; " + s.why();
                  // The box's frame may show before its text is drawn.
                  int64_t text = -1;
                  // wrongBox is taken anew on each look, so the picture kept for the later
                  // comparison is one that has the text in it, not just the frame.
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
                  // This Return is for the message box. The password may be typed only after the
                  // wait below has seen the box gone and the prompt back, or the keys could reach
                  // the box instead.
                  guest.key("Return");
                  int64_t strip = -1, shown = -1;
                  if (!s.until([&] {
                          const std::string shot = guest.picture("password_prompt_again");
                          if (shot.empty()) return false;
                          strip = guest.differing(asked, boxAbovePrompt(), shot, boxAbovePrompt(), sameFuzzPercent);
                          shown = guest.differing(unlisted, prompt(), shot, prompt(), sameFuzzPercent);
                          // Both conditions are needed. An unchanged strip alone would also fit a
                          // guest thrown back to the plain list with no prompt, and a changed
                          // prompt region alone would also fit the message box still lying over
                          // it.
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
                          // The title is compared with a picture from the other program and must
                          // match exactly, which shows that the guest is on the very screen the
                          // host reached. Its two names are looked for only after that.
                          return title == 0 && listsNames(guest, guestLobby, 2, &guestRows);
                      }))
                      return "expected the guest's lobby with two names; " + std::to_string(title) +
                             " pixels of the title differ from the host's lobby's, " + guestRows + "; " + s.why();
                  // The host's list is waited for separately, since the two programs do not draw
                  // the join at the same moment.
                  if (!s.until([&] {
                          hostBoth = host.picture("lobby_two_players");
                          return !hostBoth.empty() && listsNames(host, hostBoth, 2, &hostRows);
                      }))
                      return "expected the host's lobby with two names; " + hostRows + "; " + s.why();
                  // The host's name first on both screens, as its lobby showed
                  // it alone, and the same names on both (each marks its own
                  // row).
                  const int64_t first = host.differing(hostLobby, lobbyRow(0), hostBoth, lobbyRow(0), sameFuzzPercent);
                  if (first != 0)
                      return "expected the host's own row as before the join; " + std::to_string(first) +
                             " pixels differ";
                  // lobbyNames ends at x = 173, while lobbyRow reaches 225. The narrower region is
                  // needed here, because the marks beyond the names stand in different rows on the
                  // two screens.
                  const int64_t apart =
                      guest.differing(guestLobby, lobbyNames, hostBoth, lobbyNames, sameFuzzPercent);
                  if (apart != 0)
                      return "expected the same players on both screens; " + std::to_string(apart) + " pixels differ";
                  return "";
              }))
        return;

    if (!step("host: Leave: the host's Multiplayer screen; the guest's lobby closes with the host-gone box over its "
              "Multiplayer screen",
              30, [&](Step& s) -> std::string {
                  host.click(18 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return showsMultiplayer(host, "multiplayer_after_leave"); }))
                      return "expected the host's Multiplayer screen; " + s.why();
                  const std::string goneLine = boxLine("net_hostEnded");
                  if (!s.until([&] { return guest.output().find(goneLine) != std::string::npos; }))
                      return "expected \"" + goneLine + "\" in the guest's output; " + s.why();
                  // The Multiplayer screen behind the box, left of it, and the
                  // box's own text, not the password's.
                  const Region box = messageBox();
                  // Both figures start at -1 and are measured on the same picture, so the
                  // background and the box's text are known to have been on the screen together.
                  int64_t behind = -1, text = -1;
                  if (!s.until([&] {
                          guest.moveTo(790, 590);
                          const std::string shot = guest.picture("host_gone_box");
                          if (shot.empty()) return false;
                          // The strip from x = 20 to the box's left edge is 200 rows high and is
                          // compared with the screen's own background picture, not with an earlier
                          // screen picture, so it needs a wider tolerance than the other
                          // comparisons.
                          behind = guest.differing(shot, dataPng(guest, "gui/back/multi"), 20, 140, box.x - 20, 200, 8.0);
                          text = guest.differing(wrongBox, messageText(), shot, messageText(), sameFuzzPercent);
                          // Allows one hundredth of the strip to differ: with the box at x = 200
                          // the strip is 180 by 200, or 36000 pixels, and the limit is 360. The
                          // text must differ from the incorrect-password text, or an old box left
                          // standing would pass.
                          return behind >= 0 && behind < (box.x - 20) * 2 && text > 100;
                      }))
                      return "expected the Multiplayer screen left of the box and another text in it; " +
                             std::to_string(behind) + " pixels differ from the screen, " + std::to_string(text) +
                             " from the incorrect-password text; " + s.why();
                  // Counted over the guest's whole run. One is the answer to "px"; a second would
                  // mean that another password, such as one typed before Escape or Cancel, had
                  // been sent.
                  const size_t wrong = occurrences(guest.output(), boxLine("net_incorrectPassword"));
                  if (wrong != 1)
                      return "expected one incorrect-password box in the guest's output; measured " +
                             std::to_string(wrong);
                  return "";
              }))
        return;

    step("guest: Return closes the box: the Multiplayer screen; neither program reports a fatal error", 20,
         [&](Step& s) -> std::string {
             guest.key("Return");
             if (!s.until([&] { return showsMultiplayer(guest, "multiplayer_after_box"); }))
                 return "expected the guest's Multiplayer screen; " + s.why();
             // Looked at last, when everything the two programs wrote while hosting, joining and
             // leaving is in their output. The search heeds case, hence the three spellings.
             for (Seat* seat : {&host, &guest})
                 for (const char* line : {"fatal", "Fatal", "FATAL"})
                     if (seat->output().find(line) != std::string::npos)
                         return std::string("expected no \"") + line + "\" in the " + seat->name() + "'s output";
             return "";
         });
}

// The lobby's other buttons between two programs: Add computer player on
// the two-place skirmish while the host is alone, after which it is offered
// no more; the guest joins all the same, every row shows its side's colour
// and team, and Start is refused with the places named while the lobby
// keeps everyone; Kick player removes the computer (the guest then takes
// its side) and then the guest, whose program goes back to the session
// list with a box saying why while the host's list shows one player. The
// host is told each removal on the lobby's line, with no box.
TEST_F(MultiplayerEndToEnd, ColumnsAddComputerTooManyPlayersAndKick) {
    const int32_t port = e2e::freeLoopbackPort();
    int32_t guestPort = e2e::freeLoopbackPort();
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    ASSERT_TRUE(port > 0 && guestPort > 0 && guestPort != port) << "no two free loopback ports";
    Seat& host = *first_;
    host.rename("host");
    Seat& guest = addSeat("guest");
    writeSettings(host, port);
    writeSettings(guest, guestPort);
    if (!startSeat(host, {"--port", std::to_string(port)}) || !startSeat(guest, {})) return;
    if (!skipIntro(host) || !skipIntro(guest)) return;

    const e2e::PictureSize medium = e2e::faceSize("med"), big = e2e::faceSize("big");
    const e2e::PictureSize check = e2e::zarSize(e2e::corePath("gui/btn/check_up.zar"));
    // Serves both as the place to click, at its middle, and as the region compared afterwards to
    // see that the button is gone.
    const Region addComputer{25, 197, medium.width, medium.height};
    const Region noticeLine{25, 247, 357, 16};
    std::string hostLobby;
    if (!step("host: Multiplayer, Host: the lobby; Add computer player: two rows, and no Add computer more", 40,
              [&](Step& s) -> std::string {
                  // hostSession returns its failure as text, empty when it went well, and fills
                  // hostLobby. That picture, with the host alone, is the reference for the Add
                  // computer button and the lobby's title in the steps that follow.
                  if (std::string e = hostSession(host, s, "kick", &hostLobby); !e.empty()) return e;
                  host.click(addComputer.x + addComputer.w / 2, addComputer.y + addComputer.h / 2);
                  std::string rows;
                  int64_t gone = -1;
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          const std::string shot = host.picture("lobby_with_computer");
                          // The button's region is measured only once the second row is there, so
                          // a `gone` of -1 in the message means that the computer's row never
                          // came.
                          if (shot.empty() || !listsNames(host, shot, 2, &rows)) return false;
                          gone = host.differing(hostLobby, addComputer, shot, addComputer, sameFuzzPercent);
                          return gone > 500;
                      }))
                      return "expected two rows and Add computer gone; " + rows + ", " + std::to_string(gone) +
                             " pixels; " + s.why();
                  return "";
              }))
        return;
    if (!step("guest: the host's address, Join: the lobby", 40,
              [&](Step& s) -> std::string { return joinByAddress(guest, s, port, hostLobby); }))
        return;

    // A row's colour swatch and team number, against the same columns of
    // an empty row.
    const auto swatch = [](int32_t i) { return Region{25 + 204, 109 + 15 * i + 3, 40, 9}; };
    // Both columns are counted from the list's left edge at x = 25: the swatch starts at 229 and
    // the team number at 306. The swatch is also inset by 3 pixels from the row's top and bottom,
    // so for row 2, which starts at y = 139, it covers 142 to 150.
    const auto team = [](int32_t i) { return Region{25 + 281, 109 + 15 * i, 30, 15}; };
    const auto columnsFilled = [&](Seat& seat, const std::string& shot, int32_t rows, std::string* measured) {
        bool filled = true;
        measured->clear();
        for (int32_t i = 0; i < rows; ++i) {
            const int64_t colour = seat.differing(shot, swatch(i), shot, swatch(rows + 1), sameFuzzPercent);
            const int64_t number = seat.differing(shot, team(i), shot, team(rows + 1), sameFuzzPercent);
            // A swatch region has 40 * 9 = 360 pixels, of which 300 must differ from the empty
            // row's, so it has to be nearly filled. A team number is a thin digit, for which 8
            // pixels are enough.
            filled = filled && colour >= 300 && number >= 8;
            *measured += " row " + std::to_string(i) + ": " + std::to_string(colour) + " swatch, " +
                         std::to_string(number) + " team pixels;";
        }
        return filled;
    };
    std::string threeRows;
    if (!step("both: three names, each with its colour and team; no two rows' colours alike", 30,
              [&](Step& s) -> std::string {
                  for (Seat* seat : {&host, &guest}) {
                      std::string rows, columns, shot;
                      if (!s.until([&] {
                              seat->moveTo(790, 590);
                              shot = seat->picture("lobby_columns");
                              // The names are checked before the columns, as columnsFilled
                              // measures against the row two below the last name and counts on
                              // that row being empty.
                              return !shot.empty() && listsNames(*seat, shot, 3, &rows) &&
                                     columnsFilled(*seat, shot, 3, &columns);
                          }))
                          return seat->name() + ": expected three rows with their columns; " + rows + ";" + columns +
                                 " " + s.why();
                      // These are all the pairs three rows can form. They are measured on the
                      // picture the wait above ended with, so the colours belong to a list already
                      // known to be complete.
                      for (auto [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}})
                          if (const int64_t apart = seat->differing(shot, swatch(a), shot, swatch(b), sameFuzzPercent);
                              apart < 300)
                              return seat->name() + ": expected rows " + std::to_string(a) + " and " +
                                     std::to_string(b) + " in two colours; " + std::to_string(apart) + " pixels apart";
                      // Only the host's picture is kept: the step that kicks the computer compares
                      // it with another picture from the host.
                      if (seat == &host) threeRows = shot;
                  }
                  return "";
              }))
        return;

    if (!step("both Ready, Start: refused with the places named; three rows stay", 40, [&](Step& s) -> std::string {
            // Ready is at the same place in both programs, and each click goes to its own window.
            guest.click(441 + check.width / 2, 124 + check.height / 2);
            host.click(441 + check.width / 2, 124 + check.height / 2);
            // Taken after Ready and before Start, so that what the text region shows later is
            // compared with the lobby as it was just before the refusal.
            const std::string before = host.picture("before_start");
            host.click(542 + big.width / 2, 423 + big.height / 2);
            host.moveTo(790, 590);
            const std::string refused = boxLine("net_tooManyPlayers");
            if (!s.until([&] { return host.output().find(refused) != std::string::npos; }))
                return "expected \"" + refused + "\" in the host's output; " + s.why();
            int64_t text = -1;
            if (!s.until([&] {
                    const std::string shot = host.picture("too_many_box");
                    text = shot.empty() ? -1 : host.differing(before, messageText(), shot, messageText(), sameFuzzPercent);
                    return text > 200;
                }))
                return "expected the box's text; " + std::to_string(text) + " pixels; " + s.why();
            host.key("Return");
            std::string rows;
            // The guest is looked at as well: a refused Start must leave it in the lobby, with the
            // same title as the host's and with all three rows.
            for (Seat* seat : {&host, &guest})
                if (!s.until([&] {
                        seat->moveTo(790, 590);
                        const std::string shot = seat->picture("lobby_stays");
                        return !shot.empty() && listsNames(*seat, shot, 3, &rows) &&
                               seat->differing(shot, screenTitle, hostLobby, screenTitle, sameFuzzPercent) == 0;
                    }))
                    return seat->name() + ": expected the lobby with three rows; " + rows + "; " + s.why();
            // Comes after both lobbies were seen again, so a game that had begun to load in spite
            // of the refusal has had that time to report it.
            if (host.output().find("Loading Done...") != std::string::npos) return "expected no game loaded";
            return "";
        }))
        return;

    if (!step("host: the computer's row, Kick player: its line, no box; two rows on both screens, the guest on the "
              "computer's side",
              30, [&](Step& s) -> std::string {
                  // The middle of the list's second row, which spans y = 124 to 138; the click is
                  // at 131. The computer was added before the guest joined, so it has that row and
                  // the guest the third.
                  host.click(60, 109 + 15 + 7);
                  host.moveTo(790, 590);
                  // Taken with the row selected but before Kick, so the selection itself does not
                  // count as a change in the two regions compared below.
                  const std::string selected = host.picture("computer_selected");
                  host.click(220 + medium.width / 2, 198 + medium.height / 2);
                  host.moveTo(790, 590);
                  std::string rows;
                  // Both lists must have shrunk before the host's picture for the comparison is
                  // taken, so that picture shows the lobby after the removal, not midway through
                  // it.
                  for (Seat* seat : {&host, &guest})
                      if (!s.until([&] {
                              seat->moveTo(790, 590);
                              const std::string shot = seat->picture("lobby_two_again");
                              return !shot.empty() && listsNames(*seat, shot, 2, &rows);
                          }))
                          return seat->name() + ": expected two rows; " + rows + "; " + s.why();
                  const std::string shot = host.picture("computer_removed");
                  const int64_t line = host.differing(selected, noticeLine, shot, noticeLine, sameFuzzPercent);
                  const int64_t box = host.differing(selected, messageText(), shot, messageText(), sameFuzzPercent);
                  // The line must change by at least 30 pixels, while the place of a box's text
                  // must not change by even one. Nothing else may therefore alter that region
                  // between the two pictures.
                  if (line < 30 || box > 0)
                      return "expected the removal on the line alone; " + std::to_string(line) + " pixels of the "
                             "line, " + std::to_string(box) + " of a box's text changed";
                  // Sides go by place in the list: the guest's is now the
                  // computer's was.
                  const int64_t side = host.differing(threeRows, swatch(1), shot, swatch(1), sameFuzzPercent);
                  // In threeRows the computer is row 1 and the guest row 2. With the computer gone
                  // the guest moves up to row 1, and its swatch there must be exactly the one the
                  // computer had.
                  if (side != 0) return "expected the guest on the second side; " + std::to_string(side) + " pixels";
                  return "";
              }))
        return;

    step("host: the guest's row, Kick player: the guest's box says why over its session list; the host's line, one "
         "row",
         40, [&](Step& s) -> std::string {
             // Taken while the guest is still in the lobby. The removal's box is found as a change
             // from it, so it has to come before the host's Kick.
             const std::string guestLobby = guest.picture("guest_lobby_before_kick");
             // The same row as in the step before, but it now holds the guest, who moved up when
             // the computer was removed.
             host.click(60, 109 + 15 + 7);
             host.moveTo(790, 590);
             const std::string selected = host.picture("guest_selected");
             host.click(220 + medium.width / 2, 198 + medium.height / 2);
             host.moveTo(790, 590);
             const std::string removed = boxLine("net_removed");
             if (!s.until([&] { return guest.output().find(removed) != std::string::npos; }))
                 return "expected \"" + removed + "\" in the guest's output; " + s.why();
             int64_t text = -1;
             if (!s.until([&] {
                     guest.moveTo(790, 590);
                     const std::string shot = guest.picture("kicked_box");
                     text = shot.empty() ? -1 : guest.differing(guestLobby, messageText(), shot, messageText(), sameFuzzPercent);
                     return text > 200;
                 }))
                 return "expected the removal's box; " + std::to_string(text) + " pixels of its text; " + s.why();
             int32_t polls = 0;
             if (!s.until([&] {
                     // Return goes out on looks 0, 5, 10 and so on, not just once, so a press that
                     // came before the box could take it is made good. The looks between leave the
                     // program time to react.
                     if (polls++ % 5 == 0) guest.key("Return");
                     return showsMultiplayer(guest, "session_list_again");
                 }))
                 return "expected the session list once Return closed the box; " + s.why();
             std::string rows, shot;
             if (!s.until([&] {
                     host.moveTo(790, 590);
                     shot = host.picture("lobby_alone");
                     return !shot.empty() && listsNames(host, shot, 1, &rows);
                 }))
                 return "expected the host's lobby with one row; " + rows + "; " + s.why();
             const int64_t line = host.differing(selected, noticeLine, shot, noticeLine, sameFuzzPercent);
             if (line < 30) return "expected the guest's removal on the line; " + std::to_string(line) + " pixels";
             // The whole of the host's output is searched, so this covers the computer's removal
             // as well as the guest's.
             if (host.output().find("warning: net_playerRemoved") != std::string::npos)
                 return "expected no removal box on the host";
             return "";
         });
}

// One program hosting the skirmish against a computer player: Add computer
// player, Ready, Start; the host's squad is given no order, and the
// computer's squad, led by its own brains, comes across and fights until
// the host's squad is down: the lose picture. Its replay plays back with
// every checksum frame equal.
TEST_F(MultiplayerEndToEnd, OneProgramAgainstAComputerPlayer) {
    const int32_t port = e2e::freeLoopbackPort();
    ASSERT_GT(port, 0) << "no free loopback port";
    Seat& host = *first_;
    host.rename("host");
    writeSettings(host, port);
    if (!startSeat(host, {"--checksum-log", "frames.txt", "--command-log", "orders.txt", "--port",
                          std::to_string(port)}) ||
        !skipIntro(host))
        return;
    std::string hostLobby;
    if (!step("host: Multiplayer, Host: the lobby", 40,
              [&](Step& s) -> std::string { return hostSession(host, s, "cpu", &hostLobby); }))
        return;
    const e2e::PictureSize medium = e2e::faceSize("med"), big = e2e::faceSize("big");
    const e2e::PictureSize check = e2e::zarSize(e2e::corePath("gui/btn/check_up.zar"));
    if (!step("host: Add computer player, Ready, Start: the game loads; Start Mission and Done", 60,
              [&](Step& s) -> std::string {
                  host.click(25 + medium.width / 2, 197 + medium.height / 2);
                  std::string rows;
                  // Ready and Start wait until the computer has its row; pressed sooner, they
                  // would concern a lobby with the host alone.
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          const std::string shot = host.picture("lobby_with_computer");
                          return !shot.empty() && listsNames(host, shot, 2, &rows);
                      }))
                      return "expected two rows; " + rows + "; " + s.why();
                  host.click(441 + check.width / 2, 124 + check.height / 2);
                  // Start again should it come before the server heard Ready
                  // (the box says so; Return closes it).
                  size_t refusals = 0;
                  // Set ten seconds back, so the very first look already finds more than five
                  // seconds gone and presses Start without delay.
                  auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                  if (!s.until([&] {
                          // Tested before anything is pressed, so that once the game has loaded no
                          // further click or key from this loop can reach it.
                          if (host.output().find("Loading Done...") != std::string::npos) return true;
                          const size_t now = occurrences(host.output(), boxLine("net_playersReady"));
                          // The count covers the whole run, so only a rise means a new box. The
                          // first refusal makes it 1 against 0: Return closes the box, and setting
                          // the time back lets the test below press Start in the same pass.
                          if (now > refusals) {
                              refusals = now;
                              host.key("Return");
                              pressed = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                          }
                          // With no refusal to answer, Start is pressed again only after five
                          // seconds, which gives a press that was accepted time to show in the
                          // output.
                          if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5)) {
                              host.click(542 + big.width / 2, 423 + big.height / 2);
                              pressed = std::chrono::steady_clock::now();
                          }
                          return false;
                      }))
                      return "expected the game to load; " + s.why();
                  return closeBriefing(host, s);
              }))
        return;
    if (!step("host: no order given; the computer's squad comes and fights: the lose picture", 240,
              [&](Step& s) -> std::string {
                  const std::string lose = e2e::corePath("gui/back/losescreen.jpg");
                  auto shot = std::chrono::steady_clock::now();
                  int64_t differing = -1;
                  int32_t n = 0;
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          // A picture of the fight now and then, to look at.
                          const bool keep = std::chrono::steady_clock::now() - shot > std::chrono::seconds(15);
                          // The pictures kept from the fight get numbered names, fight_0, fight_1
                          // and so on, while every other look uses the name "lose". Both kinds are
                          // compared with the lose picture, so the end is noticed whichever is
                          // being taken.
                          const std::string picture = host.picture(keep ? "fight_" + std::to_string(n++) : "lose");
                          if (keep) shot = std::chrono::steady_clock::now();
                          differing = picture.empty() ? -1
                                                      : host.differing(picture, lose, 0, 0, 800, 600,
                                                                       e2e::jpegFuzzPercent);
                          // The limit is 2400 of the window's 480000 pixels, half of one in a
                          // hundred. The reference is a JPEG file, so the comparison also uses the
                          // tolerance meant for those.
                          return differing >= 0 && differing <= 800 * 600 / 200;
                      }))
                      return "expected the lose picture; " + std::to_string(differing) + " pixels differ; " + s.why();
                  return "";
              }))
        return;
    if (!step("host: a click on the picture: the Multiplayer screen, its Cancel the title", 40,
              [&](Step& s) -> std::string {
                  int32_t polls = 0;
                  if (!s.until([&] {
                          // The screen is looked for before each click, so no click is made once
                          // it has been seen. Clicks go out on looks 0, 10, 20 and so on, in case
                          // the first came too early.
                          if (showsMultiplayer(host, "multiplayer_again")) return true;
                          if (polls++ % 10 == 0) host.click(400, 300);
                          return false;
                      }))
                      return "expected the Multiplayer screen; " + s.why();
                  return multiplayerThenTitle(host, s);
              }))
        return;
    // The program is left by way of its title before the replay is looked at; if it does not exit,
    // the playback is not tried.
    if (!exitFromTitle(host)) return;
    step("host: replays/last.rep plays back with every checksum frame equal", 60,
         [&](Step& s) -> std::string { return playsBack(host, s); }, true);
}

}  // namespace multiplayer_e2e

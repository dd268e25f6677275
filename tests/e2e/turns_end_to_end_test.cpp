// The Turns tutorial fought in turns in the real window, by clicks: with
// the turn-based option on, and with a fresh user folder (the option off,
// the tutorial's own settings). After the briefing and the tutorial's
// texts, each member whose turn it is ends it by the End panel's "Turn";
// the turn passes through the raiders' brains, whose patrol comes to the
// squad and shoots it down, and comes back to the squad within 20 s of game
// time, round after round, until the lose picture ends the fight (or the
// title, should the raiders fall to their own crossfire first).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <string>
#include <thread>

#include "e2e/e2e_kit.h"
#include "e2e/mission_overlay_kit.h"
#include "e2e/turns_road_kit.h"

namespace turns_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::PictureSize;

// 20 s of game time in ticks of 0.07 s (the checksum log's frames).
constexpr int64_t twentySeconds = 286;
constexpr int32_t roundsWanted = 5;
constexpr int32_t squadSize = 6;

class TurnsEndToEnd : public e2e::PlayersTest {
protected:
    static std::vector<std::string> lines(e2e::Seat& seat, const char* name) { return e2e::lines(seat.user.read(name)); }
    // The frame of the checksum log's last line (a tick of the World).
    static int64_t lastFrame(e2e::Seat& seat) {
        const std::vector<std::string> all = lines(seat, "frames.txt");
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->rfind("frame ", 0) == 0) return std::atoll(it->c_str() + 6);
        return -1;
    }
    // The End Turn records run so far: the frame and the member ("index:stamp").
    struct EndTurn {
        int64_t frame;
        std::string member;
    };
    static std::vector<EndTurn> endTurnsRun(e2e::Seat& seat) {
        std::vector<EndTurn> out;
        for (const std::string& l : lines(seat, "cmd.txt")) {
            if (l.rfind("run ", 0) != 0) continue;
            const size_t type = l.find(' ', 4);
            if (type == std::string::npos || l.compare(type + 1, 3, "13 ") != 0) continue;
            const size_t actor = type + 4, end = l.find(' ', actor);
            out.push_back({std::atoll(l.c_str() + 4), l.substr(actor, end - actor)});
        }
        return out;
    }
    // The End Turns sent so far (a click given in real time sends none).
    static size_t endTurnsSent(e2e::Seat& seat) {
        size_t n = 0;
        for (const std::string& l : lines(seat, "cmd.txt")) n += l.rfind("sent 13 ", 0) == 0;
        return n;
    }
    // Rounds complete: a member whose turn was ended before ends one again.
    static int32_t roundsOf(const std::vector<EndTurn>& turns, std::vector<size_t>* firsts = nullptr) {
        int32_t rounds = 0;
        std::vector<std::string> seen;
        for (size_t i = 0; i < turns.size(); ++i) {
            if (std::find(seen.begin(), seen.end(), turns[i].member) != seen.end()) {
                ++rounds;
                seen.clear();
                if (firsts) firsts->push_back(i);
            }
            seen.push_back(turns[i].member);
        }
        return rounds;
    }

    // Five rounds at least; to its end: round after round until one side
    // is down.
    void play(bool turnBasedOption) {
        e2e::Seat& player = *first_;
        player.rename("player");
        writeSettings(player, e2e::freeLoopbackPort());
        if (turnBasedOption)
            player.user.write("zem.cfg", player.user.read("zem.cfg") + "{game.turnBased} = {TRUE}\n");
        if (!startSeat(player, {"--command-log", "cmd.txt", "--checksum-log", "frames.txt"}) || !skipIntro(player))
            return;
        const PictureSize big = faceSize("big");
        if (!step("player: Tutorials, Turns: the tutorial loads", 40, [&](e2e::Step& s) -> std::string {
                pressTitleButton(player, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                player.click(e2e::titleColumnX + big.width / 2, e2e::tutorialButtonTop(3) + big.height / 2);
                if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                    return "expected \"Loading Done...\" in the output; " + s.why();
                return "";
            }))
            return;
        if (!step("player: Start Mission, Done: the briefing is read", 30,
                  [&](e2e::Step& s) -> std::string { return closeBriefing(player, s); }))
            return;
        // The tutorial's first texts (the combat's and the points'; the
        // others wait for acts this squad never makes), each in the tutor
        // box, closed as they come, until the squad has the turn.
        if (!step("player: the tutorial's texts are read, a member of the squad has the turn", 60,
                  [&](e2e::Step& s) -> std::string {
                      const PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
                      const PictureSize small = faceSize("small");
                      const Dialog prompt = dialog(player, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
                      // The briefing's Done may have closed some already
                      // (the boxes look alike): done once no box has shown
                      // for two looks in a row and the bar shows points.
                      int32_t quiet = 0;
                      if (!s.until([&] {
                              const std::string shot = player.picture("tutorial");
                              if (shot.empty()) return false;
                              if (shows(player, shot, prompt)) {
                                  player.click(prompt.x + 220 + small.width / 2, prompt.y + 430 + small.height / 2);
                                  player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                  quiet = 0;
                                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                  return false;
                              }
                              quiet = squadsTurn(player, shot) ? quiet + 1 : 0;
                              std::this_thread::sleep_for(std::chrono::milliseconds(500));
                              return quiet >= 2;
                          }))
                          return "expected the texts closed and a member's action points; " + s.why();
                      return "";
                  }))
            return;

        // Round after round: each member whose turn it is ends it by Turn;
        // the raiders' brains take theirs, walk their beat up to the squad
        // and shoot; the turn comes back to the squad within 20 s of game
        // time (the checksum log's frame when the bar shows points again,
        // less the frame the last End Turn ran at), until the squad is down
        // and the lose picture shows.
        int64_t longest = 0;
        int64_t lose = -1;
        bool won = false;
        const PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
        const PictureSize small = faceSize("small");
        const Dialog prompt = dialog(player, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
        // The fight's end: the lose picture once the squad is down, or the
        // win picture (and the title after it) should the raiders fall first (to
        // their own crossfire: the squad never attacks), its last text
        // closed by Done as it comes.
        const auto lost = [&](const std::string& shot) {
            if (shot.empty()) return false;
            lose = player.differing(shot, corePath("gui/back/losescreen.jpg"), 0, 0, 800, 600, e2e::jpegFuzzPercent);
            if (lose >= 0 && lose <= 800 * 600 / 200) return true;
            if (player.differing(shot, corePath("gui/back/winscreen.jpg"), 0, 0, 540, 300, e2e::jpegFuzzPercent) == 0 ||
                player.differing(shot, corePath("gui/back/title_screen.jpg"), 0, 0, 540, 560, e2e::jpegFuzzPercent) == 0)
                return won = true;
            if (shows(player, shot, prompt)) {
                player.click(prompt.x + 220 + small.width / 2, prompt.y + 430 + small.height / 2);
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
            }
            return false;
        };
        bool ended = false;
        if (!step("player: round after round each member's turn ended by Turn, the turn back within 20 s, to the end",
                  600, [&](e2e::Step& s) -> std::string {
                      // A death the brains see as the fight's end leaves turns
                      // for a moment (the End panel goes, the bar fills in real
                      // time) until the next shot starts them again: Turn is
                      // clicked only while the panel shows a member's turn, and
                      // again while a click has not run (one given in the
                      // moment real time came back does nothing).
                      const auto squadOnTurn = [&](const std::string& shot) {
                          return !shot.empty() && endPanelShows(player, shot) && squadsTurn(player, shot);
                      };
                      // A member knocked out has the turn with no points (the
                      // bar stays dark): while the End panel shows, Turn is
                      // clicked every 3 s, which ends only a turn of the
                      // squad's; an End Turn so sent says the turn was the
                      // squad's.
                      auto probed = std::chrono::steady_clock::now();
                      const auto probe = [&](const std::string& shot, size_t sent) {
                          if (shot.empty() || !endPanelShows(player, shot) ||
                              std::chrono::steady_clock::now() - probed < std::chrono::seconds(3))
                              return endTurnsSent(player) > sent;
                          player.click(endTurn.x, endTurn.y);
                          player.moveTo(e2e::playRest.x, e2e::playRest.y);
                          probed = std::chrono::steady_clock::now();
                          return false;
                      };
                      // An End Turn a probe sent while the turn came back,
                      // with the counts from before it.
                      bool carried = false;
                      size_t carriedRun = 0, carriedSent = 0;
                      while (!ended) {
                          size_t before = carriedRun, sent = carriedSent;
                          if (!carried) {
                              before = endTurnsRun(player).size();
                              sent = endTurnsSent(player);
                              // Back in real time the squad may act (the bar
                              // fills) but has no turn to end until the next shot.
                              if (!s.until([&] {
                                      const std::string shot = player.picture("turn");
                                      if (squadOnTurn(shot) || probe(shot, sent)) return true;
                                      return ended = !shot.empty() && lost(shot);
                                  }))
                                  return "expected turns again after real time; " + s.why();
                              if (ended) break;
                              if (endTurnsSent(player) == sent) {
                                  player.click(endTurn.x, endTurn.y);
                                  player.moveTo(e2e::playRest.x, e2e::playRest.y);
                              }
                          }
                          carried = false;
                          // The raiders' turns between the squad's may take its
                          // last member down.
                          int32_t looks = 0;
                          if (!s.until([&] {
                                  if (endTurnsRun(player).size() > before) return true;
                                  const std::string shot = player.picture("end_turn");
                                  if (!shot.empty() && lost(shot)) return ended = true;
                                  if (++looks % 4 == 0 && squadOnTurn(shot) && endTurnsSent(player) == sent) {
                                      player.click(endTurn.x, endTurn.y);
                                      player.moveTo(e2e::playRest.x, e2e::playRest.y);
                                  }
                                  return false;
                              }))
                              return "expected End Turn " + std::to_string(before + 1) + " to run; " + s.why();
                          if (ended) break;
                          const int64_t ran = endTurnsRun(player)[before].frame;
                          bool back = false;
                          const size_t runNow = endTurnsRun(player).size(), sentNow = endTurnsSent(player);
                          if (!s.until([&] {
                                  const std::string shot = player.picture("turn");
                                  if (shot.empty()) return false;
                                  if (squadsTurn(player, shot)) return back = true;
                                  if (probe(shot, sentNow)) {
                                      carried = true, carriedRun = runNow, carriedSent = sentNow;
                                      return back = true;
                                  }
                                  return ended = lost(shot);
                              }))
                              return "expected the turn back with the squad or the lose picture after End Turn " +
                                     std::to_string(before + 1) + "; " + s.why();
                          if (!back) break;
                          const int64_t waited = lastFrame(player) - ran;
                          longest = std::max(longest, waited);
                          std::printf("End Turn %zu: the turn back after %lld ticks\n", before + 1, (long long)waited);
                          std::fflush(stdout);
                          if (waited > twentySeconds)
                              return "expected the turn back within " + std::to_string(twentySeconds) +
                                     " ticks (20 s of game time) of End Turn " + std::to_string(before + 1) +
                                     "; measured " + std::to_string(waited);
                      }
                      return "";
                  }))
            return;
        const std::vector<EndTurn> turns = endTurnsRun(player);
        std::vector<size_t> firsts;
        const int32_t rounds = roundsOf(turns, &firsts);
        firsts.push_back(turns.size());
        std::printf("turns: %zu End Turns by clicks in %d rounds, the turn back within %lld ticks at most; %s\n",
                    turns.size(), rounds, (long long)longest,
                    !ended ? "the fight goes on" : won ? "the raiders fell" : "the squad fell");
        EXPECT_TRUE(ended);
        EXPECT_GE(rounds, roundsWanted);
        // Each round's turns were its living members', each ended once by the
        // click: the first round the whole squad's, later ones no more than
        // the round before while turns ran unbroken (a stretch of real time
        // starts them again in a new order, so a round then may take in a
        // member the one before missed, never more than the squad); to the
        // end, the lose picture shows the squad shot down by the raiders in
        // their turns.
        std::vector<size_t> sizes, starts;
        for (size_t i = 0, from = 0; i < firsts.size(); from = firsts[i++]) {
            sizes.push_back(firsts[i] - from);
            starts.push_back(from);
        }
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes[0], size_t(squadSize));
        // The frames where real time came back between turns.
        std::vector<int64_t> realTime;
        for (const std::string& l : lines(player, "cmd.txt"))
            if (l.rfind("realtime ", 0) == 0) realTime.push_back(std::atoll(l.c_str() + 9));
        const auto unbroken = [&](int64_t from, int64_t to) {
            return std::none_of(realTime.begin(), realTime.end(), [&](int64_t f) { return f > from && f <= to; });
        };
        for (size_t i = 1; i < sizes.size(); ++i) {
            EXPECT_LE(sizes[i], size_t(squadSize)) << "round " << i + 1;
            const int64_t from = turns[starts[i - 1]].frame, to = turns[starts[i] + sizes[i] - 1].frame;
            if (!turnBasedOption && unbroken(from, to)) {
                EXPECT_LE(sizes[i], sizes[i - 1]) << "round " << i + 1;
            }
        }
        player.picture("turns_played");
    }
};

// Each fought to its end: the rounds before the end are the checks a
// shorter road would make (at least five of them, each round's turns).
TEST_F(TurnsEndToEnd, TheTurnsTutorialFoughtToItsEndWithTheOptionOn) { play(true); }
TEST_F(TurnsEndToEnd, TheTurnsTutorialFoughtToItsEndWithItsOwnSettings) { play(false); }

}  // namespace turns_e2e

// ---------------------------------------------------------------------------
// Fights in turns by clicks: a computer player's, and two human players'.
#include "e2e/tutorial_road_kit.h"

namespace turns_e2e {

class TurnBasedCombat : public tutorial_e2e::TutorialXvfb {};

// One computer player, turn-based: the squad ends each of its turns by
// Turn and gives no order; the computer's members come and attack in their
// own turns, within three rounds of the first turn (hit or miss: the dice
// may spare the squad a round longer).
TEST_F(TurnBasedCombat, TheComputerFightsInTurns) {
    const int32_t port = e2e::freeLoopbackPort();
    ASSERT_GT(port, 0) << "no free loopback port";
    e2e::Seat& host = *first_;
    host.rename("host");
    writeSettings(host, port);
    host.user.write("zem.cfg", host.user.read("zem.cfg") + "{game.turnBased} = {TRUE}\n");
    if (!startSeat(host, {"--checksum-log", "frames.txt", "--command-log", "orders.txt", "--port",
                          std::to_string(port)}) ||
        !skipIntro(host))
        return;
    std::string hostLobby;
    if (!step("host: Multiplayer, Host: the lobby", 40,
              [&](e2e::Step& s) -> std::string { return hostSession(host, s, "cpu", &hostLobby); }))
        return;
    const e2e::PictureSize medium = e2e::faceSize("med"), big = e2e::faceSize("big");
    const e2e::PictureSize check = e2e::zarSize(e2e::corePath("gui/btn/check_up.zar"));
    if (!step("host: Add computer player, Ready, Start: the game loads; Start Mission and Done", 60,
              [&](e2e::Step& s) -> std::string {
                  host.click(25 + medium.width / 2, 197 + medium.height / 2);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                  host.click(441 + check.width / 2, 124 + check.height / 2);
                  auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(10);
                  if (!s.until([&] {
                          if (host.output().find("Loading Done...") != std::string::npos) return true;
                          if (host.output().find("net_playersReady") != std::string::npos) host.key("Return");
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
    int32_t rounds = 0;
    bool hurt = false, attacked = false;
    // A combat line while one of the computer's members has the turn: the
    // order trace's turn lines name whose turn it is, its place lines whose
    // member that is.
    const auto computerAttacked = [&] {
        std::map<std::string, int> owner;
        for (const Fighter& f : fighters(host)) owner[f.id] = f.owner;
        int turnOwner = 0;
        for (const std::string& l : e2e::lines(host.user.read("orders.txt"))) {
            char id[32] = "";
            unsigned frame = 0;
            if (std::sscanf(l.c_str(), "turn %u %31s", &frame, id) == 2) turnOwner = owner[id];
            else if (l.rfind("realtime ", 0) == 0) turnOwner = 0;
            else if (turnOwner > 1 && l.rfind("log ", 0) == 0 &&
                     (l.find(" misses ") != std::string::npos || l.find(" hits ") != std::string::npos ||
                      l.find(" grazes ") != std::string::npos))
                return true;
        }
        return false;
    };
    if (!step("host: each squad turn ended by Turn; the computer's members attack the squad within three rounds", 480,
              [&](e2e::Step& s) -> std::string {
                  // The squad's hit points once turns have run a while (the
                  // attack that started them was made in real time).
                  std::map<std::string, int> firstHp;
                  if (!s.until([&] {
                          host.moveTo(e2e::playRest.x, e2e::playRest.y);
                          const std::vector<TurnLine> turns = turnLines(host);
                          unsigned frame = 0;
                          const std::vector<Fighter> all = fighters(host, &frame);
                          const auto begun = std::find_if(turns.begin(), turns.end(),
                                                          [](const TurnLine& t) { return !t.who.empty(); });
                          if (begun != turns.end() && frame > begun->frame + 40)
                              for (const Fighter& f : all) {
                                  if (f.owner != 1) continue;
                                  const auto known = firstHp.find(f.id);
                                  if (known == firstHp.end()) firstHp[f.id] = f.hp;
                                  else if (f.hp < known->second) hurt = true;
                              }
                          // Rounds: the first combatant's turn come round again.
                          rounds = 0;
                          std::string first;
                          for (const TurnLine& t : turns) {
                              if (t.who.empty()) continue;
                              if (first.empty()) first = t.who;
                              else if (t.who == first) ++rounds;
                          }
                          attacked = attacked || computerAttacked();
                          if (attacked || rounds > 3) return true;
                          const std::string shot = host.picture("turns");
                          if (!shot.empty() && endPanelShows(host, shot) && squadsTurn(host, shot)) {
                              host.click(endTurn.x, endTurn.y);
                              host.moveTo(e2e::playRest.x, e2e::playRest.y);
                              std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                          }
                          return false;
                      }))
                      return "expected an attack of the computer's; " + s.why();
                  return "";
              }))
        return;
    host.picture("attacked");
    std::printf("[ info     ] the computer attacked after %d rounds%s\n", rounds, hurt ? ", the squad hurt" : "");
    EXPECT_TRUE(attacked) << "no attack of the computer's in " << rounds << " rounds";
    EXPECT_LE(rounds, 3);
    // Combat began: the trace has turns.
    EXPECT_FALSE(turnLines(host).empty());
}


// Two human players on loopback, turn-based, in the skirmish at close
// quarters (red's four a hit point each, blue's sure shots): the host's
// members shoot red's on their turns, the guest ends each of its turns by
// Turn. After red's first member falls, both programs stay in turns (the
// End panel on both screens; no real time in either order trace) and their
// checksum logs agree.
TEST_F(TurnBasedCombat, HoldsToTheLastEnemyBetweenTwoPlayers) {
    namespace m = demo_data::missions;
    const int32_t closeRow = m::skirmishSquad[0].z + 8;
    const std::string mission = e2e::skirmishAtCloseQuarters(closeRow);
    ASSERT_FALSE(mission.empty()) << "the test mission did not build";
    const e2e::DataOverlay overlay({{"core/" + m::findMission("skirmish")->file(), mission}});
    const int32_t port = e2e::freeLoopbackPort();
    int32_t guestPort = e2e::freeLoopbackPort();
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    ASSERT_TRUE(port > 0 && guestPort > 0 && guestPort != port) << "no two free loopback ports";
    e2e::Seat& host = *first_;
    host.rename("host");
    e2e::Seat& guest = addSeat("guest");
    host.data = guest.data = overlay.path();
    writeSettings(host, port);
    writeSettings(guest, guestPort);
    // The host's rule is the game's: the guest's own option stays off.
    host.user.write("zem.cfg", host.user.read("zem.cfg") + "{game.turnBased} = {TRUE}\n");
    if (!startSeat(host, {"--checksum-log", "frames.txt", "--command-log", "orders.txt", "--port",
                          std::to_string(port)}) ||
        !startSeat(guest, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}))
        return;
    if (!skipIntro(host) || !skipIntro(guest)) return;
    std::string hostLobby;
    if (!step("host: Multiplayer, Host: the lobby with the default mission", 40,
              [&](e2e::Step& s) -> std::string { return hostSession(host, s, "turns", &hostLobby); }))
        return;
    if (!step("guest: Multiplayer, the host's address, Join: the lobby", 40,
              [&](e2e::Step& s) -> std::string { return joinByAddress(guest, s, port, hostLobby); }))
        return;
    if (!step("both: Ready, Start, briefing and wrist computer closed: both Worlds run", 90,
              [&](e2e::Step& s) -> std::string {
                  if (std::string e = readyStartAndLoad(host, guest, s); !e.empty()) return e;
                  const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
                  const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
                  const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
                  const e2e::PictureSize small = faceSize("small");
                  for (e2e::Seat* seat : {&host, &guest}) {
                      const Dialog briefing = dialog(*seat, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
                      const Dialog wrist =
                          dialog(*seat, "vizpad", (800 - pad.width) / 2, (600 - bar.height - pad.height) / 2);
                      const e2e::Region done{briefing.x + 220, briefing.y + 430, small.width, small.height};
                      // Done of the briefing's box until the wrist computer
                      // under it shows its own picture there, then the wrist
                      // computer's own close.
                      const auto covered = [&](const std::string& name) -> int64_t {
                          const std::string shot = seat->picture(name);
                          return shot.empty() ? -1
                                              : seat->differing(shot, wrist.png, done.x, done.y, done.w, done.h, 8.0,
                                                                done.x - wrist.x, done.y - wrist.y);
                      };
                      const int64_t area = int64_t(done.w) * done.h;
                      int64_t off = -1;
                      if (!s.until([&] {
                              seat->moveTo(e2e::playRest.x, e2e::playRest.y);
                              const std::string shot = seat->picture("wrist_computer");
                              if (shot.empty() || !shows(*seat, shot, wrist)) return false;
                              return (off = covered("briefing")) > area / 2;
                          }))
                          return seat->name() + ": expected the briefing over the wrist computer; " + s.why();
                      auto pressed = std::chrono::steady_clock::now();
                      seat->click(done.x + done.w / 2, done.y + done.h / 2);
                      if (!s.until([&] {
                              seat->moveTo(e2e::playRest.x, e2e::playRest.y);
                              off = covered("briefing_closing");
                              if (off >= 0 && off < area / 4) return true;
                              if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                                  pressed = std::chrono::steady_clock::now();
                                  seat->click(done.x + done.w / 2, done.y + done.h / 2);
                              }
                              return false;
                          }))
                          return seat->name() + ": expected the briefing to close; " + s.why();
                      const std::string closed =
                          closeDialog(*seat, s, wrist, wrist.x + 500, wrist.y + 425, "wrist_computer");
                      if (!closed.empty()) return seat->name() + ": " + closed;
                      seat->moveTo(e2e::playRest.x, e2e::playRest.y);
                  }
                  return "";
              }))
        return;

    // The host's view in turns follows the member whose turn it is.
    struct MapView {
        int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        Projection projection;
        MapView(float x, float z) {
            projection.setOrigin(Projection::cameraWithin(Vec3(x, 0.25f, z), 0.0f, 0.0f, float(m::mission1Size.x),
                                                          float(m::mission1Size.z)));
        }
        Point at(float x, float z) const {
            const Point p = projection.worldToScreen(Vec3(x, 0.25f, z));
            return {p.x + width / 2, p.y + height / 2};
        }
    };
    static constexpr int attackOrder = 2;
    unsigned firstDeath = 0;
    bool panelsAfter = false;
    if (!step("both: the host's members shoot red's on their turns, the guest ends its own by Turn; a red member "
              "falls and turns go on",
              300, [&](e2e::Step& s) -> std::string {
                  std::string hostTurn;
                  int32_t tries = 0;
                  size_t clicks = 0;
                  load_clock::Clock sinceClick;
                  bool firstClick = true;
                  if (!s.until([&] {
                          unsigned frame = 0;
                          const std::vector<Fighter> all = fighters(host, &frame);
                          const bool redDown = std::any_of(all.begin(), all.end(),
                                                           [](const Fighter& f) { return f.owner == 2 && f.hp <= 0; });
                          if (redDown && !firstDeath) {
                              firstDeath = frame;
                              std::printf("[ info     ] red's first member down by frame %u\n", frame);
                              const std::string h = host.picture("first_kill"), g = guest.picture("first_kill");
                              panelsAfter = !h.empty() && !g.empty() && endPanelShows(host, h) && endPanelShows(guest, g);
                          }
                          // Turns carried on well past the death on both.
                          if (firstDeath && frame > firstDeath + 150) {
                              const std::vector<TurnLine> g = turnLines(guest);
                              return !g.empty() && g.back().frame > firstDeath;
                          }
                          // Before the first shot the World runs in real time: the
                          // host's rifleman, by his button on the game bar, shoots
                          // at red's row from where the view first shows it, and
                          // the shot starts the turns.
                          const std::vector<TurnLine> hostTurns = turnLines(host);
                          if (hostTurns.empty() || (hostTurns.size() == 1 && hostTurns[0].who.empty())) {
                              if (firstClick || sinceClick.seconds() > 6) {
                                  firstClick = false;
                                  const int32_t barTop =
                                      600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
                                  host.click(236 + 81 + 40, barTop + 10);
                                  const MapView start(float(m::skirmishSpawn[0].x), float(m::skirmishSpawn[0].z));
                                  const Point feet =
                                      start.at(float(m::skirmishSquad[1].x + m::skirmishSquadStep * (clicks % 4)),
                                               float(closeRow));
                                  clickAt(host, {feet.x, feet.y - 50});
                                  ++clicks;
                                  sinceClick = load_clock::Clock();
                              }
                              return false;
                          }
                          for (e2e::Seat* seat : {&host, &guest}) {
                              seat->moveTo(e2e::playRest.x, e2e::playRest.y);
                              const std::string shot = seat->picture("turns");
                              if (shot.empty() || !endPanelShows(*seat, shot) || !squadsTurn(*seat, shot)) continue;
                              if (seat == &guest || firstDeath) {
                                  seat->click(endTurn.x, endTurn.y);
                                  std::this_thread::sleep_for(std::chrono::milliseconds(800));
                                  continue;
                              }
                              // The host's member on turn, by the trace.
                              const std::vector<TurnLine> turns = turnLines(host);
                              if (turns.empty() || turns.back().who.empty()) continue;
                              const auto member = std::find_if(all.begin(), all.end(), [&](const Fighter& f) {
                                  return f.owner == 1 && f.id == turns.back().who;
                              });
                              if (member == all.end()) continue;
                              const std::string key = std::to_string(turns.back().frame) + turns.back().who;
                              if (key != hostTurn) hostTurn = key, tries = 0;
                              if (++tries > 4) {
                                  host.click(endTurn.x, endTurn.y);
                                  std::this_thread::sleep_for(std::chrono::milliseconds(800));
                                  continue;
                              }
                              const MapView view(member->x, member->z);
                              for (const Fighter& red : all) {
                                  if (red.owner != 2 || red.hp <= 0) continue;
                                  const Point feet = view.at(red.x, red.z);
                                  const size_t before = ordersSent(host, attackOrder);
                                  clickAt(host, {feet.x, feet.y - 50});
                                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                  if (ordersSent(host, attackOrder) > before) break;
                              }
                              std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                          }
                          return false;
                      }))
                      return "expected a red member down and turns going on after it; " + s.why();
                  return "";
              }))
        return;
    EXPECT_TRUE(panelsAfter) << "expected the End panel on both screens after the first death";
    // From the first turn on, neither program went back to real time: red's
    // other members and blue's all stand.
    for (e2e::Seat* seat : {&host, &guest}) {
        const std::vector<TurnLine> turns = turnLines(*seat);
        size_t first = 0;
        while (first < turns.size() && turns[first].who.empty()) ++first;
        EXPECT_LT(first, turns.size()) << seat->name() << ": no turns";
        for (size_t i = first; i < turns.size(); ++i)
            EXPECT_FALSE(turns[i].who.empty()) << seat->name() << ": real time at frame " << turns[i].frame;
    }
    step("both: the checksum logs agree", 10, [&](e2e::Step&) -> std::string {
        const size_t frames = std::min(logLines(host), logLines(guest));
        if (frames < 20) return "expected both logs past 20 lines; " + std::to_string(frames);
        return e2e::compareChecksumLogs("host", host.user.read("frames.txt"), "guest", guest.user.read("frames.txt"),
                                        frames);
    });
}

}  // namespace turns_e2e

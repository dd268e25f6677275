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
#include <vector>
#include <string>
#include <thread>

#include "e2e/e2e_kit.h"

namespace turns_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::PictureSize;

// The game bar's action-point bar of the selected member (green segments
// while it has points), and the End panel's "Turn" in the corner above the
// bar.
const e2e::Region apBar{366, 504, 116, 14};
constexpr Point endTurn{745, 453};
const e2e::Region endPanel{720, 426, 74, 38};
// 20 s of game time in ticks of 0.07 s (the checksum log's frames).
constexpr int64_t twentySeconds = 286;
constexpr int32_t roundsWanted = 5;
constexpr int32_t squadSize = 6;

class TurnsEndToEnd : public e2e::PlayersTest {
protected:
    // Green in the action-point bar: a member of the squad has the turn
    // (in turns the selection follows the turn).
    static bool squadsTurn(e2e::Seat& seat, const std::string& shot) {
        const e2e::Pixels p = e2e::readPixels(seat.work.path(), shot);
        int32_t green = 0;
        for (int32_t y = apBar.y; y < apBar.y + apBar.h; ++y)
            for (int32_t x = apBar.x; x < apBar.x + apBar.w; ++x) {
                if (!p.inside(x, y)) continue;
                const uint8_t* c = p.at(x, y);
                green += c[1] > 150 && c[0] < 120 && c[2] < 120;
            }
        return green > 20;
    }
    // The End panel in the corner above the bar: its blue-grey face, shown
    // only while the World is in turns (the map's tiles there are green or
    // brown).
    static bool endPanelShows(e2e::Seat& seat, const std::string& shot) {
        const e2e::Pixels p = e2e::readPixels(seat.work.path(), shot);
        int32_t grey = 0, all = 0;
        for (int32_t y = endPanel.y; y < endPanel.y + endPanel.h; ++y)
            for (int32_t x = endPanel.x; x < endPanel.x + endPanel.w; ++x) {
                if (!p.inside(x, y)) continue;
                const uint8_t* c = p.at(x, y);
                ++all;
                grey += c[2] >= c[1] && c[2] >= c[0] && c[2] - c[0] < 40;
            }
        return all > 0 && grey * 10 > all * 9;
    }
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
        // The tutorial's four texts, each in the tutor box, which holds the
        // World while it shows; closed as they come, until the squad has
        // the turn.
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
        std::vector<size_t> sizes;
        for (size_t i = 0, from = 0; i < firsts.size(); from = firsts[i++]) sizes.push_back(firsts[i] - from);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes[0], size_t(squadSize));
        for (size_t i = 1; i < sizes.size(); ++i) {
            EXPECT_LE(sizes[i], size_t(squadSize)) << "round " << i + 1;
            if (!turnBasedOption) {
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

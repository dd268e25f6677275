// Combat shown as it is, in the real window. In turns the game bar's
// action-point row shows the points the member whose turn it is has left,
// before and after each of two pistol shots and a walk, as the order trace
// gives what the game charged. The dead, one killed by a grenade and one by
// a shot, lie on the ground, and the pointer over each names it dead. The
// Outpost (the title's first mission) is played with its raiders brought to
// the squad; the order trace (--command-log) gives the points, the places,
// the turns, the log and what the pointer named.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/combat_truth_kit.h"
#include "e2e/e2e_kit.h"
#include "model/entity/entity_registry.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "tools/demo_data/mission.h"

namespace combat_truth_e2e {

namespace m = demo_data::missions;
using e2e::corePath;

class CombatShown : public CombatTruth {
protected:
    // The bytes of the data's character file `path` with both legs
    // crippled: placed, the character stays where it is put, and nothing it
    // does brings it among the squad.
    static std::string lamed(const char* path) {
        std::string bytes;
        const bool wasCreated = fileManager.isCreated();
        const String oldPath = fileManager.searchPath();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(corePath("").c_str()));
        {
            demo_data::entities::OwnWorld own;
            World& world = own.world();
            EntityHandle h = EntityRegistry::loadEntityFile(String(path));
            auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h));
            if (!a) {
                ADD_FAILURE() << "not a character: " << path;
            } else {
                a->injured[7] = a->injured[8] = 1;  // the left and the right leg
                auto* file = new StringFile;
                {
                    BOStream out(file);
                    if (EntityRegistry::saveEntityFile(out, h)) bytes.assign(file->str().c_str(), file->str().length());
                }
                file->release();
            }
        }
        fileManager.setSearchPath(oldPath);
        fileManager.setCreated(wasCreated);
        EXPECT_FALSE(bytes.empty()) << path << " was not written again";
        return bytes;
    }

    // The last place line of each actor of a player: "index:stamp" to it.
    struct Placed {
        int owner = 0;
        float x = 0, z = 0;
        int hp = 0;
        std::string action;
    };
    static std::map<std::string, Placed> placed(e2e::Seat& player) {
        std::map<std::string, Placed> out;
        for (const std::string& line : traced(player, "place ")) {
            unsigned f = 0, index = 0, stamp = 0;
            Placed p;
            float y = 0;
            char action[64] = "";
            if (std::sscanf(line.c_str(), "%u %u:%u %d %f,%f,%f hp %d action %63s", &f, &index, &stamp, &p.owner, &p.x,
                            &y, &p.z, &p.hp, action) < 8)
                continue;
            p.action = action;
            out[std::to_string(index) + ":" + std::to_string(stamp)] = p;
        }
        return out;
    }
    // The actor of the player nearest to (x, z) in the trace's places.
    static std::string nearestOf(e2e::Seat& player, int owner, float x, float z) {
        std::string best;
        float bestD = 1e9f;
        for (const auto& [id, p] : placed(player)) {
            const float d = (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z);
            if (p.owner == owner && d < bestD) best = id, bestD = d;
        }
        return best;
    }
    // The member's action points as the trace last gave them; -1 before any.
    static float pointsOf(e2e::Seat& player, const std::string& who) {
        float ap = -1.0f;
        for (const std::string& line : traced(player, "points ")) {
            unsigned f = 0, index = 0, stamp = 0;
            int owner = 0;
            float x = 0;
            if (std::sscanf(line.c_str(), "%u %u:%u %d %f", &f, &index, &stamp, &owner, &x) == 5 &&
                std::to_string(index) + ":" + std::to_string(stamp) == who)
                ap = x;
        }
        return ap;
    }
    // The combatant whose turn it is, by the trace's last turn line: its
    // "index:stamp" and display name; false in real time or before combat.
    static bool turnOf(e2e::Seat& player, std::string* who, std::string* name) {
        const std::vector<std::string> all = e2e::lines(player.user.read("orders.txt"));
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->rfind("realtime ", 0) == 0) return false;
            unsigned f = 0;
            char id[32] = "", display[64] = "";
            if (std::sscanf(it->c_str(), "turn %u %31s %63s", &f, id, display) >= 2) {
                *who = id;
                *name = display;
                return *who != "0:0";
            }
        }
        return false;
    }
    static size_t sent(e2e::Seat& player, int type) { return traced(player, "sent " + std::to_string(type) + " ").size(); }
    // Ends each squad member's turn by the End panel's "Turn" (each once,
    // the first being `ended`) until `wanted` (the combatant's "index:stamp"
    // and display name) says the turn is the one looked for; the brains
    // take theirs. False with the step's reason at its deadline.
    static bool turnsUntil(e2e::Seat& player, e2e::Step& s, std::string ended,
                           const std::function<bool(const std::string&, const std::string&)>& wanted) {
        constexpr Point endTurn{745, 453};
        return s.until([&] {
            std::string who, name;
            if (!turnOf(player, &who, &name)) return false;
            if (wanted(who, name)) return true;
            const auto all = placed(player);
            const auto it = all.find(who);
            if (it == all.end() || it->second.owner != 1 || who == ended) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            player.click(endTurn.x, endTurn.y);
            player.moveTo(e2e::playRest.x, e2e::playRest.y);
            ended = who;
            return false;
        });
    }

    // The lit dots of the game bar's action-point row in the picture.
    static int32_t litDots(e2e::Seat& seat, const std::string& shot) {
        const e2e::Pixels p = e2e::readPixels(seat.work.path(), shot);
        const e2e::PictureSize dot = e2e::zarSize(corePath("gui/misc/ap_dot_front.zar"));
        const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        int32_t lit = 0;
        for (int32_t i = 0; i < 20; ++i) {
            const int32_t x = 367 + 1 + 9 * i + dot.width / 2, y = barTop + 33 + 1 + dot.height / 2;
            if (!p.inside(x, y)) break;
            const uint8_t* c = p.at(x, y);
            lit += c[1] > 150 && c[0] < 120 && c[2] < 120;
        }
        return lit;
    }

    // The raiders' crimson (and blood's red) in a region of the picture.
    struct Crimson {
        int32_t pixels = 0;
    };
    static Crimson crimsonIn(e2e::Seat& seat, const std::string& shot, const e2e::Region& r) {
        const e2e::Pixels p = e2e::readPixels(seat.work.path(), shot);
        Crimson out;
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) {
                if (!p.inside(x, y)) continue;
                const uint8_t* c = p.at(x, y);
                out.pixels += c[0] > 100 && c[0] > 2 * c[1] && c[0] > 2 * c[2];
            }
        return out;
    }
};

// Ilse Brand's pistol costs what its hand shows, the first shot of her
// turn as the second; the bar's lit dots are her points before, after each
// shot and after a walk; the second shot, with its dots lit, is made.
TEST_F(CombatShown, TheActionPointRowIsThePointsLeft) {
    ViewStart start;
    // A Skarn clubber (the raider's file swapped, as a placed character is
    // loaded from its file again), hostile, a few steps from the squad: he
    // comes at it, and his first blow starts the turns.
    const float cx = float(m::mission1Squad.x) + 6.0f, cz = float(m::mission1Squad.z) + 4.0f;
    const auto files = outpostWithTheClubberAt(cx, cz, &start);
    ASSERT_FALSE(files.empty());
    const e2e::DataOverlay overlay(files);
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay, "{game.turnBased} = {TRUE}\n")) return;

    // Every squad member's turn but the medic's ends by the End panel's
    // "Turn"; the clubber takes his.
    constexpr Point endTurn{745, 453};
    std::string ilse;
    if (!step("player: turns begin; each turn of the squad ends by Turn until Ilse Brand's", 240,
              [&](e2e::Step& s) -> std::string {
                  if (!turnsUntil(player, s, std::string(), [&](const std::string& who, const std::string& name) {
                          if (name != "zemMedic") return false;
                          ilse = who;
                          return true;
                      }))
                      return "expected Ilse Brand's turn; " + s.why();
                  return "";
              }))
        return;
    // Her turn centres the view on her.
    const auto here = placed(player);
    ASSERT_TRUE(here.count(ilse));
    const Placed me = here.at(ilse);
    ViewStart onHer = start;
    onHer.camera = Vec3(me.x, 0.0f, me.z);
    const View view(onHer);

    // The dots lit and the points the trace gives agree (the bar follows
    // the batch a frame later: looked at until they do).
    int32_t shown = -1;
    float points = -1.0f;
    const auto dotsAre = [&](const char* what, float atMost) -> std::string {
        std::string last;
        if (!e2e::runStep(20, {}, [&](e2e::Step& s) -> std::string {
                if (!s.until([&] {
                        points = pointsOf(player, ilse);
                        const std::string shot = player.picture(what);
                        shown = shot.empty() ? -1 : litDots(player, shot);
                        return points >= 0.0f && points <= atMost && shown == int32_t(std::floor(points));
                    }))
                    return s.why();
                return "";
            }).passed())
            return std::string("expected the row's lit dots to be the points left ") + what + "; " +
                   std::to_string(shown) + " lit, the trace gives " + std::to_string(points);
        return "";
    };
    std::string why;
    if (!step("player: her turn's start: the row lights her points", 30,
              [&](e2e::Step&) { return dotsAre("turn_start", 1000.0f); }))
        return;
    const int32_t fullDots = shown;
    const float full = points;
    EXPECT_GT(full, 6.0f) << "two pistol shots' worth at the turn's start";

    // A shot at the clubber: clicked where the trace puts him until the
    // attack is sent, then its points charged.
    const std::string brute = nearestOf(player, 2, cx, cz);
    ASSERT_FALSE(brute.empty());
    std::vector<float> charges;
    std::vector<int32_t> dotDrops;
    for (int32_t shot = 1; shot <= 2; ++shot) {
        const float before = pointsOf(player, ilse);
        const int32_t dotsBefore = shown;
        const std::string title = "player: shot " + std::to_string(shot) + " at the clubber: its charge, and the dots";
        if (!step(title, 60, [&](e2e::Step& s) -> std::string {
                const size_t orders = sent(player, 2);
                int32_t tries = 0;
                if (!s.until([&] {
                        if (sent(player, 2) == orders) {
                            const Placed him = placed(player)[brute];
                            const Point feet = view.at(him.x, him.z);
                            const int32_t dy[] = {-45, -30, -60, -15};
                            player.moveTo(feet.x, feet.y + dy[tries++ % 4]);
                            std::this_thread::sleep_for(std::chrono::milliseconds(500));
                            player.window->run(xdo::Window::click(1));
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                            player.moveTo(e2e::playRest.x, e2e::playRest.y);
                            return false;
                        }
                        return pointsOf(player, ilse) < before;
                    }))
                    return "expected the shot's points charged; " + s.why();
                const std::string dots = dotsAre(("after_shot_" + std::to_string(shot)).c_str(), before - 0.5f);
                if (!dots.empty()) return dots;
                return "";
            }))
            return;
        charges.push_back(before - points);
        dotDrops.push_back(dotsBefore - shown);
    }
    // Each shot cost the same, and the row lost as many dots as it cost:
    // the first of the turn no more than the second.
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_FLOAT_EQ(charges[0], charges[1]);
    EXPECT_EQ(dotDrops[0], int32_t(charges[0]));
    EXPECT_EQ(dotDrops[1], int32_t(charges[1]));
    EXPECT_EQ(fullDots - dotDrops[0] - dotDrops[1], shown);
    for (const std::string& line : traced(player, "log "))
        EXPECT_EQ(line.find("enough action points"), std::string::npos) << line;

    // Her last point spent on a step would pass the turn (a member below
    // one point passes): the walk is hers in the next round. Turn, and each
    // other turn of the squad ends, until hers comes again.
    std::string again;
    if (!step("player: Turn; the round goes round to Ilse Brand's turn again", 240, [&](e2e::Step& s) -> std::string {
            player.click(endTurn.x, endTurn.y);
            player.moveTo(e2e::playRest.x, e2e::playRest.y);
            bool gone = false;
            if (!turnsUntil(player, s, ilse, [&](const std::string& who, const std::string&) {
                    if (who != ilse) gone = true;
                    return gone && who == ilse;
                }))
                return "expected Ilse Brand's next turn; " + s.why();
            return "";
        }))
        return;
    if (!step("player: her next turn's start: the row lights her points again", 30,
              [&](e2e::Step&) { return dotsAre("next_turn_start", 1000.0f); }))
        return;
    // A walk away from the clubber: the dots follow the steps' points.
    const float left = pointsOf(player, ilse);
    const Placed him = placed(player)[brute];
    const Placed now = placed(player)[ilse];
    ViewStart onHerAgain = start;
    onHerAgain.camera = Vec3(now.x, 0.0f, now.z);
    const View there(onHerAgain);
    float dx = now.x - him.x, dz = now.z - him.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > 0.01f) dx /= d, dz /= d;
    const Point to = there.at(now.x + 2.0f * dx, now.z + 2.0f * dz);
    step("player: a walk of two steps: the dots follow its points", 60, [&](e2e::Step& s) -> std::string {
        const size_t moves = sent(player, 0);
        if (!s.until([&] {
                if (sent(player, 0) == moves) {
                    player.click(to.x, to.y);
                    player.moveTo(e2e::playRest.x, e2e::playRest.y);
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    return false;
                }
                return pointsOf(player, ilse) < left;
            }))
            return "expected the walk to spend points; " + s.why();
        // The walk ends with its way done.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        return dotsAre("after_walk", left - 0.01f);
    });
    player.picture("the_row_at_the_end");
}

// Mara throws her grenade at a sleeping wounded raider a few steps off,
// Arlo shoots a sleeping raider the other way, each until he dies: each
// body lies on the ground (none of the raiders' crimson in the column above
// its feet where a standing man's body would be), and the pointer over it
// names it dead. The raiders are lamed, so that when a miss wakes them
// none comes among the squad to be caught in the grenade's blast; their
// side is on good terms with the squad until attacked, so the members
// attack by Ctrl and a right click, as a player attacks a friend.
TEST_F(CombatShown, TheDeadLieAndAreNamedDead) {
    ViewStart start;
    const float sx = float(m::mission1Squad.x), sz = float(m::mission1Squad.z);
    const float gx = sx + 9.0f, gz = sz + 3.0f;  // the grenade's
    const float rx = sx + 3.0f, rz = sz + 9.0f;  // the rifle's
    const std::string mission = outpostWithTheRaiderAt(gx, gz, false, &start, [&](World& world) {
        EntityHandle h = EntityRegistry::loadEntityFile(String("entities/characters/raiders/RaiderSleeper.ent"));
        Entity* e = world.entityFromHandle(h);
        ASSERT_NE(e, world.nullEntity) << "the sleeper's file does not load";
        e->position = Vec3(rx, 0.25f, rz);
        e->playerIndex = 2;
        world.entityFromHandle(e->attached)->setSleeping(true);
        e->updateMapBounds();
        // The mission's own record of a placed character holds its injuries
        // too: every raider is lamed there as well as in his file, or the
        // chief, woken by a miss, runs in among the squad.
        for (size_t i = 1; i < world.entityTable.size(); ++i)
            if (auto* a = dynamic_cast<Actor*>(world.entityTable[i].entity); a && !a->deleted && a->playerIndex == 2)
                a->injured[7] = a->injured[8] = 1;  // the left and the right leg
    });
    ASSERT_FALSE(mission.empty());
    const char* const raiders[] = {"entities/characters/raiders/RaiderWounded.ent",
                                   "entities/characters/raiders/RaiderSleeper.ent",
                                   "entities/characters/raiders/RaiderChief.ent"};
    std::vector<std::pair<std::string, std::string>> files{{"core/" + m::findMission("mission1")->file(), mission}};
    for (const char* r : raiders) files.push_back({std::string("core/") + r, lamed(r)});
    const e2e::DataOverlay overlay(files);
    e2e::Seat& player = *first_;
    if (!startOutpost(player, overlay)) return;
    const View view(start);
    std::string grenaded, shotDead;
    if (!step("player: the two raiders in the trace", 20, [&](e2e::Step& s) -> std::string {
            if (!s.until([&] {
                    grenaded = nearestOf(player, 2, gx, gz);
                    shotDead = nearestOf(player, 2, rx, rz);
                    return !grenaded.empty() && !shotDead.empty() && grenaded != shotDead;
                }))
                return "expected both raiders' places; " + s.why();
            return "";
        }))
        return;

    struct Kill {
        const char* who;       // the step's words
        const char* key;       // the member's keypad key
        std::string raider;    // "index:stamp"
        const char* name;      // the name the pointer shows
        const char* killer;    // who the killer's lines begin with
    };
    const Kill kills[] = {{"Mara's grenade", "KP_3", grenaded, raiderName, "Mara Quill"},
                          {"Arlo's rifle", "KP_1", shotDead, "Raider", "Arlo Finch"}};
    for (const Kill& k : kills) {
        player.key(k.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Point feet;
        if (!step(std::string("player: ") + k.who + " at a sleeping raider until he is dead", 150,
                  [&](e2e::Step& s) -> std::string {
                      auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(30);
                      if (!s.until([&] {
                              const Placed him = placed(player)[k.raider];
                              feet = view.at(him.x, him.z);
                              if (him.hp <= 0 && him.owner == 2) return true;
                              if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(5)) return false;
                              // Asleep he lies; woken he stands.
                              const bool lying = him.action.rfind("Fallen", 0) == 0 || him.action.rfind("Getup", 0) == 0;
                              player.moveTo(feet.x, feet.y - (lying ? 6 : 45));
                              std::this_thread::sleep_for(std::chrono::milliseconds(400));
                              player.window->run(xdo::Window::keyDown("ctrl"));
                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                              player.window->run(xdo::Window::click(3));
                              player.window->run(xdo::Window::keyUp("ctrl"));
                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                              player.moveTo(e2e::playRest.x, e2e::playRest.y);
                              asked = std::chrono::steady_clock::now();
                              return false;
                          }))
                          return "expected the raider dead; " + s.why();
                      return "";
                  }))
            return;
        // The killer's own attacks on him are in the log.
        bool killerSeen = false;
        for (const std::string& line : traced(player, "log "))
            killerSeen |= line.rfind(k.killer, 0) == 0 && line.find(k.name) != std::string::npos;
        EXPECT_TRUE(killerSeen) << "no line of " << k.killer << " on " << k.name;
        if (!step(std::string("player: the body ") + k.who + " left lies on the ground", 20,
                  [&](e2e::Step& s) -> std::string {
                      Crimson low, high;
                      if (!s.until([&] {
                              player.moveTo(e2e::playRest.x, e2e::playRest.y);
                              const std::string shot = player.picture(std::string("body_") + k.key);
                              if (shot.empty()) return false;
                              low = crimsonIn(player, shot, {feet.x - 45, feet.y - 28, 90, 44});
                              high = crimsonIn(player, shot, {feet.x - 9, feet.y - 80, 18, 42});
                              return low.pixels > 30 && high.pixels == 0;
                          }))
                          return "expected the body on the ground about (" + std::to_string(feet.x) + "," +
                                 std::to_string(feet.y) + "): " + std::to_string(low.pixels) +
                                 " crimson pixels about its feet, " + std::to_string(high.pixels) +
                                 " where a standing man's body would be; " + s.why();
                      return "";
                  }))
            return;
        const std::string dead = std::string(k.name) + "|Dead";
        if (!step(std::string("player: the pointer over the body names it \"") + dead + "\"", 20,
                  [&](e2e::Step& s) -> std::string {
                      int32_t tries = 0;
                      std::string lastName;
                      if (!s.until([&] {
                              for (const std::string& line : traced(player, "name ")) lastName = line;
                              if (lastName == dead) return true;
                              const int32_t dy[] = {-6, -10, -3, -14};
                              player.moveTo(feet.x + (tries % 2 ? 6 : -6), feet.y + dy[tries % 4]);
                              ++tries;
                              std::this_thread::sleep_for(std::chrono::milliseconds(400));
                              return false;
                          }))
                          return "expected the name line \"" + dead + "\"; it last read \"" + lastName + "\"; " + s.why();
                      player.picture(std::string("named_dead_") + k.key);
                      return "";
                  }))
            return;
    }
}

}  // namespace combat_truth_e2e

// The game played through its real windows, the way players would: real X
// input from xdotool, pictures of the windows taken by import, every step
// named, timed and checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "e2e/e2e_kit.h"
#include "e2e/mission_overlay_kit.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/projection.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "tools/demo_data/body.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/marks.h"
#include "tools/demo_data/mission.h"

// A named namespace: the e2e tests build as one unity group, and the
// other files' helpers live in their anonymous namespaces.
namespace play_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::jpegFuzzPercent;
using e2e::Region;
using e2e::sameFuzzPercent;
// The squad's characters breathe and shift their arms standing: two
// pictures of a standing squad differ by up to about 950 pixels (measured);
// its region holds still within this many. A squad arriving or leaving
// changes its region by about 3000, more than twice this.
constexpr int64_t idleAllowance = 1000;

// Where the pointer rests during play (the kit's place on the game bar).
constexpr Point rest = e2e::playRest;
// A place of the map's view with nothing on it, bare floor by the map's
// edge: the pointer passes it on its way to rest, as the map shows the
// name of whatever stands under the last place the pointer had over it.
constexpr Point offMap{740, 440};
std::string describe(const Region& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + ")+" + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

namespace m = demo_data::missions;

class PlayItEndToEnd : public e2e::PlayersTest {
protected:
    // After the guest's side left the host's game: the departure's box over
    // the host's map (centred), still there a moment later though the game
    // has ended under it; its OK closes it, and the win picture follows.
    static std::string departureThenWin(e2e::Seat& host, e2e::Step& s) {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
        const e2e::PictureSize small = faceSize("small");
        const int32_t x = 400 - box.width / 2, y = 300 - box.height / 2;
        const Dialog departure = dialog(host, "error", x, y);
        std::string shot;
        if (!s.until([&] {
                host.moveTo(rest.x, rest.y);
                shot = host.picture("departure");
                return !shot.empty() && shows(host, shot, departure);
            }))
            return "expected the departure's box at (" + std::to_string(x) + "," + std::to_string(y) + "); " + s.why();
        // Read at the player's pace: nothing replaces it meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        host.moveTo(rest.x, rest.y);
        shot = host.picture("departure_unread");
        if (!shows(host, shot, departure)) return "expected the departure's box to stay until read";
        const int32_t gap = (box.width - 95) / 2;
        host.click(x + gap + small.width / 2, y + box.height - 32 + small.height / 2);
        const std::string win = corePath("gui/back/winscreen.jpg");
        int64_t differing = -1;
        if (!s.until([&] {
                host.moveTo(rest.x, rest.y);
                shot = host.picture("win_after_departure");
                differing = shot.empty() ? -1 : host.differing(shot, win, 0, 0, 800, 600, jpegFuzzPercent);
                return differing >= 0 && differing <= 800 * 600 / 200;
            }))
            return "expected the win picture once the box was closed; " + std::to_string(differing) +
                   " pixels differ; " + s.why();
        return "";
    }

    void SetUp() override {
        started_ = load_clock::Clock();
        e2e::PlayersTest::SetUp();
    }
    // A road takes one to two minutes on a quiet machine; far beyond that on
    // the load clock something waited out its time limits. A road that
    // fights a fight to its end takes what the fight takes, and more where
    // the starved game's own clock falls behind the wall clock's.
    void TearDown() override {
        const double seconds = started_.seconds();
        EXPECT_LE(seconds, roadLimit_) << "the road took " << seconds << " s on the load clock, "
                                       << started_.wallSeconds() << " s on the wall clock";
        e2e::PlayersTest::TearDown();
    }
    load_clock::Clock started_;
    double roadLimit_ = 240.0;

    // Pictures half a second apart until the regions of the latest are
    // alike, within the allowance, in one of the few before it: the control
    // before a "differs" check. The latest in *still. Standing characters
    // loop their idle frames, so two pictures taken at opposite points of
    // the loop differ in every outline however long the squad stands; an
    // earlier picture at the same point matches, while a walking squad
    // matches none.
    bool stillPicture(e2e::Seat& seat, e2e::Step& s, const std::vector<Region>& regions, const std::string& name,
                      std::string* still, int64_t allowance = idleAllowance) {
        constexpr size_t kept = 8;
        std::vector<std::string> earlier;
        return s.until([&] {
            seat.moveTo(rest.x, rest.y);
            if (earlier.empty()) {
                const std::string first = seat.picture(name);
                if (first.empty()) return false;
                earlier.push_back(first);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            *still = seat.picture(name);
            if (still->empty()) return false;
            for (auto e = earlier.rbegin(); e != earlier.rend(); ++e) {
                bool alike = true;
                for (const Region& r : regions) {
                    const int64_t moved = seat.differing(*e, *still, r.x, r.y, r.w, r.h, sameFuzzPercent);
                    if (moved < 0 || moved > allowance) {
                        alike = false;
                        break;
                    }
                }
                if (alike) return true;
            }
            earlier.push_back(*still);
            if (earlier.size() > kept) earlier.erase(earlier.begin());
            return false;
        });
    }

    // The map view above the game bar: the map engine's projection with the
    // camera on the player's spawn point (the first mission's unless
    // named) as far as the map's edges let it, the view's centre its
    // offset; the floor's top a map unit up.
    struct MapView {
        static constexpr float floorTop = 0.25f;
        int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
        Projection projection;
        explicit MapView(m::GroundPoint camera = m::mission1Squad, m::GroundPoint size = m::mission1Size) {
            projection.setOrigin(Projection::cameraWithin(ground(camera), 0.0f, 0.0f, float(size.x), float(size.z)));
        }
        static Vec3 ground(m::GroundPoint p, float dx = 0, float dz = 0) {
            return Vec3(float(p.x) + dx, floorTop, float(p.z) + dz);
        }
        Point point(m::GroundPoint p, float dx = 0, float dz = 0) const {
            const Point at = projection.worldToScreen(ground(p, dx, dz));
            return {at.x + width / 2, at.y + height / 2};
        }
        // Where characters standing at the point show, their markers at
        // their feet.
        static Region standing(Point at) { return {at.x - 30, at.y - 118, 60, 134}; }
        // Where a squad ordered to the point stands, around it.
        Region around(m::GroundPoint p) const {
            const Point at = point(p);
            return {at.x - 60, at.y - 130, 120, 160};
        }
        // A squad standing in a row along x from the first member, `step`
        // apart, within the view.
        Region row(m::GroundPoint first, int32_t members, int32_t step) const {
            int32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
            for (int32_t k = 0; k < members; ++k) {
                const Region r = standing(point({first.x + step * k, first.z}));
                x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
                x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
            }
            x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
            return {x0, y0, x1 - x0, y1 - y0};
        }
        // The squad's first members in their slots around the spawn point.
        Region squadAround(m::GroundPoint p, size_t members) const {
            int32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
            for (size_t k = 0; k < members; ++k) {
                const Region r = standing(point(p, World::squadOffsets[k][0], World::squadOffsets[k][1]));
                x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
                x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
            }
            return {x0, y0, x1 - x0, y1 - y0};
        }
        // The selection ring of the squad's member k in its slot around
        // the point: the ring's picture centred on the middle of the body's
        // box, which stands half the box back from the position on x and z.
        Region ring(m::GroundPoint p, size_t k) const {
            const float half = 0.5f * Entity::worldScale * float(demo_data::body::humanFootprint);
            const Point at = point(p, World::squadOffsets[k][0] - half, World::squadOffsets[k][1] - half);
            namespace mk = demo_data::marks;
            return {at.x - mk::ringWidth / 2, at.y - mk::ringHeight / 2, mk::ringWidth, mk::ringHeight};
        }
        // The map's part clear of the squad's places and walks: above or
        // below them, whichever is larger, and below the messages.
        Region clearOfWalks() const {
            int32_t top = height, bottom = 0;
            for (const Region& r : {squadAround(m::mission1Squad, 6), around(m::mission1Floor[0]),
                                    around(m::mission1Floor[1])}) {
                top = std::min(top, r.y);
                bottom = std::max(bottom, r.y + r.h);
            }
            const int32_t above = top - 40, below = height - bottom;
            if (above >= below) return {0, 40, width, std::max(above, 1)};
            return {0, bottom, width, std::max(below, 1)};
        }
        // The map without the lines of messages at its top.
        Region belowMessages() const { return {0, 40, width, height - 40}; }
    };

    // The least of a ring that shows under a selected member standing.
    static constexpr int64_t ringShown = 40;
    // All of a ring's pixels (measured: 180), drawn over what stands on it.
    static constexpr int64_t ringWhole = 180;

    // The parts of the region outside the hole (inside it).
    static std::vector<Region> outside(const Region& r, const Region& hole) {
        std::vector<Region> parts;
        const int32_t top = hole.y - r.y, bottom = r.y + r.h - (hole.y + hole.h);
        const int32_t left = hole.x - r.x, right = r.x + r.w - (hole.x + hole.w);
        if (top > 0) parts.push_back({r.x, r.y, r.w, top});
        if (bottom > 0) parts.push_back({r.x, hole.y + hole.h, r.w, bottom});
        if (left > 0) parts.push_back({r.x, hole.y, left, hole.h});
        if (right > 0) parts.push_back({hole.x + hole.w, hole.y, right, hole.h});
        return parts;
    }

    // Pixels of the region in the selection ring's tint: the ring is
    // drawn in the selection colour, green (Entity::selectionColour), whose
    // pixels' green outweighs their red and blue by more than 0.3 at the
    // ring's half alpha; the floor's and the characters' browns never do.
    // -1 when the picture does not read.
    static int64_t ringPixels(const std::string& shot, const Region& r) {
        const auto p = x_picture::load(shot);
        if (!p) return -1;
        int64_t count = 0;
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) {
                if (!p->inside(x, y)) continue;
                const uint8_t* c = p->at(x, y);
                count += int32_t(c[1]) - int32_t(std::max(c[0], c[2])) > int32_t(0.3 * 255);
            }
        return count;
    }

    // Pixels differing in all the regions; -1 when the tools failed.
    static int64_t differingOutside(e2e::Seat& seat, const std::string& a, const std::string& b,
                                    const std::vector<Region>& regions) {
        int64_t sum = 0;
        for (const Region& r : regions) {
            const int64_t d = seat.differing(a, b, r.x, r.y, r.w, r.h, sameFuzzPercent);
            if (d < 0) return -1;
            sum += d;
        }
        return sum;
    }

    // A rubber band dragged around the region (10 pixels out, within the
    // map), released once the program draws it: its right edge shows
    // against the picture before.
    std::string drawBand(e2e::Seat& seat, e2e::Step& s, const std::string& before, const Region& around) {
        const MapView map;
        const int32_t x0 = std::max(around.x - 10, 1), y0 = std::max(around.y - 10, 1);
        const int32_t x1 = std::min(around.x + around.w + 10, map.width - 2),
                      y1 = std::min(around.y + around.h + 10, map.height - 2);
        seat.moveTo(x0, y0);
        seat.press();
        seat.moveTo((x0 + x1) / 2, (y0 + y1) / 2);
        seat.moveTo(x1, y1);
        int64_t drawn = -1;
        const bool shown = waitChange(seat, s, before, {x1 - 1, y0, 2, y1 - y0}, (y1 - y0) / 2, "band", &drawn);
        seat.release();
        seat.moveTo(offMap.x, offMap.y);
        if (!shown)
            return "expected the band's edge at x = " + std::to_string(x1) + "; " + std::to_string(drawn) +
                   " pixels; " + s.why();
        seat.moveTo(rest.x, rest.y);
        return "";
    }

    // The squad, selected, ordered to the point: it leaves the region it
    // was in and shows in the target's, then holds still there.
    std::string moveSquad(e2e::Seat& seat, e2e::Step& s, Point target, const Region& from, const Region& to,
                          const std::string& name, std::string* after, int64_t allowance = idleAllowance) {
        std::string before;
        if (!stillPicture(seat, s, {from, to}, "before_" + name + "_move", &before, allowance))
            return "expected the squad's region " + describe(from) + " and the target's " + describe(to) +
                   " to hold still; " + s.why();
        // The map acts on a click with what it picked under the pointer in
        // its last frame: the click waits, as a player's hand does, until
        // the program has drawn its pointer at the target.
        seat.moveTo(target.x, target.y);
        int64_t pointed = -1;
        if (!waitChange(seat, s, before, {target.x - 4, target.y - 4, 24, 24}, 20, name + "_pointed", &pointed))
            return "expected the pointer at " + std::to_string(target.x) + "," + std::to_string(target.y) + "; " +
                   std::to_string(pointed) + " pixels changed; " + s.why();
        seat.window->run(xdo::Window::click(1));
        seat.moveTo(offMap.x, offMap.y);
        seat.moveTo(rest.x, rest.y);
        int64_t left = -1, arrived = -1;
        if (!s.until([&] {
                const std::string shot = seat.picture(name + "_moving");
                if (shot.empty()) return false;
                left = seat.differing(before, shot, from.x, from.y, from.w, from.h, sameFuzzPercent);
                arrived = seat.differing(before, shot, to.x, to.y, to.w, to.h, sameFuzzPercent);
                // A squad that plainly left may show less at the target,
                // its members partly behind cover standing there.
                return left > 2 * allowance &&
                       (arrived > 2 * allowance || (arrived > allowance && left > 4 * allowance));
            }))
            return "expected the squad to leave " + describe(from) + " and reach " + describe(to) + "; " +
                   std::to_string(left) + " and " + std::to_string(arrived) + " pixels changed; " + s.why();
        if (!stillPicture(seat, s, {from, to}, name + "_arrived", after, allowance))
            return "expected the squad to stand still at " + describe(to) + "; " + s.why();
        return "";
    }

    // The seat as "player" with its checksum log, past the intro, in the
    // title's first mission with its wrist computer and briefing closed and
    // the World running.
    bool startTitlesFirstMission(e2e::Seat& player, std::vector<std::string> more = {}) {
        player.rename("player");
        writeSettings(player, e2e::freeLoopbackPort());
        std::vector<std::string> args{"--checksum-log", "frames.txt"};
        args.insert(args.end(), more.begin(), more.end());
        if (!startSeat(player, args) || !skipIntro(player)) return false;
        if (!step("player: the title's first mission loads", 40, [&](e2e::Step& s) -> std::string {
                pressTitleButton(player, 1);
                if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                    return "expected \"Loading Done...\" in the output; " + s.why();
                return "";
            }))
            return false;
        return step("player: Start Mission, Done: the World runs", 30, [&](e2e::Step& s) -> std::string {
            return closeBriefingWorldRuns(player, s);
        });
    }
};

// One player from the title through the single-player menus into the
// campaign's first mission, quick save and quick load,
// the in-game menu and out through the end picture.
TEST_F(PlayItEndToEnd, OnePlayer) {
    e2e::Seat& player = *first_;
    player.rename("player");
    // The player's own pace, which the other roads lower.
    player.frameRate = 60;
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {"--checksum-log", "frames.txt"}) || !skipIntro(player)) return;

    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const Region gameBar{0, 600 - bar.height, 800, bar.height};
    std::string title;
    // The game bar is on screen: its region no longer shows the title.
    const auto barShown = [&](e2e::Step& s, const std::string& name) {
        int64_t changed = -1;
        return waitChange(player, s, title, gameBar, gameBar.w * gameBar.h / 2, name, &changed);
    };
    const e2e::PictureSize big = faceSize("big");
    std::string singleMenu;
    if (!step("player: the single-player button leads to the single-player menu", 20, [&](e2e::Step& s) -> std::string {
            title = player.picture("title_before_single");
            return openSinglePlayerMenu(player, s, &singleMenu);
        }))
        return;
    if (!step("player: New campaign shows the character selection with a story", 20, [&](e2e::Step& s) -> std::string {
            return openCharacterSelection(player, s, singleMenu);
        }))
        return;
    if (!step("player: Select starts the campaign's first mission, the game bar shows and the World runs", 40,
              [&](e2e::Step& s) -> std::string {
                  title = player.picture("selection_before_mission");
                  const std::string selected = selectCharacter(player, s);
                  if (!selected.empty()) return selected;
                  if (!barShown(s, "mission")) return "expected the game bar in its region; " + s.why();
                  return "";
              }))
        return;

    // A new mission opens the wrist computer on its briefing; its Start
    // Mission closes it, and the briefing's box then shows until its Done.
    if (!step("player: Start Mission, then Done on the briefing: the map, the World running", 30,
              [&](e2e::Step& s) -> std::string {
                  return closeBriefingWorldRuns(player, s);
              }))
        return;

    // The map: the view above the game bar, centred on the squad's spawn
    // point, where the camera starts; the squad stands around it in its
    // slots, the floor points lie in the view.
    const MapView map;
    const Region atStart = map.squadAround(m::mission1Squad, 2);
    const Region atFirst = map.around(m::mission1Floor[0]), atSecond = map.around(m::mission1Floor[1]);
    const Region memberButtons[2] = {{236, 600 - bar.height, 80, 30}, {236 + 81, 600 - bar.height, 80, 30}};
    if (!step("player: the squad stands still where the camera starts", 20, [&](e2e::Step& s) -> std::string {
            std::string still;
            if (!stillPicture(player, s, {atStart}, "squad_still", &still))
                return "expected the squad's region " + describe(atStart) + " to hold still; " + s.why();
            return "";
        }))
        return;

    // 6. A band around the squad's start selects both: markers under them,
    // and their buttons on the game bar pressed.
    if (!step("player: a rubber band around the squad selects both members", 20, [&](e2e::Step& s) -> std::string {
            std::string before;
            if (!stillPicture(player, s, {atStart}, "before_band", &before))
                return "expected the squad to hold still; " + s.why();
            const std::string banded = drawBand(player, s, before, atStart);
            if (!banded.empty()) return banded;
            // A selected member's button shows its pressed face: its strip
            // under the name and the health bar as the data's picture. And
            // its ring shows whole at its feet, drawn after every object:
            // neither its own legs nor those of the member beside it cover
            // any of the ring's 180 pixels.
            const std::string pressed = dataPng(player, "gui/btn/squad_dn");
            int64_t first = -1, second = -1, rings[2] = {-1, -1};
            if (!s.until([&] {
                    const std::string shot = player.picture("selected");
                    if (shot.empty()) return false;
                    const Region& f = memberButtons[0];
                    const Region& g = memberButtons[1];
                    first = player.differing(shot, pressed, f.x, f.y + 25, f.w, 5, 8.0, 0, 25);
                    second = player.differing(shot, pressed, g.x, g.y + 25, g.w, 5, 8.0, 0, 25);
                    for (size_t k = 0; k < 2; ++k) rings[k] = ringPixels(shot, map.ring(m::mission1Squad, k));
                    return first == 0 && second == 0 && rings[0] >= ringWhole && rings[1] >= ringWhole;
                }))
                return "expected both members' buttons pressed and their rings at " +
                       describe(map.ring(m::mission1Squad, 0)) + " and " + describe(map.ring(m::mission1Squad, 1)) +
                       "; " + std::to_string(first) + " and " + std::to_string(second) +
                       " pixels differ from the pressed face, " + std::to_string(rings[0]) + " and " +
                       std::to_string(rings[1]) + " of the rings' tint; " + s.why();
            // The band marked a member the squad's start left unmarked (the
            // leader comes selected).
            int64_t ringsBefore = 0;
            for (size_t k = 0; k < 2; ++k) ringsBefore += ringPixels(before, map.ring(m::mission1Squad, k));
            if (rings[0] + rings[1] < ringsBefore + ringShown)
                return "expected the band to add a ring; " + std::to_string(ringsBefore) + " pixels of the tint before, " +
                       std::to_string(rings[0] + rings[1]) + " after";
            return "";
        }))
        return;

    // 7. A click on the first floor point: the squad walks there.
    std::string afterFirstMove;
    if (!step("player: a click on the first floor point, the squad walks there", 20, [&](e2e::Step& s) -> std::string {
            const std::string moved =
                moveSquad(player, s, map.point(m::mission1Floor[0]), atStart, atFirst, "first", &afterFirstMove);
            if (!moved.empty()) return moved;
            // The rings went with the squad: none is left where it stood.
            for (size_t k = 0; k < 2; ++k) {
                const Region r = map.ring(m::mission1Squad, k);
                const int64_t left = ringPixels(afterFirstMove, r);
                if (left != 0)
                    return "expected no ring left at " + describe(r) + "; " + std::to_string(left) +
                           " pixels of the tint";
            }
            return "";
        }))
        return;

    const std::string save = player.user / "user/save/quick_save.sav";
    std::string savedBytes, atSave;
    if (!step("player: F6 writes the quick save, and the game goes on", 20, [&](e2e::Step& s) -> std::string {
            const std::string saved = quickSave(player, s);
            if (!saved.empty()) return saved;
            // The save's wait screen covers the map while it writes: the
            // game goes on when the map is back where the squad never went
            // and holds still. (A walk leaves bits of
            // the markers behind until the map is drawn whole again, which
            // the wait screen makes it.)
            const Region untouched = map.clearOfWalks();
            int64_t back = -1;
            if (!s.until([&] {
                    player.moveTo(rest.x, rest.y);
                    const std::string shot = player.picture("after_save");
                    back = shot.empty() ? -1
                                        : player.differing(afterFirstMove, shot, untouched.x, untouched.y, untouched.w,
                                                           untouched.h, sameFuzzPercent);
                    return back == 0;
                }))
                return "expected the map back in " + describe(untouched) + " as before the save; " +
                       std::to_string(back) + " pixels differ; " + s.why();
            if (!stillPicture(player, s, {map.belowMessages()}, "saved", &atSave))
                return "expected the map to hold still after the save; " + s.why();
            // The file, complete once the game goes on, grows no more.
            const int64_t size = int64_t(std::filesystem::file_size(save));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (int64_t(std::filesystem::file_size(save)) != size)
                return "expected the save to grow no more after the game went on; " + std::to_string(size) +
                       " bytes, then " + std::to_string(std::filesystem::file_size(save));
            std::ifstream in(save, std::ios::binary);
            savedBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (savedBytes.rfind("<world>", 0) != 0)
                return "expected the saved game's tag \"<world>\" first; measured \"" + savedBytes.substr(0, 8) + "\"";
            return "";
        }))
        return;

    // 9. The second floor point: the squad walks on, away from the saved place.
    std::string afterSecondMove;
    if (!step("player: a click on the second floor point, the squad walks there", 20, [&](e2e::Step& s) -> std::string {
            return moveSquad(player, s, map.point(m::mission1Floor[1]), atFirst, atSecond, "second",
                             &afterSecondMove);
        }))
        return;

    // 10. F7: the saved game, its camera and its squad at the first point.
    if (!step("player: F7 loads the quick save with no menu between: the map as it was saved", 30,
              [&](e2e::Step& s) -> std::string {
                  const std::string loaded = quickLoad(player, s);
                  if (!loaded.empty()) return loaded;
                  if (!barShown(s, "loaded")) return "expected the game bar back; " + s.why();
                  // The second point shows the floor again, the first the
                  // squad, and the rest of the map is the saved picture.
                  int64_t second = -1, first = -1, asSaved = -1, beside = -1;
                  std::string shot;
                  const std::vector<Region> elsewhere = outside(map.belowMessages(), atFirst);
                  if (!s.until([&] {
                          player.moveTo(rest.x, rest.y);
                          shot = player.picture("loaded_map");
                          if (shot.empty()) return false;
                          second = player.differing(atSave, shot, atSecond.x, atSecond.y, atSecond.w, atSecond.h,
                                                    sameFuzzPercent);
                          first = player.differing(afterSecondMove, shot, atFirst.x, atFirst.y, atFirst.w, atFirst.h,
                                                   sameFuzzPercent);
                          asSaved = player.differing(atSave, shot, atFirst.x, atFirst.y, atFirst.w, atFirst.h,
                                                     sameFuzzPercent);
                          beside = differingOutside(player, atSave, shot, elsewhere);
                          return second == 0 && first > 2 * idleAllowance && asSaved <= idleAllowance && beside == 0;
                      }))
                      return "expected the saved map: the second point as saved, the squad at the first; " +
                             std::to_string(second) + " pixels differ at the second point from the save's picture, " +
                             std::to_string(first) + " at the first from the picture before and " +
                             std::to_string(asSaved) + " from the save's, " + std::to_string(beside) +
                             " elsewhere; all differences in " +
                             e2e::differenceBox(player.work.path(), atSave, shot, sameFuzzPercent) + "; " + s.why();
                  return "";
              }))
        return;

    // The options window fills the window (its dialog offset of 64 cancels
    // the centring over the map); the sound page starts at y = 57, its
    // master slider at (30, 224) on it, the needle 9 + 2 right of the
    // pointer on a track of 372.
    constexpr int32_t needleAt = 186;
    const int32_t expectedVolume = needleAt * 127 / 372;
    const Region slider{30, 57 + 224, 402, 32};
    if (!step("player: Escape, Options, the sound page, the master volume, Done, Escape", 30,
              [&](e2e::Step& s) -> std::string {
                  std::string menuShown;
                  const std::string opened = openGameMenu(player, s, &menuShown);
                  if (!opened.empty()) return opened;
                  const MenuPlace m = menuPlace();
                  player.click(m.buttonX, m.buttonY(3));
                  int64_t changed = -1;
                  if (!waitChange(player, s, menuShown, {0, 0, 800, 540}, 100000, "options", &changed))
                      return "expected the options window; " + std::to_string(changed) + " pixels changed; " + s.why();
                  // The tab group at (26, 5), the sound tab its third, 215 to 320.
                  const std::string gamePage = player.picture("options_game_page");
                  player.click(26 + 267, 5 + 28);
                  if (!waitChange(player, s, gamePage, {0, 57, 800, 480}, 20000, "sound_page", &changed))
                      return "expected the sound page; " + std::to_string(changed) + " pixels changed; " + s.why();
                  // The control: the slider's region holds still before the click.
                  std::string before;
                  if (!s.until([&] {
                          const std::string a = player.picture("sound_page_still");
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          before = player.picture("sound_page_still");
                          return !a.empty() && !before.empty() &&
                                 player.differing(a, before, slider.x, slider.y, slider.w, slider.h, sameFuzzPercent) == 0;
                      }))
                      return "expected the slider's region to hold still; " + s.why();
                  player.click(slider.x + 9 + 2 + needleAt, slider.y + 16);
                  if (!waitChange(player, s, before, slider, 20, "needle_moved", &changed))
                      return "expected the needle to move; " + std::to_string(changed) + " pixels changed; " + s.why();
                  const std::string moved = player.picture("needle_moved");
                  player.click(290 + big.width / 2, 545 + big.height / 2);
                  const Dialog menu = dialog(player, "menu", m.x, m.y);
                  if (!s.until([&] {
                          const std::string shot = player.picture("menu_again");
                          return !shot.empty() && shows(player, shot, menu);
                      }))
                      return "expected the in-game menu again; " + s.why();
                  // Escape to play: the menu goes.
                  player.key("Escape");
                  if (!s.until([&] {
                          const std::string shot = player.picture("playing_again");
                          return !shot.empty() && !shows(player, shot, menu);
                      }))
                      return "expected the in-game menu to close; " + s.why();
                  return "";
              }))
        return;

    if (!step("player: Escape, Exit Game, yes: the title", 30,
              [&](e2e::Step& s) -> std::string { return leaveToTitle(player, s); }))
        return;
    if (!exitFromTitle(player)) return;
    step("player: no fatal error, no crash log", 5, [&](e2e::Step&) -> std::string {
        for (const char* line : {"fatal", "Fatal", "FATAL"})
            if (player.output().find(line) != std::string::npos)
                return std::string("expected no \"") + line + "\" in the output";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(player.user.path()))
            if (entry.path().filename().string().find("crash") != std::string::npos)
                return "expected no crash log; measured " + entry.path().string();
        const std::string settings = player.user.read("zem.cfg");
        const std::string volume = "{sound.masterVolume} = {" + std::to_string(expectedVolume) + "}";
        if (settings.find(volume) == std::string::npos) return "expected " + volume + " in zem.cfg:\n" + settings;
        return "";
    });
    // The last game was the quick save loaded: its replay holds the save.
    step("player: replays/last.rep of the loaded game plays back with every checksum frame equal", 60,
         [&](e2e::Step& s) -> std::string { return playsBack(player, s); }, true);
}

TEST_F(PlayItEndToEnd, TwoPlayersOnLoopback) {
    roadLimit_ = 360.0;  // two programs on one machine
    const int32_t port = e2e::freeLoopbackPort();
    // The guest's own listings go to a port where nothing answers: the
    // session comes from the address it types. (Found on its own first,
    // the typed address would start a new listing under the chosen row.)
    int32_t guestPort = e2e::freeLoopbackPort();
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    ASSERT_GT(port, 0) << "no free loopback port";
    ASSERT_TRUE(guestPort > 0 && guestPort != port) << "no second free loopback port";
    e2e::Seat& host = *first_;
    host.rename("host");
    e2e::Seat& guest = addSeat("guest");
    writeSettings(host, port);
    writeSettings(guest, guestPort);
    const std::vector<std::string> logArgs{"--checksum-log", "frames.txt"};

    // 1. Both programs, each on its own X server.
    std::vector<std::string> hostArgs = logArgs;
    hostArgs.insert(hostArgs.end(), {"--port", std::to_string(port)});
    if (!startSeat(host, hostArgs) || !startSeat(guest, logArgs)) return;
    if (!skipIntro(host) || !skipIntro(guest)) return;

    // 2. The host hosts "e2e" with a password.
    std::string hostMulti, hostLobby;
    // The players list's first two rows, where the names are written.
    // The players' names, left of the mark each program puts on its own row.
    const Region firstName{27, 110, 100, 13}, secondName{27, 124, 100, 13}, players{25, 109, 148, 86};
    // The multiplayer screen's session list: 20-pixel rows from y = 114.
    const auto sessionRow = [](int32_t i) { return Region{395, 114 + 20 * i, 220, 16}; };
    // The join's password prompt, centred, and its entry.
    const e2e::PictureSize joinBox = e2e::zarSize(corePath("gui/back/joinPassword.zar"));
    const Region prompt{(800 - joinBox.width) / 2, (600 - joinBox.height) / 2, joinBox.width, joinBox.height};
    const Region promptEntry{prompt.x + 27, prompt.y + 48, 350, 18};
    // The mission's name, beside its label in the mission's field.
    const Region mission{218, 275, 164, 20};
    // Pixels of the labels' ink outside their boxes: the band `margin` wide
    // around each box, on a window picture, against the background picture
    // placed at (ox, oy) (the display rounds its colours a little).
    const auto inkOutside = [](e2e::Seat& seat, const std::string& shot, const std::string& back, int32_t ox,
                               int32_t oy, const std::vector<Region>& boxes, std::string* worst) -> int64_t {
        constexpr int32_t margin = 3;
        int64_t total = 0;
        for (const Region& b : boxes) {
            const Region bands[4] = {{b.x - margin, b.y - margin, b.w + 2 * margin, margin},
                                     {b.x - margin, b.y + b.h, b.w + 2 * margin, margin},
                                     {b.x - margin, b.y, margin, b.h},
                                     {b.x + b.w, b.y, margin, b.h}};
            for (const Region& r : bands) {
                const int64_t d = seat.differing(shot, back, ox + r.x, oy + r.y, r.w, r.h, 8.0, r.x, r.y);
                if (d < 0) return -1;
                if (d > 0) *worst += " " + describe(b) + ": " + std::to_string(d);
                total += d;
            }
        }
        return total;
    };
    // The host dialog's prompts and edit boxes, in the dialog; the lobby's
    // headings, column headings, mission field and rules' texts.
    const std::vector<Region> dialogLabels{{25, 18, 350, 22}, {27, 48, 350, 18}, {25, 72, 350, 22}, {27, 100, 350, 18}};
    const std::vector<Region> lobbyLabels{{20, 65, 362, 19}, {31, 90, 156, 16}, {225, 90, 72, 16}, {304, 90, 32, 16},
                                          {340, 90, 42, 16},
                                          {19, 275, 363, 20}, {466, 104, 223, 16}, {441, 164, 336, 16}};
    if (!step("host: Multiplayer, name, Host, session \"e2e\" with a password: the lobby", 40,
              [&](e2e::Step& s) -> std::string {
                  const std::string title = host.picture("title_before_multi");
                  pressTitleButton(host, e2e::titleMultiplayer);
                  int64_t changed = -1;
                  if (!waitChange(host, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
                      return "expected the multiplayer screen; " + std::to_string(changed) + " pixels changed; " +
                             s.why();
                  hostMulti = host.picture("multiplayer");
                  host.click(167, 110);
                  host.type("host");
                  host.key("Return");
                  const e2e::PictureSize big = faceSize("big"), small = faceSize("small");
                  host.click(280 + big.width / 2, 432 + big.height / 2);
                  const std::string beforeDialog = hostMulti;
                  if (!waitChange(host, s, beforeDialog, {250, 250, 400, 150}, 1000, "host_dialog", &changed))
                      return "expected the host dialog at (250,250); " + std::to_string(changed) + " pixels; " +
                             s.why();
                  fillHostDialog(host, "e2e", "secret");
                  // Every label and typed text inside its box; nothing past
                  // the dialog's right edge (its Cancel whole inside it).
                  host.moveTo(790, 590);
                  const std::string filled = host.picture("host_dialog_filled");
                  std::string worst;
                  const int64_t outside =
                      inkOutside(host, filled, dataPng(host, "gui/back/createServer"), 250, 250, dialogLabels, &worst);
                  if (outside != 0)
                      return "expected the host dialog's labels inside their boxes; " + std::to_string(outside) +
                             " pixels outside:" + worst;
                  const int32_t dialogRight = 250 + e2e::zarSize(corePath("gui/back/createServer.zar")).width;
                  const int64_t past = host.differing(filled, hostMulti, dialogRight, 250, 20, 200, sameFuzzPercent);
                  if (past != 0)
                      return "expected nothing of the dialog right of x " + std::to_string(dialogRight) + "; " +
                             std::to_string(past) + " pixels";
                  const int64_t cancelThere = host.differing(filled, dataPng(host, "gui/back/createServer"),
                                                             250 + 242 + small.width - 8, 250 + 127, 8, small.height,
                                                             8.0, 242 + small.width - 8, 127);
                  if (cancelThere < 20)
                      return "expected Cancel's right end inside the dialog; " + std::to_string(cancelThere) + " pixels";
                  host.click(277 + small.width / 2, 377 + small.height / 2);
                  if (!waitChange(host, s, hostMulti, {0, 0, 800, 600}, 50000, "lobby", &changed))
                      return "expected the lobby; " + std::to_string(changed) + " pixels changed; " + s.why();
                  host.moveTo(790, 590);
                  hostLobby = host.picture("lobby_one_player");
                  // One name in the list's first row, none in its second.
                  const int64_t first = host.differing(hostLobby, hostMulti, firstName.x, firstName.y, firstName.w,
                                                       firstName.h, sameFuzzPercent);
                  if (first < 20) return "expected a name in the players' first row; " + std::to_string(first) + " pixels";
                  // The data's default mission named in its field, every
                  // label inside its box.
                  const std::string back = dataPng(host, "gui/back/game_setup");
                  const int64_t named = host.differing(hostLobby, back, mission.x, mission.y, mission.w, mission.h, 8.0);
                  if (named < 20)
                      return "expected the default mission's name in " + describe(mission) + "; " +
                             std::to_string(named) + " pixels differ from the lobby's picture";
                  std::string lobbyWorst;
                  const int64_t lobbyOutside = inkOutside(host, hostLobby, back, 0, 0, lobbyLabels, &lobbyWorst);
                  if (lobbyOutside != 0)
                      return "expected the lobby's labels inside their boxes; " + std::to_string(lobbyOutside) +
                             " pixels outside:" + lobbyWorst;
                  return "";
              }))
        return;
    const std::string defaultLobby = hostLobby;

    // 2b. Hosted again with no default mission: Start is refused with a
    // message; Choose mission and a double click on the skirmish name it
    // as the default did.
    if (!step("host: Leave: the Multiplayer screen; host again without a default: Start refused; Choose mission, a "
              "double click: the skirmish",
              60, [&](e2e::Step& s) -> std::string {
                  host.user.write("def_mission.txt", "{def_mission} = {}\n");
                  const e2e::PictureSize big = faceSize("big"), small = faceSize("small"), medium = faceSize("med");
                  host.click(18 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return showsMultiplayer(host, "multiplayer_after_leave"); }))
                      return "expected the Multiplayer screen after Leave; " + s.why();
                  int64_t changed = -1;
                  host.moveTo(790, 590);
                  const std::string multi = host.picture("multiplayer_again");
                  host.click(280 + big.width / 2, 432 + big.height / 2);
                  if (!waitChange(host, s, multi, {250, 250, 400, 150}, 1000, "host_dialog_again", &changed))
                      return "expected the host dialog; " + std::to_string(changed) + " pixels; " + s.why();
                  fillHostDialog(host, "e2e", "secret");
                  host.click(277 + small.width / 2, 377 + small.height / 2);
                  if (!waitChange(host, s, multi, {0, 0, 800, 600}, 50000, "lobby_again", &changed))
                      return "expected the lobby; " + std::to_string(changed) + " pixels; " + s.why();
                  host.moveTo(790, 590);
                  std::string empty;
                  if (!s.until([&] {
                          empty = host.picture("lobby_no_mission");
                          changed = empty.empty() ? -1 : host.differing(empty, mission, defaultLobby, mission, sameFuzzPercent);
                          return changed > 20;
                      }))
                      return "expected no mission named (not the default's name); " + std::to_string(changed) +
                             " pixels apart; " + s.why();
                  // Start: a box says why, and the lobby stays.
                  host.click(542 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return host.output().find("net_noMission") != std::string::npos; }))
                      return "expected the box of net_noMission; " + s.why();
                  const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
                  const Region boxRegion{400 - box.width / 2, 300 - box.height / 2, box.width, box.height};
                  host.moveTo(790, 590);
                  if (!s.until([&] {
                          const std::string shot = host.picture("start_refused");
                          changed = shot.empty() ? -1 : host.differing(shot, boxRegion, empty, boxRegion, sameFuzzPercent);
                          return changed > 1000;
                      }))
                      return "expected the message box at " + describe(boxRegion) + "; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  host.key("Return");
                  if (!s.until([&] {
                          const std::string shot = host.picture("box_closed");
                          changed = shot.empty() ? -1 : host.differing(shot, boxRegion, empty, boxRegion, sameFuzzPercent);
                          // The pointer may still show where it clicked.
                          return changed >= 0 && changed < 300;
                      }))
                      return "expected the box to close on the lobby as it was; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  if (host.output().find("Loading Done...") != std::string::npos) return "expected no game to start";
                  // Choose mission: the file dialog, 400 by 500, centred,
                  // lists the data's multiplayer missions; its first row's
                  // double click names the skirmish.
                  host.click(229 + medium.width / 2, 379 + medium.height / 2);
                  if (!waitChange(host, s, empty, {200, 50, 400, 500}, 5000, "file_dialog", &changed))
                      return "expected the file dialog; " + std::to_string(changed) + " pixels; " + s.why();
                  host.moveTo(200 + 7 + 60, 50 + 52 + 10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  host.window->run(xdo::Window::doubleClick(1));
                  host.moveTo(790, 590);
                  if (!s.until([&] {
                          const std::string shot = host.picture("mission_chosen");
                          changed = shot.empty() ? -1 : host.differing(shot, mission, defaultLobby, mission, sameFuzzPercent);
                          return changed == 0 && host.differing(shot, {200, 50, 400, 500}, empty, {200, 50, 400, 500},
                                                                sameFuzzPercent) < 2000;
                      }))
                      return "expected the dialog gone and the skirmish named as the default was; " +
                             std::to_string(changed) + " pixels apart; " + s.why();
                  hostLobby = host.picture("lobby_one_player_again");
                  return "";
              }))
        return;

    // 3. The guest finds the session by address and joins with the password.
    if (!step("guest: Multiplayer, name, address: the session, Join, the password: the lobby", 30,
              [&](e2e::Step& s) -> std::string {
                  const std::string title = guest.picture("title_before_multi");
                  pressTitleButton(guest, e2e::titleMultiplayer);
                  int64_t changed = -1;
                  if (!waitChange(guest, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
                      return "expected the multiplayer screen; " + std::to_string(changed) + " pixels; " + s.why();
                  const std::string empty = guest.picture("multiplayer");
                  guest.click(167, 110);
                  guest.type("guest");
                  guest.key("Return");
                  guest.click(560, 396);
                  guest.type("127.0.0.1:" + std::to_string(port));
                  guest.key("Return");
                  // The session in the list's first row, apart from its
                  // empty second row.
                  load_clock::Clock typed;  // the session must list within 5 s of the address
                  if (!s.until([&] {
                          const std::string shot = guest.picture("session_listed");
                          changed = shot.empty() ? -1 : guest.differing(shot, sessionRow(0), shot, sessionRow(1),
                                                                        sameFuzzPercent);
                          return changed > 20;
                      }))
                      return "expected the session in the list's first row; " + std::to_string(changed) +
                             " pixels apart from the empty second row; " + s.why();
                  const double listedAfter = typed.seconds();
                  if (listedAfter > 5.0 * e2e::stepDeadlineScale)
                      return "expected the session listed within 5 s of the address; it took " +
                             std::to_string(listedAfter) + " s on the load clock";
                  // Join shows once the row is selected, which the list's
                  // refresh each second keeps; a click that came before the
                  // row did is pressed again.
                  // Two clicks on the row that a busy program takes in one
                  // frame are a double click, which joins at once: the
                  // prompt may come before Join is pressed.
                  const e2e::PictureSize big = faceSize("big");
                  const auto prompted = [&](const std::string& shot) {
                      return guest.differing(empty, prompt, shot, prompt, sameFuzzPercent) > 1000;
                  };
                  std::string selected;
                  bool asking = false;
                  if (!s.until([&] {
                          guest.click(420, 122);
                          guest.moveTo(790, 590);
                          selected = guest.picture("session_selected");
                          if (selected.empty()) return false;
                          asking = prompted(selected);
                          changed = guest.differing(empty, selected, 542, 432, big.width, big.height, sameFuzzPercent);
                          return asking || changed > 500;
                      }))
                      return "expected Join at (542,432) once the session is selected; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  if (!asking) guest.click(542 + big.width / 2, 432 + big.height / 2);
                  guest.moveTo(790, 590);
                  std::string asked;
                  if (!s.until([&] {
                          asked = guest.picture("password_prompt");
                          changed = asked.empty() ? -1 : guest.differing(empty, prompt, asked, prompt, sameFuzzPercent);
                          return changed > 1000;
                      }))
                      return "expected the password prompt at " + describe(prompt) + "; " +
                             std::to_string(changed) + " pixels; " + s.why();
                  // The prompt takes keys once it shows: the masked text
                  // shows in its entry before Return sends it.
                  guest.type("secret");
                  if (!s.until([&] {
                          const std::string shot = guest.picture("password_typed");
                          changed = shot.empty() ? -1 : guest.differing(asked, promptEntry, shot, promptEntry,
                                                                        sameFuzzPercent);
                          return changed > 30;
                      }))
                      return "expected the typed password in the prompt's entry; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  guest.key("Return");
                  // A second name under the first, on both screens, and both
                  // lists alike.
                  std::string guestLobby, hostBoth;
                  if (!waitChange(guest, s, hostLobby, secondName, 20, "lobby", &changed))
                      return "expected the guest's lobby with a second name; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  if (!waitChange(host, s, hostLobby, secondName, 20, "lobby_two_players", &changed))
                      return "expected the host's lobby with a second name; " + std::to_string(changed) +
                             " pixels; " + s.why();
                  if (!s.until([&] { return host.output().find("joined the lobby") != std::string::npos; }))
                      return "expected the guest's arrival told on the host; " + s.why();
                  // Each lobby redraws its lists as the set-up reaches it.
                  int64_t apart = -1, missions = -1;
                  if (!s.until([&] {
                          const std::string g = guest.picture("lobby_two_players"), h = host.picture("lobby_two_players");
                          if (g.empty() || h.empty()) return false;
                          apart = guest.differing(g, h, players.x, players.y, players.w, players.h, sameFuzzPercent);
                          missions = guest.differing(g, h, mission.x, mission.y, mission.w, mission.h, sameFuzzPercent);
                          return apart == 0 && missions == 0;
                      }))
                      return "expected the same players and mission on both screens; " + std::to_string(apart) +
                             " and " + std::to_string(missions) + " pixels differ; " + s.why();
                  return "";
              }))
        return;

    // 4. Ready, Ready and Start.
    if (!step("guest and host: Ready, Start: both games start", 30, [&](e2e::Step& s) -> std::string {
            if (std::string e = readyStartAndLoad(host, guest, s); !e.empty()) return e;
            // The mission's briefing box, centred and raised by 65, holds the
            // game's script until its Done is pressed on every peer.
            const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
            const e2e::PictureSize small = faceSize("small");
            // Under it the wrist computer opens the mission on its briefing:
            // its "Start Mission" (480, 415)-(520, 435) closes it, the wrist
            // computer centred over the area above the game bar.
            const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
            const int32_t padLeft = (800 - pad.width) / 2, padTop = (600 - 128 - pad.height) / 2;
            for (e2e::Seat* seat : {&host, &guest}) {
                seat->picture("briefing");
                seat->click((800 - box.width) / 2 + 220 + small.width / 2,
                            (600 - box.height) / 2 - 65 + 430 + small.height / 2);
                seat->click(padLeft + 500, padTop + 425);
            }
            if (!s.until([&] { return logLines(host) > 0 && logLines(guest) > 0; }) &&
                !host.picture("no_frames").empty() && !guest.picture("no_frames").empty())
                return "expected both checksum logs to start; host " + std::to_string(logLines(host)) + " lines, guest " +
                       std::to_string(logLines(guest)) + "; " + s.why();
            host.picture("game_started");
            guest.picture("game_started");
            return "";
        }))
        return;

    // 5. Each player bands its squad, a row of four in its camera's view
    // (blue the host's, red the guest's), and clicks its floor point: the
    // row empties and the squad stands at the point, while both checksum
    // logs grow; then both logs' lines up to frame 300, or to the frame
    // both had reached once the squads stood if later, are equal.
    // Four characters idling in a region move about twice the pixels two do.
    constexpr int64_t squadAllowance = 2 * idleAllowance;
    size_t frames = 300;
    if (!step("both: each player selects its squad and orders a move, the logs grow", 60,
              [&](e2e::Step& s) -> std::string {
                  e2e::Seat* seats[2] = {&host, &guest};
                  const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
                  const std::string pressed = dataPng(host, "gui/btn/squad_dn");
                  for (size_t side = 0; side < 2; ++side) {
                      e2e::Seat& seat = *seats[side];
                      const MapView map(m::skirmishSpawn[side], m::skirmishSize);
                      // Each view starts centred on its own squad: the row's
                      // middle at the view's centre, every member whole in
                      // it (the band below finds all four there).
                      const int32_t middleX = m::skirmishSquad[side].x +
                                              m::skirmishSquadStep * (m::skirmishSquadSize - 1) / 2;
                      const Point middle = map.point({middleX, m::skirmishSquad[side].z});
                      if (std::abs(middle.x - map.width / 2) > 24 || std::abs(middle.y - map.height / 2) > 24)
                          return seat.name() + ": expected the view to start on its squad's middle, seen at " +
                                 std::to_string(middle.x) + "," + std::to_string(middle.y);
                      for (int32_t k = 0; k < m::skirmishSquadSize; ++k) {
                          const m::GroundPoint at{m::skirmishSquad[side].x + m::skirmishSquadStep * k,
                                                  m::skirmishSquad[side].z};
                          const Region r = MapView::standing(map.point(at));
                          if (r.x < 0 || r.y < 0 || r.x + r.w > map.width || r.y + r.h > map.height)
                              return seat.name() + ": expected member " + std::to_string(k + 1) +
                                     " whole in the view, at " + describe(r);
                      }
                      const Region row = map.row(m::skirmishSquad[side], m::skirmishSquadSize, m::skirmishSquadStep);
                      const Region target = map.around(m::skirmishFloor[side]);
                      std::string before;
                      if (!stillPicture(seat, s, {row, target}, "before_band", &before, squadAllowance))
                          return "expected the " + seat.name() + "'s squad at " + describe(row) +
                                 " and its floor point's region " + describe(target) + " to hold still; " + s.why();
                      const std::string banded = drawBand(seat, s, before, row);
                      if (!banded.empty()) return seat.name() + ": " + banded;
                      // All four members' buttons show their pressed face
                      // (the leader comes selected alone).
                      int64_t unpressed = -1;
                      if (!s.until([&] {
                              const std::string shot = seat.picture("selected");
                              if (shot.empty()) return false;
                              unpressed = 0;
                              for (int32_t k = 0; k < m::skirmishSquadSize; ++k) {
                                  const int64_t d = seat.differing(shot, pressed, 236 + 81 * k, barTop + 25, 80, 5,
                                                                   8.0, 0, 25);
                                  if (d < 0) return false;
                                  unpressed += d != 0;
                              }
                              return unpressed == 0;
                          }))
                          return seat.name() + ": expected the four members' buttons pressed; " +
                                 std::to_string(unpressed) + " are not; " + s.why();
                      std::string after;
                      const std::string moved = moveSquad(seat, s, map.point(m::skirmishFloor[side]), row, target,
                                                          "move", &after, squadAllowance);
                      if (!moved.empty()) return seat.name() + ": " + moved;
                  }
                  const size_t hostThen = logLines(host), guestThen = logLines(guest);
                  if (!s.until([&] { return logLines(host) > hostThen + 10 && logLines(guest) > guestThen + 10; }))
                      return "expected both logs to grow past " + std::to_string(hostThen + 10) + " and " +
                             std::to_string(guestThen + 10) + " lines; host " + std::to_string(logLines(host)) +
                             ", guest " + std::to_string(logLines(guest)) + "; " + s.why();
                  frames = std::max(frames, std::min(hostThen, guestThen));
                  return "";
              }))
        return;

    // 6. The frames compared line for line.
    if (!step("both: 300 frames or more with equal checksums", 60, [&](e2e::Step& s) -> std::string {
            if (!s.until([&] { return logLines(host) >= frames && logLines(guest) >= frames; }))
                return "expected " + std::to_string(frames) + " lines in both logs; host " +
                       std::to_string(logLines(host)) + ", guest " + std::to_string(logLines(guest)) + "; " + s.why();
            const std::string differ = e2e::compareChecksumLogs("host", host.user.read("frames.txt"), "guest",
                                                                guest.user.read("frames.txt"), frames);
            if (!differ.empty()) return differ;
            for (e2e::Seat* seat : {&host, &guest})
                for (const char* line : {"mismatched checksum", "Checksum frames differ"})
                    if (seat->output().find(line) != std::string::npos)
                        return "expected no \"" + std::string(line) + "\" in the " + seat->name() + "'s output";
            host.picture("frame_300");
            guest.picture("frame_300");
            return "";
        }))
        return;

    // 7. The guest leaves: its side leaves the map, and the host, the one
    // side left, wins.
    if (!step("guest: Escape, Exit Game, yes: the Multiplayer screen; within 10 s the host's output names the guest "
              "as left and its window shows the departure's box, then, once read, the win picture",
              30, [&](e2e::Step& s) -> std::string {
                  const std::string left = leaveGame(guest, s);
                  if (!left.empty()) return "guest: " + left;
                  if (!s.until([&] { return showsMultiplayer(guest, "multiplayer_after_leaving"); }))
                      return "expected the guest's Multiplayer screen; " + s.why();
                  const auto since = std::chrono::steady_clock::now();
                  if (std::string e = departureThenWin(host, s); !e.empty()) return e;
                  // The box's reading (1.5 s) and its close on top of the 10 s.
                  const double waited =
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
                  if (waited > 12.0)
                      return "expected the win picture within 10 s; it took " + std::to_string(waited) + " s";
                  if (host.output().find("Player 2(guest) left the game") == std::string::npos)
                      return "expected the leaver named in the host's output";
                  return "";
              }))
        return;
    if (!step("host: a click on the picture: the Multiplayer screen", 30, [&](e2e::Step& s) -> std::string {
            int32_t polls = 0;
            return s.until([&] {
                if (showsMultiplayer(host, "multiplayer_again")) return true;
                if (polls++ % 10 == 0) host.click(400, 300);
                return false;
            })
                       ? ""
                       : "expected the Multiplayer screen after a click; " + s.why();
        }))
        return;
    for (e2e::Seat* seat : {&guest, &host})
        if (!step(seat->name() + ": Cancel on the Multiplayer screen: the title", 30,
                  [&](e2e::Step& s) -> std::string { return multiplayerThenTitle(*seat, s); }))
            return;
    if (!exitFromTitle(guest)) return;
    if (!exitFromTitle(host)) return;
    // Each player's replay of the skirmish plays back on its own.
    for (e2e::Seat* seat : {&host, &guest})
        step(seat->name() + ": replays/last.rep plays back with every checksum frame equal", 60,
             [&](e2e::Step& s) -> std::string { return playsBack(*seat, s); }, true);
}


// A game (the title's first demo mission with the squad screen's six, a
// tutorial, a campaign mission, a quick-loaded game, a two-player game)
// left one of the ways a player, the desktop, the mission or the network
// ends it: its replay "replays/last.rep" is written and plays back headless
// with every checksum frame equal, the program ends with status 0 (within
// 5 s of a signal or close request) and its settings are written.
class LeaveTheGame : public PlayItEndToEnd {
protected:
    // data: both seats' data folder, the demo set when empty.
    bool twoPlayersRunning(const std::string& data = std::string());

    // The skirmish at close quarters (the kit's), red's row at closeRow.
    static std::string skirmishAtCloseQuarters() { return e2e::skirmishAtCloseQuarters(closeRow); }
    // Red's row at close quarters: z, with blue's at skirmishSquad[0].z.
    // Far enough that no member of blue's row stands in the rifleman's line.
    static constexpr int32_t closeRow = m::skirmishSquad[0].z + 8;
    // missionWon, missionLost: the mission's own script ends it (a data
    // overlay's copy of the title's first mission, one trigger more).
    enum class Leave { exitGame, terminate, interrupt, closeRequest, missionWon, missionLost };
    // The title's first demo mission, the tutorial menu's first tutorial,
    // or a new campaign's first mission with its carried character.
    // quickLoaded: the demo mission quick-saved (F6) and loaded (F7).
    enum class Road { demoMission, tutorial, campaign, quickLoaded };

    // The title's first mission built as the data's generator builds it,
    // with one trigger more that ends it a few seconds of play after its
    // briefing: won, by an End Mission to the win picture; lost, by a blast
    // that kills the squad, whose death the mission's own trigger answers
    // with the lose picture. The ".mis" bytes, empty when it did not build.
    static std::string missionEndedByItsScript(bool won) {
        return e2e::editedMission("mission1", [&](World& world) {
            auto trigger = std::make_unique<Trigger>();
            trigger->setName(String(won ? "e2e won" : "e2e lost"));
            trigger->addProperty(std::make_unique<ConditionAlways>());
            // The briefing holds the World until its Done: the wait runs after it.
            auto wait = std::make_unique<ActionWait>();
            wait->duration = 4;
            wait->setBlocking(true);
            trigger->addProperty(std::move(wait));
            if (won) {
                auto end = std::make_unique<ActionEndMission>();
                end->exitTo = String("Win Screen");
                trigger->addProperty(std::move(end));
            } else {
                auto blast = std::make_unique<ActionKillEntity>();
                blast->unit = String(m::squadTag);
                blast->deathType = String("Explode");
                trigger->addProperty(std::move(blast));
            }
            world.triggers.addTrigger(std::move(trigger));
        });
    }

    void playAndLeave(Leave how, Road road = Road::demoMission) {
        e2e::Seat& player = *first_;
        player.rename("player");
        const bool byScript = how == Leave::missionWon || how == Leave::missionLost;
        std::unique_ptr<e2e::DataOverlay> overlay;
        if (byScript) {
            const std::string mission = missionEndedByItsScript(how == Leave::missionWon);
            ASSERT_FALSE(mission.empty()) << "the test mission did not build";
            overlay = std::make_unique<e2e::DataOverlay>(std::vector<std::pair<std::string, std::string>>{
                {"core/" + m::findMission("mission1")->file(), mission}});
            player.data = overlay->path();
        }
        writeSettings(player, e2e::freeLoopbackPort());
        if (!startSeat(player, {"--checksum-log", "frames.txt"}) || !skipIntro(player)) return;
        const e2e::PictureSize big = faceSize("big");
        if (!step(road == Road::tutorial   ? "player: Tutorials, the first tutorial loads"
                  : road == Road::campaign ? "player: One Player, New campaign, Select: the first mission loads"
                                           : "player: the title's first mission loads",
                  40, [&](e2e::Step& s) -> std::string {
                      if (road == Road::campaign) {
                          std::string singleMenu;
                          std::string failed = openSinglePlayerMenu(player, s, &singleMenu);
                          if (failed.empty()) failed = openCharacterSelection(player, s, singleMenu);
                          return failed.empty() ? selectCharacter(player, s) : failed;
                      }
                      if (road == Road::tutorial) {
                          pressTitleButton(player, 0);
                          // The tutorial menu replaces the title's column.
                          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                          player.click(e2e::titleColumnX + big.width / 2, e2e::tutorialButtonTop(0) + big.height / 2);
                      } else {
                          pressTitleButton(player, 1);
                      }
                      if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                          return "expected \"Loading Done...\" in the output; " + s.why();
                      return "";
                  }))
            return;
        // A mission its script ends in a few seconds may end while the
        // briefing's box shows: only the wrist computer is closed there.
        if (byScript && !step("player: Start Mission: the World runs", 30, [&](e2e::Step& s) -> std::string {
                return closeBriefing(player, s, true);
            }))
            return;
        if (!byScript && !step("player: Start Mission, Done: the World runs", 30, [&](e2e::Step& s) -> std::string {
                const std::string closed = closeBriefing(player, s);
                if (!closed.empty()) return closed;
                const size_t frames = logLines(player);
                if (!s.until([&] { return logLines(player) > frames + 10; }))
                    return "expected the checksum log to grow; " + s.why();
                return "";
            }))
            return;
        if (road == Road::tutorial) {
            // The tutorial's prompts come in boxes like the briefing's, which
            // hold the World until their Done: each is closed as it shows,
            // their records in the replay, until the World has run on.
            if (!step("player: the tutorial's prompts are closed, the World runs", 40, [&](e2e::Step& s) -> std::string {
                    const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
                    const e2e::PictureSize small = faceSize("small");
                    const Dialog prompt = dialog(player, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
                    const size_t frames = logLines(player);
                    if (!s.until([&] {
                            const std::string shot = player.picture("tutorial");
                            if (!shot.empty() && shows(player, shot, prompt)) {
                                player.click(prompt.x + 220 + small.width / 2, prompt.y + 430 + small.height / 2);
                                player.moveTo(rest.x, rest.y);
                            }
                            return logLines(player) > frames + 60;
                        }))
                        return "expected the checksum log to grow; " + s.why();
                    return "";
                }))
                return;
        }
        // An order, so that the replay has a command to carry: a band
        // around the squad's slots, then a click on a floor point.
        const MapView map;
        if (road != Road::tutorial && !byScript &&
            !step("player: the squad is selected and ordered to a floor point", 30, [&](e2e::Step& s) -> std::string {
                const std::string before = player.picture("before_band");
                const std::string band = drawBand(player, s, before, map.squadAround(m::mission1Squad, 6));
                if (!band.empty()) return band;
                const Point target = map.point(m::mission1Floor[0]);
                player.moveTo(target.x, target.y);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                player.window->run(xdo::Window::click(1));
                player.moveTo(rest.x, rest.y);
                const size_t frames = logLines(player);
                if (!s.until([&] { return logLines(player) > frames + 30; }))
                    return "expected the checksum log to grow; " + s.why();
                return "";
            }))
            return;
        if (road == Road::quickLoaded &&
            !step("player: F6 writes the quick save, F7 loads it, the World runs", 60, [&](e2e::Step& s) -> std::string {
                std::string failed = quickSave(player, s);
                if (failed.empty()) failed = quickLoad(player, s);
                if (!failed.empty()) return failed;
                const size_t frames = logLines(player);
                if (!s.until([&] { return logLines(player) > frames + 20; }))
                    return "expected the checksum log to grow after the load; " + s.why();
                return "";
            }))
            return;
        const auto ended = [&](e2e::Step& s, const std::string& how) -> std::string {
            const auto asked = std::chrono::steady_clock::now();
            const int status = player.program->waitForEnd(5);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            if (status != 0)
                return "expected status 0 within 5 s of " + how + "; measured " + std::to_string(status) + " after " +
                       std::to_string(seconds) + " s; " + s.why();
            return "";
        };
        switch (how) {
            case Leave::exitGame:
                if (!step("player: Escape, Exit Game, yes: the title (the tutorial menu after a tutorial)", 30,
                          [&](e2e::Step& s) -> std::string {
                              const std::string left = leaveToTitle(player, s);
                              if (!left.empty()) return left;
                              if (road == Road::tutorial) {
                                  // Back, on the tutorial menu, to the title.
                                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                  const std::string menu = player.picture("tutorial_menu");
                                  player.click(e2e::titleColumnX + big.width / 2,
                                               e2e::tutorialButtonTop(4) + big.height / 2);
                                  int64_t changed = -1;
                                  if (!waitChange(player, s, menu,
                                                  {e2e::titleColumnX, 50, big.width, 150 - 50}, 500, "title_back",
                                                  &changed))
                                      return "expected the title's column after Back; " + s.why();
                              }
                              return "";
                          }))
                    return;
                if (!exitFromTitle(player)) return;
                break;
            case Leave::terminate:
            case Leave::interrupt: {
                const int signal = how == Leave::terminate ? SIGTERM : SIGINT;
                if (!step(std::string("player: ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + " ends the program", 5,
                          [&](e2e::Step& s) -> std::string {
                              if (kill(player.program->pid(), signal) != 0) return "kill failed";
                              return ended(s, "the signal");
                          },
                          true))
                    return;
                break;
            }
            case Leave::missionWon:
            case Leave::missionLost: {
                const bool won = how == Leave::missionWon;
                if (!step(std::string("player: the mission's script ends it, the ") + (won ? "win" : "lose") +
                              " picture shows; a click: the title",
                          40, [&](e2e::Step& s) -> std::string {
                              const std::string picture =
                                  corePath(won ? "gui/back/winscreen.jpg" : "gui/back/losescreen.jpg");
                              int64_t differing = -1;
                              if (!s.until([&] {
                                      player.moveTo(rest.x, rest.y);
                                      const std::string shot = player.picture(won ? "win" : "lose");
                                      differing = shot.empty() ? -1
                                                               : player.differing(shot, picture, 0, 0, 800, 600,
                                                                                  jpegFuzzPercent);
                                      return differing >= 0 && differing <= 800 * 600 / 200;
                                  }))
                                  return "expected the " + std::string(won ? "win" : "lose") + " picture; " +
                                         std::to_string(differing) + " pixels differ; " + s.why();
                              // The picture takes a click once it has shown a moment.
                              int32_t polls = 0;
                              if (!s.until([&] {
                                      if (showsTitle(player, "title_again")) return true;
                                      if (polls++ % 10 == 0) player.click(400, 300);
                                      return false;
                                  }))
                                  return "expected the title after a click; " + s.why();
                              return "";
                          }))
                    return;
                if (!exitFromTitle(player)) return;
                break;
            }
            case Leave::closeRequest:
                if (!step("player: the window's close request ends the program", 5,
                          [&](e2e::Step& s) -> std::string {
                              if (!player.requestClose()) return "the close request was not sent";
                              return ended(s, "the close request");
                          },
                          true))
                    return;
                break;
        }
        step("player: zem.cfg written, replays/last.rep plays back with every checksum frame equal", 60,
             [&](e2e::Step& s) -> std::string {
                 const std::string settings = settingsWritten(player);
                 if (!settings.empty()) return settings;
                 unsigned long long ticks = 0;
                 const std::string back = playsBack(player, s, &ticks);
                 // A mission its script ended ran the script's wait of 4 s,
                 // 57 ticks of 70 ms, before its end.
                 if (back.empty() && byScript && ticks < 57)
                     return "expected the replay to hold the script's wait; " + std::to_string(ticks) + " ticks";
                 return back;
             },
             true);
    }
};

// The host's program killed in the middle of a two-player game: the
// guest's window of play ends with the lost session's box over its title,
// its replay of the game is written and plays back, and the guest's
// program goes on and ends through the title with status 0.
// The two-player skirmish on loopback by clicks: the host hosts, the guest
// joins by address, both Ready and Start, and both Worlds run past 20
// checksum frames. The seats are first_ ("host") and a second ("guest").
bool LeaveTheGame::twoPlayersRunning(const std::string& data) {
    const int32_t port = e2e::freeLoopbackPort();
    // The guest's own listings go to a port where nothing answers.
    int32_t guestPort = e2e::freeLoopbackPort();
    for (int32_t i = 0; i < 10 && guestPort == port; ++i) guestPort = e2e::freeLoopbackPort();
    if (port <= 0 || guestPort <= 0 || guestPort == port) {
        ADD_FAILURE() << "no two free loopback ports";
        return false;
    }
    e2e::Seat& host = *first_;
    host.rename("host");
    e2e::Seat& guest = addSeat("guest");
    if (!data.empty()) host.data = guest.data = data;
    writeSettings(host, port);
    writeSettings(guest, guestPort);
    if (!startSeat(host, {"--checksum-log", "frames.txt", "--command-log", "orders.txt", "--port",
                          std::to_string(port)}) ||
        !startSeat(guest, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}))
        return false;
    if (!skipIntro(host) || !skipIntro(guest)) return false;
    std::string hostLobby;
    if (!step("host: Multiplayer, Host: the lobby with the default mission", 40, [&](e2e::Step& s) -> std::string {
            return hostSession(host, s, "lost", &hostLobby);
        }))
        return false;
    if (!step("guest: Multiplayer, the host's address, Join: the lobby", 40, [&](e2e::Step& s) -> std::string {
            return joinByAddress(guest, s, port, hostLobby);
        }))
        return false;
    if (!step("both: Ready, Start, Start Mission and Done: both Worlds run", 60, [&](e2e::Step& s) -> std::string {
            if (std::string e = readyStartAndLoad(host, guest, s); !e.empty()) return e;
            // A game of several players opens its briefing's box over the
            // wrist computer, and its World runs under both: the box's Done
            // first, then Start Mission, each seen to close.
            const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
            const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
            const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
            const e2e::PictureSize small = faceSize("small");
            for (e2e::Seat* seat : {&host, &guest}) {
                const Dialog briefing = dialog(*seat, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
                const Dialog wrist =
                    dialog(*seat, "vizpad", (800 - pad.width) / 2, (600 - bar.height - pad.height) / 2);
                // The box's top rows look like the wrist computer's frame
                // under it: the box is told by its Done, which covers a part
                // of the wrist computer's own picture.
                const Region done{briefing.x + 220, briefing.y + 430, small.width, small.height};
                const auto covered = [&](const std::string& name) -> int64_t {
                    const std::string shot = seat->picture(name);
                    return shot.empty() ? -1
                                        : seat->differing(shot, wrist.png, done.x, done.y, done.w, done.h, 8.0,
                                                          done.x - wrist.x, done.y - wrist.y);
                };
                const int64_t area = int64_t(done.w) * done.h;
                int64_t off = -1;
                if (!s.until([&] {
                        seat->moveTo(rest.x, rest.y);
                        std::string shot = seat->picture("wrist_computer");
                        if (shot.empty() || !shows(*seat, shot, wrist)) return false;
                        return (off = covered("briefing")) > area / 2;
                    }))
                    return seat->name() + ": expected the briefing's box over the wrist computer; " +
                           std::to_string(off) + " pixels of its Done; " + s.why();
                auto pressed = std::chrono::steady_clock::now();
                seat->click(done.x + done.w / 2, done.y + done.h / 2);
                if (!s.until([&] {
                        seat->moveTo(rest.x, rest.y);
                        off = covered("briefing_closing");
                        if (off >= 0 && off < area / 4) return true;
                        if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                            pressed = std::chrono::steady_clock::now();
                            seat->click(done.x + done.w / 2, done.y + done.h / 2);
                        }
                        return false;
                    }))
                    return seat->name() + ": expected the briefing's box to close; " + std::to_string(off) +
                           " pixels of its Done; " + s.why();
                const std::string closed =
                    closeDialog(*seat, s, wrist, wrist.x + 500, wrist.y + 425, "wrist_computer");
                if (!closed.empty()) return seat->name() + ": " + closed;
                seat->moveTo(rest.x, rest.y);
            }
            if (!s.until([&] { return logLines(host) > 20 && logLines(guest) > 20; }))
                return "expected both checksum logs past 20 lines; host " + std::to_string(logLines(host)) +
                       ", guest " + std::to_string(logLines(guest)) + "; " + s.why();
            return "";
        }))
        return false;
    return true;
}

TEST_F(LeaveTheGame, AGuestWhoseHostIsLost) {
    if (!twoPlayersRunning()) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    if (!step("host: killed; within a few seconds the guest's map says the game waits for the host; its game ends "
              "with the lost session's box over the Multiplayer screen",
              40,
              [&](e2e::Step& s) -> std::string {
                  guest.moveTo(rest.x, rest.y);
                  const std::string playing = guest.picture("playing");
                  if (kill(host.program->pid(), SIGKILL) != 0) return "kill failed";
                  if (host.program->waitForEnd(5) != 128 + SIGKILL) return "expected the host killed";
                  // The sign: the pause's picture, centred over the top of the map.
                  const e2e::PictureSize sign = e2e::zarSize(corePath("gui/back/pause.zar"));
                  const Region signArea{(800 - sign.width) / 2, 40, sign.width, sign.height};
                  load_clock::Clock killed;
                  int64_t shown = -1;
                  if (!s.until([&] {
                          guest.moveTo(rest.x, rest.y);
                          const std::string shot = guest.picture("host_silent");
                          shown = shot.empty() ? -1 : guest.differing(playing, signArea, shot, signArea, sameFuzzPercent);
                          return shown > sign.width * sign.height / 2 ||
                                 guest.output().find("net_sessionLost") != std::string::npos;
                      }))
                      return "expected the sign that the game waits; " + std::to_string(shown) + " pixels; " + s.why();
                  if (guest.output().find("The host does not answer: the game waits") == std::string::npos)
                      return "expected the sign before the loss; " + std::to_string(shown) + " pixels of its place";
                  if (killed.seconds() > 4.0 * e2e::stepDeadlineScale)
                      return "expected the sign within a few seconds; it took " + std::to_string(killed.seconds()) +
                             " s on the load clock";
                  const std::string lost = "warning: net_sessionLost";
                  if (!s.until([&] { return guest.output().find(lost) != std::string::npos; }))
                      return "expected \"" + lost + "\" in the guest's output; " + s.why();
                  // The box over the Multiplayer screen: its picture left of it.
                  const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
                  int64_t behind = -1;
                  if (!s.until([&] {
                          guest.moveTo(790, 590);
                          const std::string shot = guest.picture("host_lost");
                          behind = shot.empty() ? -1
                                                : guest.differing(shot, dataPng(guest, "gui/back/multi"), 20, 140,
                                                                  400 - box.width / 2 - 20, 200, 8.0);
                          return behind >= 0 && behind < (400 - box.width / 2 - 20) * 2;
                      }))
                      return "expected the Multiplayer screen left of the box; " + std::to_string(behind) +
                             " pixels differ; " + s.why();
                  return "";
              },
              true))
        return;
    // The guest's program alone is watched from here on.
    host.program.reset();
    if (!step("guest: replays/last.rep of the lost game plays back with every checksum frame equal", 60,
              [&](e2e::Step& s) -> std::string {
                  if (!guest.program->running()) return "expected the guest's program to go on";
                  return playsBack(guest, s);
              }))
        return;
    if (!step("guest: Return closes the box: the Multiplayer screen, its Cancel the title", 30,
              [&](e2e::Step& s) -> std::string {
                  guest.key("Return");
                  return multiplayerThenTitle(guest, s);
              }))
        return;
    if (!exitFromTitle(guest)) return;
    step("guest: zem.cfg written, no fatal error", 5, [&](e2e::Step&) -> std::string {
        const std::string settings = settingsWritten(guest);
        if (!settings.empty()) return settings;
        for (const char* line : {"fatal", "Fatal", "FATAL"})
            if (guest.output().find(line) != std::string::npos) return std::string("expected no \"") + line + "\"";
        return "";
    }, true);
}

// The skirmish left by each player's own way out: the guest's window's
// close request (its side leaves the map and the host wins), then SIGTERM
// to the host.
// Both end with status 0, write zem.cfg and a replay that plays back.
TEST_F(LeaveTheGame, TheSkirmishByTheGuestsCloseRequestAndTheHostsSigterm) {
    if (!twoPlayersRunning()) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    const auto ends = [](e2e::Seat& seat, e2e::Step& s, const std::string& how) -> std::string {
        const int status = seat.program->waitForEnd(5);
        if (status != 0)
            return "expected status 0 within 5 s of " + how + "; measured " + std::to_string(status) + "; " + s.why();
        return "";
    };
    if (!step("guest: the window's close request ends the program", 10,
              [&](e2e::Step& s) -> std::string {
                  if (!guest.requestClose()) return "the close request was not sent";
                  return ends(guest, s, "the close request");
              },
              true))
        return;
    guest.program.reset();  // only the host is watched from here on
    if (!step("host: the guest's side leaves the map: its departure's box, then the win picture", 20,
              [&](e2e::Step& s) -> std::string { return departureThenWin(host, s); }))
        return;
    if (!step("host: SIGTERM ends the program", 10,
              [&](e2e::Step& s) -> std::string {
                  if (kill(host.program->pid(), SIGTERM) != 0) return "kill failed";
                  return ends(host, s, "SIGTERM");
              },
              true))
        return;
    for (e2e::Seat* seat : {&guest, &host})
        step(seat->name() + ": zem.cfg written, replays/last.rep plays back with every checksum frame equal", 60,
             [&](e2e::Step& s) -> std::string {
                 const std::string settings = settingsWritten(*seat);
                 return settings.empty() ? playsBack(*seat, s) : settings;
             },
             true);
}

// The skirmish fought to its winner by clicks: the host's rifleman,
// selected by his button, is sent at red's members one after another by a
// click on each; the guest's members fall, and the host's window shows the win
// picture while the guest's shows the lose picture; both checksum logs
// agree; a click on each picture brings its title back, and both replays
// play back.
// Each program's order trace (orders.txt) places every member now and then:
// a failed run shows where the fight stood.
TEST_F(LeaveTheGame, TheSkirmishFoughtToItsWinnerByClicks) {
    // One rifleman's aimed shots, each waited for: three minutes of fight on
    // a quiet machine.
    roadLimit_ = 600.0;
    const std::string mission = skirmishAtCloseQuarters();
    ASSERT_FALSE(mission.empty()) << "the test mission did not build";
    const e2e::DataOverlay overlay({{"core/" + m::findMission("skirmish")->file(), mission}});
    if (!twoPlayersRunning(overlay.path())) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    // Red's members on the host's view, a point on each one's body.
    const MapView map(m::skirmishSpawn[0]);
    std::vector<Point> targets;
    for (int32_t k = 0; k < m::skirmishSquadSize; ++k) {
        const Point feet = map.point({m::skirmishSquad[1].x + m::skirmishSquadStep * k, closeRow});
        targets.push_back({feet.x, feet.y - 50});
    }
    const auto shows = [](e2e::Seat& seat, const std::string& picture, const std::string& name, int64_t* differing) {
        seat.moveTo(rest.x, rest.y);
        const std::string shot = seat.picture(name);
        *differing = shot.empty() ? -1 : seat.differing(shot, picture, 0, 0, 800, 600, jpegFuzzPercent);
        return *differing >= 0 && *differing <= 800 * 600 / 200;
    };
    const std::string win = corePath("gui/back/winscreen.jpg"), lose = corePath("gui/back/losescreen.jpg");
    if (!step("host: a click on each of red's members in turn: the win picture on the host, the lose picture on the "
              "guest",
              300, [&](e2e::Step& s) -> std::string {
                  // Arlo, the squad's rifleman, by his button on the game bar:
                  // he shoots from where he stands.
                  const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
                  host.click(236 + 81 + 40, barTop + 10);
                  host.picture("red_across");
                  size_t clicks = 0;
                  // On the load clock: a busy machine slows the game too.
                  load_clock::Clock sinceClick;
                  int64_t hostApart = -1, guestApart = -1;
                  bool departureRead = false;
                  if (!s.until([&] {
                          if (shows(host, win, "win", &hostApart)) return true;
                          // The guest's program leaves with its lose picture; should
                          // the host hear of it before its own win, the departure's
                          // box holds the win picture until Enter closes it.
                          if (!departureRead &&
                              host.user.read("orders.txt").find("has left the game.") != std::string::npos) {
                              host.key("Return");
                              departureRead = true;
                          }
                          // An attack walks, aims and strikes: a new click before
                          // it is through would call it off.
                          if (clicks == 0 || sinceClick.seconds() > 6) {
                              // The pointer rests on the target a few frames first:
                              // the click acts on what the map found under it. Red's
                              // living members are aimed at where the host's order
                              // trace last placed them (one may step out of the row);
                              // their row until it does.
                              std::vector<Point> living, current;
                              unsigned record = ~0u;
                              for (const std::string& line : e2e::lines(host.user.read("orders.txt"))) {
                                  unsigned f = 0, index = 0, stamp = 0;
                                  int who = 0, hp = 0;
                                  float x = 0, y = 0, z = 0;
                                  if (std::sscanf(line.c_str(), "place %u %u:%u %d %f,%f,%f hp %d", &f, &index, &stamp,
                                                  &who, &x, &y, &z, &hp) != 8)
                                      continue;
                                  if (f != record) living = std::move(current), current.clear(), record = f;
                                  const Point feet = map.point({0, 0}, x, z);
                                  if (who == 2 && hp > 0) current.push_back({feet.x, feet.y - 50});
                              }
                              const std::vector<Point>& aims = living.empty() ? targets : living;
                              const Point at = aims[clicks % aims.size()];
                              host.moveTo(at.x, at.y);
                              std::this_thread::sleep_for(std::chrono::milliseconds(400));
                              host.window->run(xdo::Window::click(1));
                              ++clicks;
                              sinceClick = load_clock::Clock();
                          }
                          return false;
                      }))
                      return "expected the host's win picture after " + std::to_string(clicks) + " clicks; " +
                             std::to_string(hostApart) + " pixels differ; " + s.why();
                  if (!s.until([&] { return shows(guest, lose, "lose", &guestApart); }))
                      return "expected the guest's lose picture; " + std::to_string(guestApart) + " pixels differ; " +
                             s.why();
                  return "";
              }))
        return;
    if (!step("both: the checksum logs agree to the end", 10, [&](e2e::Step&) -> std::string {
            const size_t frames = std::min(logLines(host), logLines(guest));
            if (frames < 20) return "expected both logs past 20 lines; " + std::to_string(frames);
            return e2e::compareChecksumLogs("host", host.user.read("frames.txt"), "guest",
                                            guest.user.read("frames.txt"), frames);
        }))
        return;
    for (e2e::Seat* seat : {&host, &guest})
        if (!step(seat->name() + ": a click on the picture: the Multiplayer screen, its Cancel the title", 40,
                  [&](e2e::Step& s) -> std::string {
                      int32_t polls = 0;
                      if (!s.until([&] {
                              if (showsMultiplayer(*seat, "multiplayer_again")) return true;
                              if (polls++ % 10 == 0) seat->click(400, 300);
                              return false;
                          }))
                          return "expected the Multiplayer screen after a click; " + s.why();
                      return multiplayerThenTitle(*seat, s);
                  }))
            return;
    if (!exitFromTitle(guest) || !exitFromTitle(host)) return;
    for (e2e::Seat* seat : {&host, &guest})
        step(seat->name() + ": replays/last.rep plays back with every checksum frame equal", 60,
             [&](e2e::Step& s) -> std::string { return playsBack(*seat, s); }, true);
}

// Multiplayer as two players meet it: who comes and goes, and whose
// messages each program shows.
class MultiplayerRoad : public LeaveTheGame {
protected:
    // Whether the seat's window shows the whole picture (a JPEG of the data).
    static bool showsPicture(e2e::Seat& seat, const std::string& picture, const std::string& name,
                             int64_t* differing) {
        seat.moveTo(rest.x, rest.y);
        const std::string shot = seat.picture(name);
        *differing = shot.empty() ? -1 : seat.differing(shot, picture, 0, 0, 800, 600, jpegFuzzPercent);
        return *differing >= 0 && *differing <= 800 * 600 / 200;
    }
    // Host and guest in the lobby of a session on loopback, on the data
    // folder given (else the set); the host's lobby alone in *hostLobby,
    // *port the host's. The guest names itself in the name's question its
    // Join asks when askedName, else in the screen's name box.
    bool twoInTheLobby(std::string* hostLobby, int32_t* port, const std::string& data = std::string(),
                       bool askedName = false) {
        *port = e2e::freeLoopbackPort();
        int32_t guestPort = e2e::freeLoopbackPort();
        for (int32_t i = 0; i < 10 && guestPort == *port; ++i) guestPort = e2e::freeLoopbackPort();
        if (*port <= 0 || guestPort <= 0 || guestPort == *port) {
            ADD_FAILURE() << "no two free loopback ports";
            return false;
        }
        e2e::Seat& host = *first_;
        host.rename("host");
        e2e::Seat& guest = addSeat("guest");
        if (!data.empty()) host.data = guest.data = data;
        writeSettings(host, *port);
        writeSettings(guest, guestPort);
        if (!startSeat(host, {"--port", std::to_string(*port)}) || !startSeat(guest, {})) return false;
        if (!skipIntro(host) || !skipIntro(guest)) return false;
        if (!step("host: Multiplayer, Host: the lobby", 40, [&](e2e::Step& s) -> std::string {
                if (std::string e = hostSession(host, s, "lobby", hostLobby); !e.empty()) return e;
                // The pointer, which the program draws, gone from every
                // control: two pictures alike over all of them.
                std::string earlier;
                if (!s.until([&] {
                        host.moveTo(790, 590);
                        const std::string shot = host.picture("lobby_alone");
                        if (shot.empty()) return false;
                        bool alike = !earlier.empty();
                        for (const Region& c : lobbyControls())
                            alike = alike && host.differing(earlier, c, shot, c, sameFuzzPercent) == 0;
                        earlier = shot;
                        return alike;
                    }))
                    return "expected the lobby to hold still; " + s.why();
                *hostLobby = earlier;
                return "";
            }))
            return false;
        if (!askedName)
            return step("guest: Multiplayer, the host's address, Join: the lobby", 40,
                        [&](e2e::Step& s) -> std::string { return joinByAddress(guest, s, *port, *hostLobby); });
        return step("guest: Multiplayer, the host's address, Join; its name, still the default, asked: \"guest\", "
                    "Return: the lobby",
                    40, [&](e2e::Step& s) -> std::string { return joinAskedForTheName(guest, s, *port, *hostLobby); });
    }
    // The guest's Join by the host's address with its name never typed: the
    // name's question comes over the screen (the password prompt's picture,
    // centred), answered by typing "guest" and Return; then the lobby.
    static std::string joinAskedForTheName(e2e::Seat& guest, e2e::Step& s, int32_t port, const std::string& hostLobby) {
        const std::string title = guest.picture("title_before_multi");
        pressTitleButton(guest, e2e::titleMultiplayer);
        int64_t changed = -1;
        if (!waitChange(guest, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
            return "expected the multiplayer screen; " + std::to_string(changed) + " pixels; " + s.why();
        guest.moveTo(790, 590);
        const std::string empty = guest.picture("multiplayer");
        guest.click(560, 396);
        guest.type("127.0.0.1:" + std::to_string(port));
        guest.key("Return");
        const auto sessionRow = [](int32_t i) { return Region{395, 114 + 20 * i, 220, 16}; };
        if (!s.until([&] {
                const std::string shot = guest.picture("session_listed");
                changed = shot.empty() ? -1 : guest.differing(shot, sessionRow(0), shot, sessionRow(1), sameFuzzPercent);
                return changed > 20;
            }))
            return "expected the session in the list; " + std::to_string(changed) + " pixels; " + s.why();
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/joinPassword.zar"));
        const Region question{(800 - box.width) / 2, (600 - box.height) / 2, box.width, box.height};
        const e2e::PictureSize big = faceSize("big");
        int32_t polls = 0;
        if (!s.until([&] {
                if (polls++ % 5 == 0) {
                    guest.click(420, 122);
                    guest.click(542 + big.width / 2, 432 + big.height / 2);
                }
                guest.moveTo(790, 590);
                const std::string shot = guest.picture("name_question");
                changed = shot.empty() ? -1 : guest.differing(empty, question, shot, question, sameFuzzPercent);
                return changed > 1000;
            }))
            return "expected the name's question over the screen; " + std::to_string(changed) + " pixels; " + s.why();
        // The box starts with the name, all of it chosen: typing replaces it.
        guest.type("guest");
        guest.key("Return");
        guest.moveTo(790, 590);
        const Region secondName{27, 124, 100, 13};
        if (!waitChange(guest, s, hostLobby, secondName, 20, "lobby", &changed))
            return "expected the guest's lobby with a second name; " + std::to_string(changed) + " pixels; " + s.why();
        return "";
    }
    // The lobby's controls as the player sees them, which a notice must
    // leave alone: Kick player, the mission's line, Replay, Choose mission,
    // Leave, Start and the rules' two boxes. (Add computer comes and goes
    // with the places left.)
    static std::vector<Region> lobbyControls() {
        const e2e::PictureSize medium = faceSize("med"), big = faceSize("big");
        return {{220, 198, medium.width, medium.height}, {17, 273, 367, 24},
                {229, 354, medium.width, medium.height},  {229, 379, medium.width, medium.height},
                {18, 423, big.width, big.height},         {542, 423, big.width, big.height},
                {441, 104, 250, 36}};
    }
    static Region addComputer() {
        const e2e::PictureSize medium = faceSize("med");
        return {25, 197, medium.width, medium.height};
    }
    // The lobby's two lines of notices, between its list's buttons and the
    // mission.
    static constexpr Region noticeLines{25, 229, 357, 34};
    // A notice told on the host's lobby, alone: its lines changed from
    // `before`'s and every control as it was (no box over any). The
    // picture in *shown.
    static std::string noticeAlone(e2e::Seat& host, e2e::Step& s, const std::string& before, const std::string& name,
                                   std::string* shown) {
        int64_t line = -1;
        std::string covered;
        // Looked at again while the pointer, which the program draws, may
        // still show where it clicked.
        if (!s.until([&] {
                host.moveTo(790, 590);
                *shown = host.picture(name);
                line = shown->empty() ? -1 : host.differing(before, noticeLines, *shown, noticeLines, sameFuzzPercent);
                covered.clear();
                for (const Region& c : lobbyControls())
                    if (const int64_t d = host.differing(before, c, *shown, c, sameFuzzPercent); d != 0)
                        covered += " " + describe(c) + ": " + std::to_string(d);
                return line > 30 && covered.empty();
            }))
            return "expected the notice on the lobby's lines " + describe(noticeLines) + " (" + std::to_string(line) +
                   " pixels changed) and every control as it was under it" +
                   (covered.empty() ? std::string() : "; changed:" + covered) + "; " + s.why();
        return "";
    }
    // A row's own mark, at the end of its name's column.
    static Region ownMark(int32_t row) { return {25 + 150, 109 + 15 * row, 44, 15}; }
    // A row's tick under "Ready".
    static Region readyTick(int32_t row) { return {25 + 318, 109 + 15 * row, 20, 15}; }
    // Whether exactly the row's mark shows among the first `rows` rows.
    static std::string marksOwnRow(e2e::Seat& seat, const std::string& shot, int32_t own, int32_t rows) {
        for (int32_t i = 0; i < rows; ++i) {
            const int64_t ink = seat.differing(shot, ownMark(i), shot, ownMark(rows + 1), sameFuzzPercent);
            if ((i == own) != (ink > 20))
                return seat.name() + ": expected the mark on row " + std::to_string(own) + " only; row " +
                       std::to_string(i) + " holds " + std::to_string(ink) + " pixels of it";
        }
        return "";
    }
    // The lobby lists names in its first `rows` rows only.
    static bool listsRows(e2e::Seat& seat, const std::string& shot, int32_t rows) {
        const auto row = [](int32_t i) { return Region{25, 109 + 15 * i, 200, 15}; };
        for (int32_t i = 0; i <= rows; ++i) {
            const int64_t apart = seat.differing(shot, row(i), shot, row(rows + 1), sameFuzzPercent);
            if (i < rows ? apart < 20 : apart != 0) return false;
        }
        return true;
    }
};

// The lobby's notices of arrivals, departures and removals come on its own
// two lines and cover no control: the host's Kick player, Choose mission,
// Replay, the mission's line, Leave and Start stay as they were, with no box
// over them. The guest, whose name was still the default, is asked for one
// at its Join and plays under it; each program marks its own row, and both
// lists tick the guest's Ready. The guest's Leave takes it to the
// Multiplayer screen; the host's list goes back to one row, and a
// computer it adds and then kicks is told on the lines too.
TEST_F(MultiplayerRoad, TheLobbysNoticesCoverNoControl) {
    std::string hostLobby;
    int32_t port = 0;
    if (!twoInTheLobby(&hostLobby, &port, std::string(), true)) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    std::string joined;
    if (!step("host: the arrival of \"guest\" on the lobby's lines, every control as it was; each program marks its "
              "own row",
              30, [&](e2e::Step& s) -> std::string {
                  if (!s.until([&] { return host.output().find("Player 2(guest) joined the lobby") != std::string::npos; }))
                      return "expected the arrival of \"guest\" in the host's output; " + s.why();
                  if (std::string e = noticeAlone(host, s, hostLobby, "guest_joined", &joined); !e.empty()) return e;
                  if (std::string e = marksOwnRow(host, joined, 0, 2); !e.empty()) return e;
                  guest.moveTo(790, 590);
                  const std::string guestSees = guest.picture("guest_lobby");
                  return marksOwnRow(guest, guestSees, 1, 2);
              }))
        return;
    const e2e::PictureSize check = e2e::zarSize(corePath("gui/btn/check_up.zar"));
    if (!step("guest: Ready: both lists tick the guest's row only", 30, [&](e2e::Step& s) -> std::string {
            guest.click(441 + check.width / 2, 124 + check.height / 2);
            for (e2e::Seat* seat : {&host, &guest}) {
                int64_t tick = -1, other = -1;
                if (!s.until([&] {
                        seat->moveTo(790, 590);
                        const std::string shot = seat->picture("ready_ticked");
                        if (shot.empty()) return false;
                        tick = seat->differing(shot, readyTick(1), shot, readyTick(3), sameFuzzPercent);
                        other = seat->differing(shot, readyTick(0), shot, readyTick(3), sameFuzzPercent);
                        return tick > 10 && other == 0;
                    }))
                    return seat->name() + ": expected the tick on the guest's row alone; " + std::to_string(tick) +
                           " pixels on its row, " + std::to_string(other) + " on the host's; " + s.why();
            }
            return "";
        }))
        return;
    const std::string beforeLeave = host.picture("before_leave");
    if (!step("guest: Leave: its Multiplayer screen; the host's departure line, every control as it was, one row, Add "
              "computer offered again",
              30, [&](e2e::Step& s) -> std::string {
                  const e2e::PictureSize big = faceSize("big");
                  guest.click(18 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return showsMultiplayer(guest, "multiplayer_after_leave"); }))
                      return "expected the guest's Multiplayer screen after Leave; " + s.why();
                  if (!s.until([&] { return host.output().find("Player 2(guest) left the lobby") != std::string::npos; }))
                      return "expected the departure in the host's output; " + s.why();
                  std::string left;
                  if (std::string e = noticeAlone(host, s, beforeLeave, "guest_left", &left); !e.empty()) return e;
                  const int64_t other = host.differing(joined, noticeLines, left, noticeLines, sameFuzzPercent);
                  if (other < 30)
                      return "expected the departure's line under the arrival's; " + std::to_string(other) +
                             " pixels differ";
                  const std::string shot = host.picture("one_row");
                  if (!listsRows(host, shot, 1)) return "expected the host's list with one row";
                  const int64_t add = host.differing(hostLobby, addComputer(), shot, addComputer(), sameFuzzPercent);
                  if (add != 0) return "expected Add computer as in the lobby alone; " + std::to_string(add) + " pixels";
                  return "";
              }))
        return;
    step("host: Add computer, its row, Kick player: the removal on the lobby's lines, every control as it was", 30,
         [&](e2e::Step& s) -> std::string {
             const e2e::PictureSize medium = faceSize("med");
             host.click(25 + medium.width / 2, 197 + medium.height / 2);
             std::string two;
             if (!s.until([&] {
                     host.moveTo(790, 590);
                     two = host.picture("with_computer");
                     return !two.empty() && listsRows(host, two, 2);
                 }))
                 return "expected the computer's row; " + s.why();
             host.click(60, 109 + 15 + 7);
             host.moveTo(790, 590);
             const std::string selected = host.picture("computer_selected");
             host.click(220 + medium.width / 2, 198 + medium.height / 2);
             std::string removed;
             if (std::string e = noticeAlone(host, s, selected, "computer_removed", &removed); !e.empty()) return e;
             if (!listsRows(host, removed, 1)) return "expected the host's list with one row";
             return "";
         });
}

// A computer side added while a guest was in the lobby, who then left:
// with two players on the two-place skirmish the lobby offers no Add
// computer; once the guest's Leave has freed the place, the computer added
// stands on the second side as the guest did. Started, its squad (the
// skirmish at close quarters, one member) attacks the host's, which is hurt
// without an order given; the host's squad, set to fight back, then wins
// the game.
TEST_F(MultiplayerRoad, AComputerSideFightsWhateverLeftTheLobby) {
    roadLimit_ = 300.0;
    // Red down to one member: what it does is its brains', and one the
    // host's squad can beat.
    const std::string mission = e2e::skirmishAtCloseQuarters(closeRow, 1);
    ASSERT_FALSE(mission.empty()) << "the test mission did not build";
    const e2e::DataOverlay overlay({{"core/" + m::findMission("skirmish")->file(), mission}});
    std::string hostLobby;
    int32_t port = 0;
    if (!twoInTheLobby(&hostLobby, &port, overlay.path())) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    const e2e::PictureSize medium = faceSize("med"), big = faceSize("big");
    // A row's colour swatch and team number.
    const auto swatch = [](int32_t i) { return Region{25 + 204, 109 + 15 * i + 3, 40, 9}; };
    const auto team = [](int32_t i) { return Region{25 + 281, 109 + 15 * i, 30, 15}; };
    std::string withGuest;
    if (!step("host: two players on the two-place mission: no Add computer; guest: Leave: its Multiplayer screen; "
              "host: one row, Add computer again",
              40, [&](e2e::Step& s) -> std::string {
                  int64_t gone = -1;
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          withGuest = host.picture("two_players");
                          if (withGuest.empty() || !listsRows(host, withGuest, 2)) return false;
                          gone = host.differing(hostLobby, addComputer(), withGuest, addComputer(), sameFuzzPercent);
                          return gone > 500;
                      }))
                      return "expected two rows and Add computer gone; " + std::to_string(gone) + " pixels; " + s.why();
                  guest.click(18 + big.width / 2, 423 + big.height / 2);
                  if (!s.until([&] { return showsMultiplayer(guest, "multiplayer_after_leave"); }))
                      return "expected the guest's Multiplayer screen after Leave; " + s.why();
                  int64_t back = -1;
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          const std::string shot = host.picture("alone_again");
                          if (shot.empty() || !listsRows(host, shot, 1)) return false;
                          back = host.differing(hostLobby, addComputer(), shot, addComputer(), sameFuzzPercent);
                          return back == 0;
                      }))
                      return "expected one row and Add computer as before; " + std::to_string(back) + " pixels; " +
                             s.why();
                  return "";
              }))
        return;
    guest.program.reset();  // only the host is watched from here on
    if (!step("host: Add computer: its row has the guest's colour and team; Ready, Start: the game loads; the briefing "
              "closed",
              80, [&](e2e::Step& s) -> std::string {
                  host.click(25 + medium.width / 2, 197 + medium.height / 2);
                  std::string shot;
                  if (!s.until([&] {
                          host.moveTo(790, 590);
                          shot = host.picture("with_computer");
                          return !shot.empty() && listsRows(host, shot, 2);
                      }))
                      return "expected the computer's row; " + s.why();
                  const int64_t colour = host.differing(withGuest, swatch(1), shot, swatch(1), sameFuzzPercent);
                  const int64_t number = host.differing(withGuest, team(1), shot, team(1), sameFuzzPercent);
                  if (colour != 0 || number != 0)
                      return "expected the computer on the guest's side; " + std::to_string(colour) + " pixels of the " +
                             "colour, " + std::to_string(number) + " of the team differ";
                  const e2e::PictureSize check = e2e::zarSize(corePath("gui/btn/check_up.zar"));
                  host.click(441 + check.width / 2, 124 + check.height / 2);
                  size_t refusals = 0;
                  load_clock::Clock pressed;
                  bool first = true;
                  const auto count = [&] {
                      size_t n = 0;
                      const std::string out = host.output(), box = "warning: net_playersReady";
                      for (size_t at = out.find(box); at != std::string::npos; at = out.find(box, at + 1)) ++n;
                      return n;
                  };
                  if (!s.until([&] {
                          if (host.output().find("Loading Done...") != std::string::npos) return true;
                          if (const size_t now = count(); now > refusals) {
                              refusals = now;
                              host.key("Return");
                              first = true;
                          }
                          if (first || pressed.seconds() > 5) {
                              host.click(542 + big.width / 2, 423 + big.height / 2);
                              host.moveTo(790, 590);
                              pressed = load_clock::Clock();
                              first = false;
                          }
                          return false;
                      }))
                      return "expected the game to load; " + s.why();
                  return closeBriefing(host, s);
              }))
        return;
    // The squad's buttons on the game bar: their health bars shorten, and
    // the buttons flash, as a member is hurt.
    const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
    const Region squadButtons{236, barTop, 4 * 81, 30};
    if (!step("host: no order given; the computer's squad attacks: the host's squad is hurt", 40,
              [&](e2e::Step& s) -> std::string {
                  host.moveTo(rest.x, rest.y);
                  const std::string before = host.picture("squad_whole");
                  int64_t hurt = -1;
                  if (!s.until([&] {
                          host.moveTo(rest.x, rest.y);
                          const std::string shot = host.picture("squad_hurt");
                          hurt = shot.empty() ? -1 : host.differing(before, squadButtons, shot, squadButtons, sameFuzzPercent);
                          return hurt > 40;
                      }))
                      return "expected the squad's buttons to show a hurt member; " + std::to_string(hurt) +
                             " pixels changed; " + s.why();
                  return "";
              }))
        return;
    // The computer's member comes on: no click finds it where it stood.
    // The host's squad, every member on an aggressive sentry (keypad "/"
    // and "+"), takes it on where it comes.
    step("host: the whole squad on aggressive sentries: the win picture", 120, [&](e2e::Step& s) -> std::string {
        host.key("KP_Divide");
        host.key("KP_Add");
        const std::string win = corePath("gui/back/winscreen.jpg");
        int64_t apart = -1;
        if (!s.until([&] { return showsPicture(host, win, "win", &apart); }))
            return "expected the win picture; " + std::to_string(apart) + " pixels differ; " + s.why();
        return "";
    });
}

// A guest ticks Ready, the host kicks it, it joins again: its Ready is off,
// and the host's Start is refused until it ticks it again.
TEST_F(MultiplayerRoad, AKickedPlayerRejoinsNotReady) {
    std::string hostLobby;
    int32_t port = 0;
    if (!twoInTheLobby(&hostLobby, &port)) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    const e2e::PictureSize check = e2e::zarSize(corePath("gui/btn/check_up.zar"));
    const e2e::PictureSize medium = faceSize("med"), big = faceSize("big");
    const Region readyBox{441, 124, check.width, check.height};
    std::string notReady;
    if (!step("host: the arrival's line; guest: Ready ticked", 30, [&](e2e::Step& s) -> std::string {
            std::string shown;
            if (std::string e = noticeAlone(host, s, hostLobby, "guest_joined", &shown); !e.empty()) return e;
            guest.moveTo(790, 590);
            notReady = guest.picture("not_ready");
            guest.click(readyBox.x + readyBox.w / 2, readyBox.y + readyBox.h / 2);
            int64_t ticked = -1;
            if (!s.until([&] {
                    guest.moveTo(790, 590);
                    const std::string shot = guest.picture("ready");
                    ticked = shot.empty() ? -1 : guest.differing(notReady, readyBox, shot, readyBox, sameFuzzPercent);
                    return ticked > 10;
                }))
                return "expected the Ready box ticked; " + std::to_string(ticked) + " pixels; " + s.why();
            return "";
        }))
        return;
    if (!step("host: the guest's row, Kick player: the removal's line; the guest's box, Return: its session list", 40,
              [&](e2e::Step& s) -> std::string {
                  host.click(60, 109 + 15 + 7);
                  host.moveTo(790, 590);
                  const std::string selected = host.picture("guest_selected");
                  host.click(220 + medium.width / 2, 198 + medium.height / 2);
                  host.moveTo(790, 590);
                  if (!s.until([&] { return guest.output().find("warning: net_removed") != std::string::npos; }))
                      return "expected the removal in the guest's output; " + s.why();
                  std::string removed;
                  if (std::string e = noticeAlone(host, s, selected, "guest_removed", &removed); !e.empty()) return e;
                  // The box says why over the Multiplayer screen, as after a Leave.
                  int32_t polls = 0;
                  if (!s.until([&] {
                          if (polls++ % 5 == 4) guest.key("Return");
                          return showsMultiplayer(guest, "session_list_again");
                      }))
                      return "expected the session list once Return closed the box; " + s.why();
                  return "";
              }))
        return;
    if (!step("guest: the host's address, Join again: its lobby's Ready is off", 40, [&](e2e::Step& s) -> std::string {
            guest.click(560, 396);
            guest.type("127.0.0.1:" + std::to_string(port));
            guest.key("Return");
            int64_t changed = -1;
            const Region row0{395, 114, 220, 16}, row1{395, 134, 220, 16};
            if (!s.until([&] {
                    const std::string shot = guest.picture("session_listed_again");
                    changed = shot.empty() ? -1 : guest.differing(shot, row0, shot, row1, sameFuzzPercent);
                    return changed > 20;
                }))
                return "expected the session listed; " + std::to_string(changed) + " pixels; " + s.why();
            int64_t title = -1;
            int32_t polls = 0;
            if (!s.until([&] {
                    if (polls++ % 4 == 0) {
                        guest.click(420, 122);
                        guest.click(542 + big.width / 2, 432 + big.height / 2);
                    }
                    guest.moveTo(790, 590);
                    const std::string shot = guest.picture("lobby_again");
                    title = shot.empty() ? -1
                                         : guest.differing(notReady, Region{0, 0, 800, 50}, shot, Region{0, 0, 800, 50},
                                                           sameFuzzPercent);
                    return title == 0;
                }))
                return "expected the lobby again; " + std::to_string(title) + " pixels of its title differ; " + s.why();
            int64_t ready = -1;
            if (!s.until([&] {
                    guest.moveTo(790, 590);
                    const std::string shot = guest.picture("lobby_again_ready_box");
                    ready = shot.empty() ? -1 : guest.differing(notReady, readyBox, shot, readyBox, sameFuzzPercent);
                    return ready == 0;
                }))
                return "expected the Ready box off; " + std::to_string(ready) + " pixels differ from its first look; " +
                       s.why();
            // Its own earlier self is no player who left.
            if (guest.output().find("left the lobby") != std::string::npos)
                return "expected no departure told on the guest's program";
            return "";
        }))
        return;
    step("host: the rejoin's line; Start: refused, not every player is ready; no game loads", 40,
         [&](e2e::Step& s) -> std::string {
             if (!s.until([&] {
                     const std::string out = host.output();
                     return out.find("joined the lobby") != out.rfind("joined the lobby");
                 }))
                 return "expected the second arrival in the host's output; " + s.why();
             host.click(542 + big.width / 2, 423 + big.height / 2);
             host.moveTo(790, 590);
             if (!s.until([&] { return host.output().find("warning: net_playersReady") != std::string::npos; }))
                 return "expected Start refused with net_playersReady; " + s.why();
             host.key("Return");
             if (host.output().find("Loading Done...") != std::string::npos) return "expected no game loaded";
             return "";
         });
}

// The guest leaves the skirmish by its menu's Exit Game: its squad leaves
// the host's map by a record every peer runs, the mission's own rule sees
// red down, and the host's window shows the departure's box until it is
// read, then the win picture within 10 s; both replays play back with
// every checksum frame equal.
TEST_F(MultiplayerRoad, ALeavingSideLosesTheGame) {
    if (!twoPlayersRunning()) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    if (!step("guest: the in-game menu's Exit Game, yes", 40,
              [&](e2e::Step& s) -> std::string { return leaveGame(guest, s); }))
        return;
    if (!step("host: the guest's squad leaves the map: its departure's box, and once read the win picture within "
              "10 s",
              10, [&](e2e::Step& s) -> std::string {
                  if (std::string e = departureThenWin(host, s); !e.empty()) return e;
                  if (host.output().find("left the map") == std::string::npos)
                      return "expected \"left the map\" in the host's output";
                  return "";
              }))
        return;
    for (e2e::Seat* seat : {&host, &guest})
        step(seat->name() + ": replays/last.rep plays back with every checksum frame equal", 60,
             [&](e2e::Step& s) -> std::string { return playsBack(*seat, s); }, true);
}

// The skirmish as the data's generator builds it, with red's spawn point on
// blue's: both programs' views start on blue's row. The ".mis" bytes.
std::string skirmishSeenFromBlue() {
    return e2e::editedMission("skirmish", [&](World& world) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e == world.nullEntity || e->deleted || e->playerIndex != 2 || !e->isSpawnPoint()) continue;
            e->position.x = float(m::skirmishSpawn[0].x);
            e->position.z = float(m::skirmishSpawn[0].z);
            e->updateMapBounds();
        }
    });
}

// The host's rifleman, by his button, reloads his full rifle (R): the
// refusal shows over him on the host's map, while the guest's view, on the
// same ground, shows nothing over him.
TEST_F(MultiplayerRoad, RefusalsStayWithTheirPlayer) {
    const std::string mission = skirmishSeenFromBlue();
    ASSERT_FALSE(mission.empty()) << "the test mission did not build";
    const e2e::DataOverlay overlay({{"core/" + m::findMission("skirmish")->file(), mission}});
    if (!twoPlayersRunning(overlay.path())) return;
    e2e::Seat& host = *first_;
    e2e::Seat& guest = *seats()[1];
    // Above Arlo's head, where a remark over him shows, clear of the heads
    // of the others, who shift as they stand.
    const MapView map(m::skirmishSpawn[0], m::skirmishSize);
    const Point arlo = map.point({m::skirmishSquad[0].x + m::skirmishSquadStep, m::skirmishSquad[0].z});
    const Region above{arlo.x - 60, arlo.y - 132, 120, 32};
    std::string hostBefore, guestBefore;
    if (!step("host: Arlo by his button; both views hold still above him", 30, [&](e2e::Step& s) -> std::string {
            const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
            host.click(236 + 81 + 40, barTop + 10);
            for (e2e::Seat* seat : {&host, &guest}) {
                std::string* before = seat == &host ? &hostBefore : &guestBefore;
                if (!stillPicture(*seat, s, {above}, "above_arlo", before, 20))
                    return seat->name() + ": expected the region above Arlo " + describe(above) + " to hold still; " +
                           s.why();
            }
            return "";
        }))
        return;
    step("host: R: the refusal over Arlo on the host's map, never on the guest's", 20, [&](e2e::Step& s) -> std::string {
        host.key("r");
        int64_t shown = -1, most = 0;
        const auto guestChange = [&] {
            const std::string shot = guest.picture("guest_above_arlo");
            if (!shot.empty()) most = std::max(most, guest.differing(guestBefore, above, shot, above, sameFuzzPercent));
        };
        if (!s.until([&] {
                host.moveTo(rest.x, rest.y);
                const std::string shot = host.picture("host_refusal");
                shown = shot.empty() ? -1 : host.differing(hostBefore, above, shot, above, sameFuzzPercent);
                guestChange();
                return shown > 40;
            }))
            return "expected the refusal over Arlo on the host; " + std::to_string(shown) + " pixels; " + s.why();
        // Both programs ran the reload at the same frame; the guest has had
        // its turn to show it well before this is over.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) guestChange();
        if (most > 20)
            return "expected nothing over Arlo on the guest's map; " + std::to_string(most) + " pixels changed";
        return "";
    });
}

TEST_F(LeaveTheGame, ByTheMenusExitGame) { playAndLeave(Leave::exitGame); }
TEST_F(LeaveTheGame, BySigterm) { playAndLeave(Leave::terminate); }
TEST_F(LeaveTheGame, BySigint) { playAndLeave(Leave::interrupt); }
TEST_F(LeaveTheGame, ByTheWindowsCloseRequest) { playAndLeave(Leave::closeRequest); }
TEST_F(LeaveTheGame, ACampaignMissionBySigterm) { playAndLeave(Leave::terminate, Road::campaign); }
TEST_F(LeaveTheGame, ACampaignMissionByTheMenusExitGame) { playAndLeave(Leave::exitGame, Road::campaign); }
TEST_F(LeaveTheGame, ACampaignMissionByTheWindowsCloseRequest) { playAndLeave(Leave::closeRequest, Road::campaign); }
TEST_F(LeaveTheGame, AQuickLoadedGameBySigterm) { playAndLeave(Leave::terminate, Road::quickLoaded); }
TEST_F(LeaveTheGame, AQuickLoadedGameByTheWindowsCloseRequest) { playAndLeave(Leave::closeRequest, Road::quickLoaded); }
TEST_F(LeaveTheGame, AMissionWonByItsScript) { playAndLeave(Leave::missionWon); }
TEST_F(LeaveTheGame, AMissionLostByItsSquadsDeath) { playAndLeave(Leave::missionLost); }
TEST_F(LeaveTheGame, ATutorialByTheMenusExitGame) { playAndLeave(Leave::exitGame, Road::tutorial); }
TEST_F(LeaveTheGame, ATutorialBySigterm) { playAndLeave(Leave::terminate, Road::tutorial); }
TEST_F(LeaveTheGame, ATutorialByTheWindowsCloseRequest) { playAndLeave(Leave::closeRequest, Road::tutorial); }

// The game bar's text log, which Tab shows while it is held: at the first
// mission's start it is empty; R on the selected member's full rifle is
// refused, and the refusal's line shows in the log while Tab is held; the
// release brings the minimap back.
TEST_F(PlayItEndToEnd, TheTabLogShowsAFirstMissionEventsLine) {
    e2e::Seat& player = *first_;
    if (!startTitlesFirstMission(player)) return;
    // The small panel at (12, 15) of the bar, 212 by 100 (the bar's layout
    // offset is 0 on an 800-pixel screen).
    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const Region panel{12, 600 - bar.height + 15, 212, 100};
    const auto differs = [&](const std::string& a, const std::string& b) {
        return a.empty() || b.empty() ? int64_t(-1)
                                      : player.differing(a, b, panel.x, panel.y, panel.w, panel.h, sameFuzzPercent);
    };
    // Holds Tab until the panel differs from `from` by more than `pixels`
    // and from `also` (when given) by more than `alsoPixels`, the picture
    // then in *held, and lets it go until the panel is `from` again.
    const auto holdTab = [&](e2e::Step& s, const std::string& from, const std::string& also, int64_t alsoPixels,
                             const std::string& name, std::string* held) -> std::string {
        if (player.window->run(xdo::Window::keyDown("Tab")) != 0) return "xdotool failed";
        int64_t measured = -1, measuredAlso = -1;
        const bool shown = s.until([&] {
            *held = player.picture(name);
            measured = differs(from, *held);
            measuredAlso = also.empty() ? alsoPixels + 1 : differs(also, *held);
            return measured > 1000 && measuredAlso > alsoPixels;
        });
        if (player.window->run(xdo::Window::keyUp("Tab")) != 0) return "xdotool failed";
        if (!shown)
            return "expected the panel " + describe(panel) + " to show the log while Tab is held: " +
                   std::to_string(measured) + " pixels differ from the minimap (more than 1000 expected)" +
                   (also.empty() ? std::string()
                                 : ", " + std::to_string(measuredAlso) + " from the empty log (more than " +
                                       std::to_string(alsoPixels) + " expected)") +
                   "; " + s.why();
        if (!s.until([&] { return differs(from, player.picture(name + "_released")) == 0; }))
            return "expected the minimap back in the panel once Tab is released; " + s.why();
        return "";
    };
    std::string minimap, empty, logged;
    if (!step("player: Tab held shows the empty log over the minimap's place", 20, [&](e2e::Step& s) -> std::string {
            player.moveTo(rest.x, rest.y);
            minimap = player.picture("minimap");
            return holdTab(s, minimap, "", 0, "log_empty", &empty);
        }))
        return;
    // The line's letters, against the empty log.
    step("player: R on the full rifle, Tab held: the refusal's line shows in the log", 20,
         [&](e2e::Step& s) -> std::string {
             if (!player.key("r")) return "xdotool failed";
             return holdTab(s, minimap, empty, 40, "log_line", &logged);
         });
}

// The first mission's squad, bunched shoulder to shoulder on its spawn,
// banded and sent by one click to a floor point: every member walks off,
// the back row behind the front, and stops at the point within 20 s of
// game time. The order trace (cmd.txt) places each member
// every ten frames; the picture "walked_apart" shows where they stopped.
TEST_F(PlayItEndToEnd, TheBunchedSquadWalksApartByOneClick) {
    e2e::Seat& player = *first_;
    if (!startTitlesFirstMission(player, {"--command-log", "cmd.txt"})) return;
    struct Place {
        int64_t frame;
        float x, z;
        std::string action;
        int64_t since = 0;  // the first frame it stood there
    };
    // The squad's members (player 1) as the trace placed them last, and
    // where they stood first.
    const auto places = [&](std::map<std::string, Place>* first) {
        std::map<std::string, Place> last;
        for (const std::string& l : e2e::lines(player.user.read("cmd.txt"))) {
            char id[32], action[64];
            long long frame = 0;
            int side = 0;
            float x = 0, y = 0, z = 0;
            int hp = 0;
            if (std::sscanf(l.c_str(), "place %lld %31s %d %f,%f,%f hp %d action %63s", &frame, id, &side, &x, &y, &z,
                            &hp, action) != 8 ||
                side != 1)
                continue;
            Place p{frame, x, z, action, frame};
            if (first && !first->count(id)) (*first)[id] = p;
            const auto before = last.find(id);
            if (before != last.end() && std::hypot(before->second.x - x, before->second.z - z) < 0.01f)
                p.since = before->second.since;
            last[id] = p;
        }
        return last;
    };
    const MapView map;
    step("player: a band round the bunched squad, a click on a floor point: each member walks there and stops", 60,
         [&](e2e::Step& s) -> std::string {
             const std::string band = drawBand(player, s, player.picture("before_band"), map.squadAround(m::mission1Squad, 6));
             if (!band.empty()) return band;
             const Point target = map.point(m::mission1Floor[0]);
             player.moveTo(target.x, target.y);
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             int64_t ordered = 0;
             for (const auto& [id, p] : places(nullptr)) ordered = std::max(ordered, p.frame);
             player.window->run(xdo::Window::click(1));
             player.moveTo(rest.x, rest.y);
             std::map<std::string, Place> first, last;
             int64_t latest = 0;
             std::string where;
             const bool apart = s.until([&] {
                 first.clear();
                 last = places(&first);
                 if (last.size() != 6) return false;
                 where.clear();
                 bool stopped = true;
                 for (const auto& [id, p] : last) {
                     latest = std::max(latest, p.since);
                     const float moved = std::hypot(p.x - first[id].x, p.z - first[id].z);
                     const float off = std::hypot(p.x - float(m::mission1Floor[0].x), p.z - float(m::mission1Floor[0].z));
                     char text[160];
                     std::snprintf(text, sizeof text, "%s moved %.1f m, %.1f m from the point, %s; ", id.c_str(),
                                   double(moved), double(off), p.action.c_str());
                     where += text;
                     const bool walking = p.action == "Walk" || p.action == "Run";
                     const bool there = off < 3.0f;
                     stopped = stopped && !walking && moved > 3.0f && there && p.frame > ordered;
                 }
                 return stopped;
             });
             player.picture("walked_apart");
             if (!apart) return "expected all six members walked apart and stopped at the point; " + where + s.why();
             // 20 s of game time in frames of 0.07 s.
             const int64_t took = latest - ordered;
             if (took > 286) return "expected the walk over within 286 frames; " + std::to_string(took) + "; " + where;
             std::printf("walked apart in %lld frames: %s\n", (long long)took, where.c_str());
             return "";
         });
}

// A quick save that cannot load, by F7 and by the menu's Load Game: a box
// says why, the mission goes on under it (no second load, the game bar in
// place, the World running), and an order given afterwards is carried out.
TEST_F(PlayItEndToEnd, ADamagedQuickSaveKeepsTheMissionRunning) {
    e2e::Seat& player = *first_;
    if (!startTitlesFirstMission(player)) return;
    const std::string save = player.user / "user/save/quick_save.sav";
    std::string good;
    if (!step("player: F6 writes the quick save", 20, [&](e2e::Step& s) -> std::string {
            const std::string saved = quickSave(player, s);
            if (!saved.empty()) return saved;
            // Complete once it stops growing.
            int64_t size = -1;
            if (!s.until([&] {
                    const int64_t now = int64_t(std::filesystem::file_size(save));
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    if (now == size) return true;
                    size = now;
                    return false;
                }))
                return "expected the save to stop growing; " + s.why();
            good = player.user.read("user/save/quick_save.sav");
            return good.size() > 64 ? "" : "expected a save of more than 64 bytes; " + std::to_string(good.size());
        }))
        return;

    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const Region gameBar{0, 600 - bar.height, 800, bar.height};
    const e2e::PictureSize boxSize = e2e::zarSize(corePath("gui/back/error.zar"));
    const e2e::PictureSize small = faceSize("small");
    // The box is centred on the game's window; its one button (Close) in
    // the middle of its bottom.
    const Dialog box = dialog(player, "error", 400 - 402 / 2, 300 - 174 / 2);
    const Point close{box.x + boxSize.width / 2, box.y + boxSize.height - 32 + small.height / 2};
    std::string playing;
    player.moveTo(rest.x, rest.y);
    playing = player.picture("playing");

    // Shows the refusal's box, closes it, and finds the mission as it was.
    const auto refused = [&](e2e::Step& s, const std::string& name, size_t loads) -> std::string {
        std::string shot;
        if (!s.until([&] {
                shot = player.picture(name + "_box");
                return !shot.empty() && shows(player, shot, box);
            }))
            return "expected the refusal's box at (" + std::to_string(box.x) + "," + std::to_string(box.y) + "); " +
                   s.why();
        // The game bar under it is the mission's, not the title's.
        const int64_t barChanged =
            player.differing(playing, shot, gameBar.x, gameBar.y, gameBar.w, gameBar.h, sameFuzzPercent);
        if (barChanged < 0 || barChanged > gameBar.w * gameBar.h / 4)
            return "expected the game bar still in " + describe(gameBar) + "; " + std::to_string(barChanged) +
                   " pixels changed";
        if (!player.click(close.x, close.y)) return "xdotool failed";
        player.moveTo(rest.x, rest.y);
        if (!s.until([&] {
                const std::string after = player.picture(name + "_closed");
                return !after.empty() && !shows(player, after, box);
            }))
            return "expected the box gone after Close; " + s.why();
        const size_t frames = logLines(player);
        if (!s.until([&] { return logLines(player) > frames + 10; }))
            return "expected the World to run on; " + s.why();
        if (loadsDone(player) != loads)
            return "expected no load; " + std::to_string(loadsDone(player) - loads) + " more \"Loading Done...\"";
        return "";
    };

    std::string changed = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 16; ++i) changed[i] = char(changed[i] ^ 0x5A);
    // Damaged inside a sound packing (another build's file, a half-written
    // disk block): the body unpacked, changed and packed again, so that only
    // reading the objects finds it.
    const size_t bodyAt = good.find('\0', good.find('\0') + 1) + 1 + 4;
    size_t stated = 0;
    for (int k = 1; k <= 4; ++k) stated = stated << 8 | size_t(uint8_t(good[bodyAt - size_t(k)]));
    std::string body(stated, '\0');
    uLongf bodySize = uLongf(body.size());
    if (uncompress(reinterpret_cast<Bytef*>(body.data()), &bodySize,
                   reinterpret_cast<const Bytef*>(good.data() + bodyAt), uLong(good.size() - bodyAt)) != Z_OK) {
        ADD_FAILURE() << "the quick save's body does not unpack";
        return;
    }
    const auto repacked = [&](const std::string& inside) {
        std::string packed(compressBound(uLong(inside.size())), '\0');
        uLongf packedSize = uLongf(packed.size());
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(inside.data()),
                  uLong(inside.size()), 6);
        packed.resize(packedSize);
        const uint32_t n = uint32_t(inside.size());
        const char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        return good.substr(0, bodyAt - 4) + std::string(length, 4) + packed;
    };
    // From the start of the objects' table: changed bytes that happen to
    // read as other values (within one object's record, which the reader
    // drops with a warning) would load, and rightly.
    const size_t record = body.find("<entity_file>");
    if (record == std::string::npos || record + 20 > body.size()) {
        ADD_FAILURE() << "no objects' table in the quick save";
        return;
    }
    std::string twentyChanged = body;
    for (size_t i = record; i < record + 20; ++i) twentyChanged[i] = char(twentyChanged[i] ^ 0x5A);
    struct Damage {
        const char* name;
        std::string bytes;  // "folder": a folder in the save's place; "fifo": a named pipe
    };
    const Damage damages[] = {
        {"cut_in_half", good.substr(0, good.size() / 2)},
        {"bytes_changed", changed},
        {"all_zeros", std::string(good.size(), '\0')},
        {"empty", ""},
        {"folder", "folder"},
        {"half_the_objects", repacked(body.substr(0, body.size() / 2))},
        {"twenty_bytes_changed_inside", repacked(twentyChanged)},
        // Last: it stays for the signal at the end.
        {"named_pipe", "fifo"},
    };
    const size_t loads = loadsDone(player);
    for (const Damage& d : damages) {
        std::filesystem::remove_all(save);
        if (std::string(d.bytes) == "folder")
            std::filesystem::create_directories(save);
        else if (std::string(d.bytes) == "fifo")
            ::mkfifo(save.c_str(), 0600);
        else
            player.user.write("user/save/quick_save.sav", d.bytes);
        if (!step(std::string("player: F7 with the save ") + d.name + ": a box, the mission goes on", 30,
                  [&](e2e::Step& s) -> std::string {
                      if (!player.key("F7")) return "xdotool failed";
                      return refused(s, std::string("f7_") + d.name, loads);
                  }))
            return;
        if (!step(std::string("player: Load Game with the save ") + d.name + ": a box, the mission goes on", 40,
                  [&](e2e::Step& s) -> std::string {
                      std::string menuShown;
                      const std::string opened = openGameMenu(player, s, &menuShown);
                      if (!opened.empty()) return opened;
                      const MenuPlace m = menuPlace();
                      const int32_t qx = 400 - boxSize.width / 2, qy = 300 - boxSize.height / 2 - 64;
                      const Dialog question = dialog(player, "error", qx, qy);
                      if (!player.click(m.buttonX, m.buttonY(2)) || !s.until([&] {
                              const std::string shot = player.picture(std::string("question_") + d.name);
                              return !shot.empty() && shows(player, shot, question);
                          }))
                          return "expected Load Game's question; " + s.why();
                      // Ok, the first of its two buttons.
                      const int32_t gap = (boxSize.width - 2 * 95) / 3;
                      if (!player.click(qx + gap + small.width / 2, qy + boxSize.height - 32 + small.height / 2))
                          return "xdotool failed";
                      player.moveTo(rest.x, rest.y);
                      return refused(s, std::string("menu_") + d.name, loads);
                  }))
            return;
    }

    // An order after all that: the squad walks to the first floor point.
    const MapView map;
    const Region atStart = map.squadAround(m::mission1Squad, 2), atFirst = map.around(m::mission1Floor[0]);
    step("player: the squad, selected by a band, walks to the first floor point", 40, [&](e2e::Step& s) -> std::string {
        std::string before;
        if (!stillPicture(player, s, {atStart}, "before_band", &before))
            return "expected the squad to hold still; " + s.why();
        const std::string banded = drawBand(player, s, before, atStart);
        if (!banded.empty()) return banded;
        std::string after;
        return moveSquad(player, s, map.point(m::mission1Floor[0]), atStart, atFirst, "order", &after);
    });
    // Nothing of it left a read waiting: the signal ends the program at once.
    step("player: SIGTERM ends the program with status 0", 5, [&](e2e::Step&) -> std::string {
        if (kill(player.program->pid(), SIGTERM) != 0) return "kill failed";
        const int status = player.program->waitForEnd(5);
        return status == 0 ? "" : "expected status 0 within 5 s; measured " + std::to_string(status);
    }, true);
    if (player.output().find("Leak: 1 x <Controller>") != std::string::npos)
        ADD_FAILURE() << "a refused save leaked an object";
    // The saves read to refuse them changed nothing of the game: its replay
    // plays back the same.
    step("player: the game's replay plays back with its checksums equal", 120,
         [&](e2e::Step& s) -> std::string { return playsBack(player, s); }, true);
}


// The view scrolled by the cursor keys stops where the map ends: each key
// held for 10 s, in turn, takes the camera to the map's bounds, where the
// map's edge runs through the view's middle (so that what stands at the
// edge shows whole): the map still fills part of the view, the black
// beyond it the rest; held 2 s more, nothing moves; and the view did move.
TEST_F(PlayItEndToEnd, HeldCursorKeysStopTheViewAtTheMapsEdge) {
    e2e::Seat& player = *first_;
    if (!startTitlesFirstMission(player)) return;
    const MapView view;
    const Region map{0, 0, view.width, view.height};
    const Region minimap{10, view.height + 15, 214, 100};
    // The share of the region's pixels that are pure black (off the map);
    // -1 when the picture does not read.
    const auto blackShare = [&](const std::string& picture) {
        const auto p = x_picture::load(picture);
        if (!p) return -1.0;
        int64_t black = 0, all = 0;
        for (int32_t y = map.y; y < map.y + map.h; ++y)
            for (int32_t x = map.x; x < map.x + map.w; ++x) {
                if (!p->inside(x, y)) continue;
                const uint8_t* c = p->at(x, y);
                black += c[0] == 0 && c[1] == 0 && c[2] == 0;
                ++all;
            }
        return all == 0 ? -1.0 : double(black) / double(all);
    };
    player.moveTo(rest.x, rest.y);
    std::string last = player.picture("start");
    // At an edge or a corner of the map in the view's middle, beyond the
    // map is between a third and nine tenths of the view.
    constexpr double leastBlack = 0.33, mostBlack = 0.9;
    for (const char* key : {"Up", "Right", "Down", "Left"}) {
        if (!step(std::string("player: ") + key + " held for 10 s: the view moves and stops at the map's edge", 40,
                  [&](e2e::Step&) -> std::string {
                      const auto hold = [&](int seconds, const std::string& name) {
                          if (player.window->run(xdo::Window::keyDown(key)) != 0) return std::string();
                          std::this_thread::sleep_for(std::chrono::seconds(seconds));
                          if (player.window->run(xdo::Window::keyUp(key)) != 0) return std::string();
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          return player.picture(name);
                      };
                      const std::string held = hold(10, std::string("held_") + key);
                      if (held.empty()) return "xdotool failed or the window could not be read";
                      const double black = blackShare(held);
                      if (black < 0) return "ImageMagick failed on " + held;
                      if (black < leastBlack || black > mostBlack)
                          return "expected between " + std::to_string(leastBlack * 100) + "% and " +
                                 std::to_string(mostBlack * 100) + "% black in " + describe(map) + ", measured " +
                                 std::to_string(black * 100) + "%";
                      const std::string more = hold(2, std::string("held_more_") + key);
                      if (more.empty()) return "xdotool failed or the window could not be read";
                      const double still = blackShare(more);
                      if (std::fabs(still - black) > 0.001)
                          return "expected the view to stay where it stopped; black " + std::to_string(black * 100) +
                                 "% became " + std::to_string(still * 100) + "%";
                      // The minimap's outline of the view moved (the ground's
                      // picture may look much alike elsewhere).
                      const int64_t moved = player.differing(last, held, minimap.x, minimap.y, minimap.w, minimap.h,
                                                             sameFuzzPercent);
                      if (moved < 100)
                          return "expected the view to move: " + std::to_string(moved) + " pixels of the minimap " +
                                 describe(minimap) + " differ";
                      last = held;
                      return "";
                  }))
            return;
    }
}

// In play, P opens the wrist computer and its Map button the map page: the
// left well beside the map lists the mission's objectives with their
// marks, and a press on the second row shows that objective's text under
// the map. The pictures "objectives_listed" and "second_row" show it.
TEST_F(PlayItEndToEnd, TheWristComputersMapListsTheObjectives) {
    e2e::Seat& player = *first_;
    if (!startTitlesFirstMission(player)) return;
    const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const e2e::PictureSize small = faceSize("small");
    const Dialog wrist = dialog(player, "vizpad", (800 - pad.width) / 2, (600 - bar.height - pad.height) / 2);
    // The list's area and the objective text's, in the screen.
    const Region list{wrist.x + 24, wrist.y + 48, 206, 286};
    const Region text{wrist.x + 250, wrist.y + 390, 500, 48};
    // Pixels of a region that differ from the wrist computer's own picture.
    const auto drawn = [&](const std::string& shot, const Region& r) {
        return shot.empty() ? int64_t(-1)
                            : player.differing(shot, wrist.png, r.x, r.y, r.w, r.h, 8.0, r.x - wrist.x, r.y - wrist.y);
    };
    std::string listed;
    if (!step("player: P, then Map: the objectives listed beside the map", 30, [&](e2e::Step& s) -> std::string {
            player.moveTo(rest.x, rest.y);
            if (!player.key("p")) return "xdotool failed";
            if (!s.until([&] { return shows(player, player.picture("wrist_computer"), wrist); }))
                return "expected the wrist computer after P; " + s.why();
            if (!player.click(wrist.x + 20 + small.width / 2, wrist.y + 370 + small.height / 2))
                return "xdotool failed";
            int64_t inList = -1;
            if (!s.until([&] {
                    listed = player.picture("objectives_listed");
                    inList = drawn(listed, list);
                    return inList > 400;
                }))
                return "expected the list's letters in " + describe(list) + "; " + std::to_string(inList) +
                       " pixels differ from the wrist computer's picture; " + s.why();
            return "";
        }))
        return;
    // The second row is the first open objective not selected: its title
    // is red (the selected one's is white). Its middle is where the red
    // pixels of the list's title column lie.
    step("player: a press on the list's second row shows that objective's text", 20, [&](e2e::Step& s) -> std::string {
        const auto picture = x_picture::load(listed);
        if (!picture) return "ImageMagick failed on " + listed;
        int32_t top = -1, bottom = -1;
        for (int32_t y = list.y; y < list.y + list.h; ++y)
            for (int32_t x = list.x; x < list.x + 120; ++x) {
                const uint8_t* c = picture->at(x, y);
                if (c[0] < 200 || c[1] > 80 || c[2] > 80) continue;
                if (top < 0) top = y;
                bottom = y;
            }
        if (top < 0 || bottom - top > 16) return "expected one red title in the list " + describe(list);
        const int32_t rowY = (top + bottom) / 2;
        if (!player.click(list.x + 40, rowY)) return "xdotool failed";
        int64_t changed = -1;
        if (!s.until([&] {
                const std::string shot = player.picture("second_row");
                changed = shot.empty() ? -1 : player.differing(shot, listed, text.x, text.y, text.w, text.h, 8.0);
                return changed > 50;
            }))
            return "expected the objective text " + describe(text) + " to change; " + std::to_string(changed) +
                   " pixels changed; " + s.why();
        return "";
    });
}



// A campaign that survives a load: New campaign with a start character,
// F6 in the first mission, Exit Game to the title, the title's Quick Load;
// the loaded mission is won by its script (a data overlay's copy of the
// campaign's first mission whose trigger sends the squad on after half a
// minute of play), and the Canyon's briefing follows, where a loaded game
// used to end the campaign at the title.
// At 1024 x 768 the screens stand centred: the title's first mission opens
// on the wrist computer, whose Map button shows the list beside the map as
// at 800 x 600 (the picture "objectives_listed_1024").
TEST_F(PlayItEndToEnd, TheWristComputersObjectivesAt1024By768) {
    // An X screen larger than the window, as a player's desktop.
    e2e::Seat& player = addSeat("player", "1280x1024x24");
    player.user.write("zem.cfg", "{display.width} = {1024}\n{display.height} = {768}\n{display.bpp} = {0}\n"
                                 "{network.broadcastAddress} = {127.0.0.1}\n{network.port} = {" +
                                     std::to_string(e2e::freeLoopbackPort()) + "}\n");
    if (!startSeat(player, {})) return;
    // The title picture, 800 x 600, centred.
    const int32_t tx = (1024 - 800) / 2, ty = (768 - 600) / 2;
    if (!step("player: Escape skips the intro, the title's first mission loads", 40, [&](e2e::Step& s) -> std::string {
            if (!s.until([&] {
                    player.moveTo(1020, 760);
                    const std::string shot = player.picture("title");
                    if (!shot.empty() && player.differing(shot, corePath("gui/back/title_screen.jpg"), tx, ty, 540,
                                                          560, e2e::jpegFuzzPercent, 0, 0) == 0)
                        return true;
                    player.key("Escape");
                    return false;
                }))
                return "expected the title picture centred; " + s.why();
            const e2e::PictureSize face = faceSize("big");
            if (!player.click(tx + e2e::titleColumnX + face.width / 2, ty + e2e::titleButtonTop(1) + face.height / 2))
                return "xdotool failed";
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected \"Loading Done...\" in the output; " + s.why();
            return "";
        }))
        return;
    const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const e2e::PictureSize small = faceSize("small");
    const Dialog wrist = dialog(player, "vizpad", (1024 - pad.width) / 2, (768 - bar.height - pad.height) / 2);
    const Region list{wrist.x + 24, wrist.y + 48, 206, 286};
    step("player: Map on the mission's wrist computer: the objectives listed beside the map", 30,
         [&](e2e::Step& s) -> std::string {
             if (!s.until([&] { return shows(player, player.picture("wrist_computer"), wrist); }))
                 return "expected the wrist computer at (" + std::to_string(wrist.x) + ", " + std::to_string(wrist.y) +
                        "); " + s.why();
             if (!player.click(wrist.x + 20 + small.width / 2, wrist.y + 370 + small.height / 2))
                 return "xdotool failed";
             int64_t inList = -1;
             if (!s.until([&] {
                     const std::string shot = player.picture("objectives_listed_1024");
                     inList = shot.empty() ? -1
                                           : player.differing(shot, wrist.png, list.x, list.y, list.w, list.h, 8.0,
                                                              list.x - wrist.x, list.y - wrist.y);
                     return inList > 400;
                 }))
                 return "expected the list's letters in " + describe(list) + "; " + std::to_string(inList) +
                        " pixels differ from the wrist computer's picture; " + s.why();
             return "";
         });
}

class CampaignRoad : public LeaveTheGame {
protected:
    static constexpr int32_t titleQuickLoad = 3;

    // The first mission as the generator builds it, with a trigger more:
    // after a wait of game time, the second mission uncovered and the squad
    // sent on, as the mission's own win does.
    static std::string firstMissionWonAfter(float seconds) {
        return e2e::editedMission("mission1", [&](World& world) {
            auto trigger = std::make_unique<Trigger>();
            trigger->setName(String("e2e sent on"));
            trigger->addProperty(std::make_unique<ConditionAlways>());
            auto wait = std::make_unique<ActionWait>();
            wait->duration = seconds;
            wait->setBlocking(true);
            trigger->addProperty(std::move(wait));
            auto state = std::make_unique<ActionSetMissionState>();
            state->mission = String("mission2");
            state->state = 1;
            trigger->addProperty(std::move(state));
            auto end = std::make_unique<ActionEndMission>();
            end->exitTo = String("World Map");
            trigger->addProperty(std::move(end));
            world.triggers.addTrigger(std::move(trigger));
        });
    }
};

TEST_F(CampaignRoad, GoesOnAfterAQuickLoad) {
    e2e::Seat& player = *first_;
    player.rename("player");
    const std::string mission = firstMissionWonAfter(30.0f);
    ASSERT_FALSE(mission.empty()) << "the test mission did not build";
    const e2e::DataOverlay overlay({{"core/" + m::findMission("mission1")->file(), mission}});
    player.data = overlay.path();
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    if (!step("player: One Player, New campaign, Take This One: the first mission loads", 40,
              [&](e2e::Step& s) -> std::string {
                  std::string singleMenu;
                  std::string failed = openSinglePlayerMenu(player, s, &singleMenu);
                  if (failed.empty()) failed = openCharacterSelection(player, s, singleMenu);
                  return failed.empty() ? selectCharacter(player, s) : failed;
              }))
        return;
    if (!step("player: Start Mission, Done, F6: the quick save is written", 40,
              [&](e2e::Step& s) -> std::string {
                  const std::string closed = closeBriefing(player, s);
                  return closed.empty() ? quickSave(player, s) : closed;
              }))
        return;
    if (!step("player: Escape, Exit Game, yes: the title", 30,
              [&](e2e::Step& s) -> std::string { return leaveToTitle(player, s); }))
        return;
    const size_t loadsBefore = loadsDone(player);
    if (!step("player: the title's Quick Load: the saved mission loads", 30, [&](e2e::Step& s) -> std::string {
            pressTitleButton(player, titleQuickLoad);
            if (!s.until([&] { return loadsDone(player) > loadsBefore; }))
                return "expected the quick save loaded (another \"Loading Done...\"); " + s.why();
            return "";
        }))
        return;
    if (!step("player: the loaded mission is won by its script: the Canyon loads and its briefing shows", 90,
              [&](e2e::Step& s) -> std::string {
                  if (!s.until([&] { return loadsDone(player) > loadsBefore + 1; }))
                      return "expected the next mission to load after the loaded one was won, not the title; " +
                             s.why();
                  const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
                  const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
                  const Dialog wrist =
                      dialog(player, "vizpad", (800 - pad.width) / 2, (600 - bar.height - pad.height) / 2);
                  if (!s.until([&] {
                          player.moveTo(rest.x, rest.y);
                          const std::string shot = player.picture("canyon_briefing");
                          return !shot.empty() && shows(player, shot, wrist);
                      }))
                      return "expected the Canyon's wrist computer with its briefing; " + s.why();
                  return "";
              }))
        return;
    step("player: the window's close request ends the program", 10,
         [&](e2e::Step& s) -> std::string {
             if (!player.requestClose()) return "the close request was not sent";
             const int status = player.program->waitForEnd(5);
             return status == 0 ? "" : "expected status 0; measured " + std::to_string(status) + "; " + s.why();
         },
         true);
}

// A new character made by clicks and keys alone: New on the character
// selection, the race, the statistics' plus and minus until the pool is
// spent, three tag skills, two traits, the name box cancelled, the age,
// the sex, a second race refused at its question, then Done: the
// campaign's first mission shows its map view with the World running, the
// character under the name and with the story and portrait its sheet
// showed, the start characters' pistol in its hand, and a shot fired.
TEST_F(CampaignRoad, AMadeCharacterFightsTheFirstMission) {
    namespace c = e2e::character;
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {"--checksum-log", "frames.txt"}) || !skipIntro(player)) return;

    // Where the pointer rests between presses: the creation's bar below
    // the screen, which shows nothing that changes.
    constexpr Point aside{790, 590};
    const auto rested = [&](const std::string& name) {
        player.moveTo(aside.x, aside.y);
        return player.picture(name);
    };
    // A press at p that must change each region: the picture before, the
    // press, pictures until every region differs by more than `pixels`.
    // The picture that ended the last such press stands for the next
    // one's picture before: pictures are what takes the time here.
    std::string latest;
    const auto pressChangesAll = [&](e2e::Step& s, Point p, const std::vector<Region>& regions,
                                     const std::string& name, int64_t pixels = 4) -> std::string {
        const std::string before = latest.empty() ? rested(name + "_before") : latest;
        latest.clear();
        if (before.empty() || !player.click(p.x, p.y)) return "import or xdotool failed";
        int64_t changed = -1;
        Region unchanged{};
        if (!s.until([&] {
                const std::string after = rested(name);
                if (after.empty()) return false;
                for (const Region& r : regions) {
                    changed = player.differing(before, after, r.x, r.y, r.w, r.h, sameFuzzPercent);
                    if (changed <= pixels) {
                        unchanged = r;
                        return false;
                    }
                }
                latest = after;
                return true;
            }))
            return "expected " + name + " to change " + describe(unchanged) + "; " + std::to_string(changed) +
                   " pixels changed; " + s.why();
        return "";
    };
    const auto pressChanges = [&](e2e::Step& s, Point p, const Region& r, const std::string& name,
                                  int64_t pixels = 4) { return pressChangesAll(s, p, {r}, name, pixels); };

    const e2e::PictureSize big = faceSize("big");
    const Region newCampaign{e2e::titleColumnX, 200, big.width, big.height};
    if (!step("player: One Player, New Campaign: the character selection", 30, [&](e2e::Step& s) -> std::string {
            std::string opened = pressChanges(s, {e2e::titleColumnX + big.width / 2,
                                                  e2e::titleButtonTop(e2e::titleSinglePlayer) + big.height / 2},
                                              newCampaign, "single_menu", newCampaign.w * newCampaign.h / 4);
            if (opened.empty())
                opened = pressChanges(s, c::centre(newCampaign), {0, 0, 800, 600}, "character_selection",
                                      800 * 600 / 3);
            return opened;
        }))
        return;

    // New: the creation's header over the selection's picture; its name
    // and the description pane (the character's name, story and portrait)
    // as the sheet opens are what play must show.
    const Region header{0, 0, c::raceButton().x + c::raceButton().w, c::nameButton().h};
    std::string sheetAtOpen;
    if (!step("player: Create New opens the character screen", 20, [&](e2e::Step& s) -> std::string {
            std::string opened = pressChanges(s, e2e::selection::centre(e2e::selection::create), header,
                                              "character_screen", header.w * header.h / 3);
            sheetAtOpen = latest;
            return opened;
        }))
        return;

    // The race picker: a row, then its Done; the caption changes.
    const auto pickRace = [&](e2e::Step& s, int32_t row, const std::string& name) -> std::string {
        std::string done = pressChanges(s, c::centre(c::raceButton()), c::picker(), name + "_picker",
                                        c::picker().w * c::picker().h / 4);
        latest.clear();
        if (done.empty() && (!player.click(c::pickerRow(row).x, c::pickerRow(row).y) ||
                             !player.click(c::centre(c::pickerDone()).x, c::centre(c::pickerDone()).y)))
            done = "xdotool failed";
        return done;
    };
    if (!step("player: the race button, the second race, Done: the race changes", 20, [&](e2e::Step& s) -> std::string {
            latest.clear();
            const std::string before = rested("race_before");
            std::string picked = pickRace(s, 1, "race");
            if (!picked.empty()) return picked;
            int64_t changed = -1;
            if (!s.until([&] {
                    const std::string after = rested("race_after");
                    // The picker closed with the caption another.
                    changed = after.empty() ? -1
                                            : player.differing(before, after, c::raceButton().x, c::raceButton().y,
                                                               c::raceButton().w, c::raceButton().h, sameFuzzPercent);
                    return changed > 4;
                }))
                return "expected the race caption to change; " + std::to_string(changed) +
                       " pixels of the caption changed; " + s.why();
            return "";
        }))
        return;

    // The pool of five spent by plus presses, each moving its statistic's
    // value and the pool; a statistic at its race maximum holds still (the
    // race decides which), and the next one is raised instead. A minus and
    // a plus again on the last one raised.
    if (!step("player: the statistics' plus and minus spend the pool", 60, [&](e2e::Step& s) -> std::string {
            int32_t spent = 0, last = -1;
            for (int32_t i = 0; i < 7 && spent < 5;) {
                const std::string before = latest.empty() ? rested("stat" + std::to_string(i) + "_before") : latest;
                const Region value = c::statValue(i), pool = c::pointsCounter();
                if (before.empty() || !player.click(c::centre(c::statPlus(i)).x, c::centre(c::statPlus(i)).y))
                    return "import or xdotool failed";
                const auto waited = std::chrono::steady_clock::now();
                bool moved = false;
                s.until([&] {
                    const std::string after = rested("stat" + std::to_string(i) + "_plus");
                    latest = after;
                    moved = !after.empty() &&
                            player.differing(before, after, value.x, value.y, value.w, value.h, sameFuzzPercent) > 4 &&
                            player.differing(before, after, pool.x, pool.y, pool.w, pool.h, sameFuzzPercent) > 4;
                    return moved || std::chrono::steady_clock::now() - waited > std::chrono::seconds(3);
                });
                if (moved) {
                    ++spent;
                    last = i;
                } else {
                    ++i;
                }
            }
            if (spent < 5) return "expected five plus presses to move a statistic; " + std::to_string(spent) + " did";
            std::string moved = pressChangesAll(s, c::centre(c::statMinus(last)), {c::statValue(last), c::pointsCounter()},
                                                "stat_minus");
            if (moved.empty())
                moved = pressChangesAll(s, c::centre(c::statPlus(last)), {c::statValue(last), c::pointsCounter()},
                                        "stat_plus_again");
            return moved;
        }))
        return;
    if (!step("player: three tag skills and two traits", 30, [&](e2e::Step& s) -> std::string {
            for (int32_t skill : {0, 6, 8})
                if (std::string tagged = pressChangesAll(s, c::centre(c::tagBox(skill)),
                                                         {c::tagBox(skill), c::tagCounter()},
                                                         "tag" + std::to_string(skill));
                    !tagged.empty())
                    return tagged;
            for (int32_t row : {1, 3})
                if (std::string chosen = pressChanges(s, c::centre(c::traitBox(row)), c::traitBox(row),
                                                      "trait" + std::to_string(row));
                    !chosen.empty())
                    return chosen;
            return "";
        }))
        return;
    if (!step("player: the name box cancelled, the age up twice and down once, the sex", 30,
              [&](e2e::Step& s) -> std::string {
            const Region box{c::width / 2 - 100, c::height / 2 - 50, 200, 100};
            latest.clear();
            const std::string before = rested("name_before");
            std::string done = pressChanges(s, c::centre(c::nameButton()), box, "name_box", box.w * box.h / 4);
            if (!done.empty()) return done;
            // Nothing typed: the name stays the one the sheet offers. One
            // Escape while the box's entry has the focus cancels the box.
            latest.clear();
            constexpr int32_t boxW = 402, boxH = 174;
            if (!player.key("Escape")) return "xdotool failed";
            // The box gone and the name as it was; the description pane
            // (from y 261) turns to the character.
            const Region above{c::width / 2 - boxW / 2, c::height / 2 - boxH / 2, boxW, 261 - (c::height / 2 - boxH / 2)};
            int64_t changed = -1;
            if (!s.until([&] {
                    const std::string after = rested("name_kept");
                    const Region n = c::nameButton();
                    changed = after.empty() ? -1
                                            : player.differing(before, after, above.x, above.y, above.w, above.h,
                                                               sameFuzzPercent) +
                                                  player.differing(before, after, n.x, n.y, n.w, n.h, sameFuzzPercent);
                    return changed == 0;
                }))
                return "expected the name box to close and the name to stay; " + std::to_string(changed) +
                       " pixels differ; " + s.why();
            for (const auto& [button, name] : {std::pair{c::agePlus(), "age_plus"}, std::pair{c::agePlus(), "age_plus2"},
                                               std::pair{c::ageMinus(), "age_minus"}})
                if (std::string aged = pressChanges(s, c::centre(button), c::ageButton(), name); !aged.empty())
                    return aged;
            return pressChanges(s, c::centre(c::sexButton()), c::sexButton(), "sex");
        }))
        return;

    // Another race would start the character afresh: the screen asks, and
    // No keeps every choice.
    if (!step("player: another race asks first, No keeps the character", 30, [&](e2e::Step& s) -> std::string {
            latest.clear();
            const std::string before = rested("kept_before");
            std::string asked = pickRace(s, 0, "race_again");
            if (!asked.empty()) return asked;
            int64_t shown = -1;
            const Region box = c::messageBox();
            if (!s.until([&] {
                    const std::string shot = rested("race_question");
                    shown = shot.empty() ? -1 : player.differing(before, shot, box.x, box.y, box.w, box.h, sameFuzzPercent);
                    return shown > box.w * box.h / 4;
                }))
                return "expected the question at " + describe(box) + "; " + std::to_string(shown) +
                       " pixels changed; " + s.why();
            const Region no = c::messageButton(1, 2);
            if (!player.click(c::centre(no).x, c::centre(no).y)) return "xdotool failed";
            int64_t changed = -1;
            if (!s.until([&] {
                    const std::string after = rested("kept");
                    changed = after.empty() ? -1 : player.differing(before, after, 0, 0, c::width, c::height, sameFuzzPercent);
                    return changed == 0;
                }))
                return "expected the screen as it was before the race button; " + std::to_string(changed) +
                       " pixels differ; " + s.why();
            return "";
        }))
        return;

    // Done: the creation is accepted and the campaign's first mission loads.
    const e2e::PictureSize bar = e2e::zarSize(corePath("gui/back/game_bar_long.zar"));
    const Region gameBar{0, 600 - bar.height, 800, bar.height};
    if (!step("player: Done starts the campaign's first mission", 40, [&](e2e::Step& s) -> std::string {
            latest.clear();
            const std::string before = rested("before_done");
            if (!player.click(c::centre(c::done()).x, c::centre(c::done()).y)) return "xdotool failed";
            int64_t changed = -1;
            if (!waitChange(player, s, before, gameBar, gameBar.w * gameBar.h / 2, "mission", &changed))
                return "expected the game bar; " + std::to_string(changed) + " pixels changed; " + s.why();
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected \"Loading Done...\" in the output; " + s.why();
            return "";
        }))
        return;
    if (!step("player: Start Mission, then Done on the briefing: the map view, the World running", 30,
              [&](e2e::Step& s) -> std::string {
                  return closeBriefingWorldRuns(player, s);
              }))
        return;
    // C opens the character screen on the selected member, the made one:
    // the header's name and the description pane (name, story, portrait)
    // are the sheet's at its opening, pixel for pixel.
    const Region pane{305, 261, 288, 180};
    if (!step("player: C: the made character under the sheet's name, with its story and portrait", 30,
              [&](e2e::Step& s) -> std::string {
                  if (!player.key("c")) return "xdotool failed";
                  int64_t name = -1, described = -1;
                  if (!s.until([&] {
                          const std::string shot = rested("character_in_play");
                          if (shot.empty()) return false;
                          const Region n = c::nameButton();
                          name = player.differing(sheetAtOpen, shot, n.x, n.y, n.w, n.h, sameFuzzPercent);
                          described = player.differing(sheetAtOpen, shot, pane.x, pane.y, pane.w, pane.h, sameFuzzPercent);
                          return name == 0 && described == 0;
                      }))
                      return "expected the sheet's name and description pane; " + std::to_string(name) + " and " +
                             std::to_string(described) + " pixels differ; " + s.why();
                  const std::string before = rested("character_open");
                  if (!player.click(c::centre(c::done()).x, c::centre(c::done()).y)) return "xdotool failed";
                  int64_t changed = -1;
                  if (!waitChange(player, s, before, pane, pane.w * pane.h / 2, "character_closed", &changed))
                      return "expected the character screen to close; " + std::to_string(changed) + " pixels changed; " +
                             s.why();
                  return "";
              }))
        return;

    // The bar's first hand and its squad buttons (game bar at the foot).
    const Region hand{346, gameBar.y + 50, 140, 69};
    const auto squadButton = [&](int32_t i) { return Region{236 + 81 * i, gameBar.y, 80, 30}; };
    const auto handOf = [&](e2e::Step& s, int32_t member, const std::string& name, std::string* shot) -> std::string {
        const std::string before = rested(name + "_before");
        if (before.empty() || !player.click(c::centre(squadButton(member)).x, c::centre(squadButton(member)).y))
            return "import or xdotool failed";
        // The button's selection shows; the hand then holds still.
        int64_t changed = -1;
        if (!waitChange(player, s, before, squadButton(member), 4, name + "_selected", &changed))
            return "expected " + name + "'s button to show the selection; " + std::to_string(changed) + "; " + s.why();
        if (!stillPicture(player, s, {hand}, name + "_hand", shot))
            return "expected " + name + "'s hand to hold still; " + s.why();
        return "";
    };
    std::string madeHand;
    if (!step("player: the made character holds the start characters' pistol, as Rex does", 30,
              [&](e2e::Step& s) -> std::string {
                  std::string rex;
                  std::string failed = handOf(s, 1, "rex", &rex);
                  if (failed.empty()) failed = handOf(s, 0, "made", &madeHand);
                  if (!failed.empty()) return failed;
                  const int64_t differ = player.differing(rex, madeHand, hand.x, hand.y, hand.w, hand.h, sameFuzzPercent);
                  return differ == 0 ? "" : "expected the made character's hand to be Rex's; " + std::to_string(differ) +
                                                " pixels differ";
              }))
        return;

    // Fights: a right click on the floor fires the pistol there, and the
    // shot spends action points and a round.
    const MapView map;
    const Region points{gameBar.x + 367, gameBar.y + 33, 270, 13};
    step("player: a right click on the floor fires the pistol", 20, [&](e2e::Step& s) -> std::string {
        const std::string before = rested("before_firing");
        const Point floor = map.point(m::mission1Floor[0]);
        if (before.empty() || !player.moveTo(floor.x, floor.y) || player.window->run(xdo::Window::click(3)) != 0)
            return "import or xdotool failed";
        int64_t changed = -1;
        if (!s.until([&] {
                const std::string shot = rested("fired");
                changed = shot.empty() ? -1
                                       : player.differing(before, shot, points.x, points.y, points.w, points.h,
                                                          sameFuzzPercent) +
                                             player.differing(before, shot, hand.x, hand.y, hand.w, hand.h, sameFuzzPercent);
                return changed > 4;
            }))
            return "expected the action points or the magazine to show the shot; " + std::to_string(changed) +
                   " pixels changed; " + s.why();
        return "";
    });
}



}  // namespace play_e2e

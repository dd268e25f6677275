// The demo mission played through the real program's window for minutes of
// game time: members selected on the game bar and walked by clicks over a
// route of open floor into and out of the cache building and to its chest,
// the view scrolled by keys and by the window's edge, every dialog of play
// opened and closed, quick saves and loads; after every order the program's
// order trace (--command-log) must show the record run at its frame for the
// member clicked, and the member must stand where its last walk led.
//
// ZEM_PROGRAM_SOAK_MINUTES sets the game time (1 by default, CI's length);
// ZEM_PROGRAM_SOAK_SEED the seed of the choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <random>

#include "e2e/e2e_kit.h"
#include "model/net/commands.h"
#include "morvane/map/projection.h"
#include "tools/demo_data/mission.h"

namespace program_soak {

using e2e::corePath;
using e2e::faceSize;
using e2e::Region;

// ---------------------------------------------------------------- the trace

// A record the program ran, as its order trace writes it.
struct Ran {
    uint32_t frame = 0;
    uint16_t type = 0;
    uint32_t actor = 0;  // index << 16 | stamp
    Vec3 point;
    uint32_t target = 0;
    bool character = false;  // the actor's place and orders follow
    Vec3 at;
    int32_t orders = 0;
    bool path = false;  // it follows a path
};

std::optional<Ran> parseRan(const std::string& line) {
    Ran r;
    unsigned frame = 0, type = 0, ai = 0, as = 0, ti = 0, ts = 0, flags = 0;
    int orders = 0, path = 0;
    const int n = std::sscanf(line.c_str(), "run %u %u %u:%u %f,%f,%f %u:%u %u at %f,%f,%f orders %d path %d;", &frame,
                              &type, &ai, &as, &r.point.x, &r.point.y, &r.point.z, &ti, &ts, &flags, &r.at.x, &r.at.y,
                              &r.at.z, &orders, &path);
    if (n < 10) return std::nullopt;
    r.frame = frame, r.type = uint16_t(type), r.actor = ai << 16 | as, r.target = ti << 16 | ts;
    r.character = n == 15;
    r.orders = orders;
    r.path = path != 0;
    return r;
}

std::string describe(const Vec3& v) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", double(v.x), double(v.z));
    return text;
}
float groundDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// ---------------------------------------------------------------- the route

// Places of the demo mission (world units) where members walk, and which of
// them a walk may join: open floor around the squad's spawn point (10, 10)
// (its own place two units in, where the view, kept over the map, shows it
// clear of the game bar), down to the cache building's door, and inside
// it; each walk fits a view centred on either end as far as the map's
// edges let it. Clear of the raiders' outpost (30..64 x 30..60), whose
// alarm would start a fight.
struct Place {
    const char* name;
    float x, z;
};
constexpr Place places[] = {
    {"spawn", 12, 12},   {"east floor", 16, 9},      {"south floor", 9, 16}, {"road", 13, 20},
    {"well", 14, 29},    {"cache door", 17, 39},     {"cache inside", 15, 48},
};
constexpr int32_t spawnPlace = 0, doorPlace = 5, insidePlace = 6;
constexpr int32_t placeCount = int32_t(std::size(places));
constexpr std::pair<int32_t, int32_t> walks[] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3},
                                                 {3, 4}, {4, 5}, {5, 6}};
// The cache's chest, used from inside the building.
constexpr Place chest{"chest", 18, 50};
constexpr int32_t members = 6;
// Each member's own spot at a place, so that a squad stands side by side.
Vec3 spot(int32_t place, int32_t member) {
    return Vec3(places[place].x + 1.5f * float(member % 3 - 1), 0.25f, places[place].z + 1.5f * float(member / 3));
}
std::vector<int32_t> neighbours(int32_t place) {
    std::vector<int32_t> out;
    for (auto [a, b] : walks) {
        if (a == place) out.push_back(b);
        if (b == place) out.push_back(a);
    }
    return out;
}

// ---------------------------------------------------------------- the screen

// The map view above the game bar with the camera on a point, as far as
// the first mission's edges let it: the map engine's projection, the
// view's centre its offset.
struct View {
    int32_t width = 800, height = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
    Projection projection;
    explicit View(const Vec3& camera) {
        const demo_data::missions::GroundPoint size = demo_data::missions::mission1Size;
        projection.setOrigin(Projection::cameraWithin(camera, 0.0f, 0.0f, float(size.x), float(size.z)));
    }
    Point point(const Vec3& p) const {
        const Point at = projection.worldToScreen(p);
        return {at.x + width / 2, at.y + height / 2};
    }
    // Inside the view, clear of its scrolling edges, the messages at its top
    // and the pointer's tooltips at its bottom.
    bool clear(Point p) const { return p.x >= 30 && p.x < width - 30 && p.y >= 50 && p.y < height - 30; }
};

// Where the pointer rests: on the game bar, clear of its buttons.
constexpr Point rest{330, 590};

class ProgramSoak : public e2e::PlayersTest {
protected:
    // A failure keeps the order trace beside the kit's pictures.
    void TearDown() override {
        const std::string trace = player.user.read("orders.txt");
        e2e::PlayersTest::TearDown();
        if (!HasFailure()) return;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path keep = std::filesystem::path(e2eFailuresDir()) /
                                           (std::string(info->test_suite_name()) + "." + info->name());
        std::ofstream(keep / "player_orders.txt") << trace;
    }
    e2e::Seat& player = *first_;
    const int32_t barTop = 600 - e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;

    // ---- the logs

    std::vector<std::string> traceLines() { return e2e::lines(player.user.read("orders.txt")); }
    // Game time played, in ticks: the checksum log's frames, summed over
    // each game (a load starts again from the saved frame).
    int64_t ticksPlayed() {
        int64_t ticks = 0;
        unsigned last = 0;
        for (const std::string& line : e2e::lines(player.user.read("frames.txt"))) {
            unsigned frame = 0;
            if (std::sscanf(line.c_str(), "frame %u", &frame) != 1) continue;
            if (frame > last && last != 0) ticks += frame - last;
            last = frame;
        }
        return ticks;
    }
    unsigned lastFrame() {
        const std::vector<std::string> lines = e2e::lines(player.user.read("frames.txt"));
        unsigned frame = 0;
        if (!lines.empty()) std::sscanf(lines.back().c_str(), "frame %u", &frame);
        return frame;
    }

    // Waits for a record run after the trace's line `from` that the test
    // accepts; what the trace shows about it when none comes: the records
    // sent meanwhile and the World's last frame.
    std::string awaitRun(e2e::Step& s, size_t from, const std::function<bool(const Ran&)>& wanted, Ran* found,
                         const std::string& what, int32_t seconds = 10) {
        load_clock::Limit limit(seconds);
        size_t seen = from;
        bool got = false;
        std::vector<std::string> lines;
        s.until([&] {
            lines = traceLines();
            for (; seen < lines.size() && !got; ++seen)
                if (const auto r = parseRan(lines[seen]); r && wanted(*r)) {
                    *found = *r;
                    got = true;
                }
            return got || limit.passed();
        });
        if (got) {
            traceMark_ = seen;
            return "";
        }
        std::string since;
        for (size_t i = from; i < lines.size(); ++i) since += "\n  " + lines[i];
        return "expected " + what + " run within " + std::to_string(seconds) + " s; the trace since:" +
               (since.empty() ? std::string(" nothing") : since) + "\n  the World's last frame " +
               std::to_string(lastFrame()) + "; " + s.why();
    }

    // ---- the data's dialogs by their pictures

    struct Dialog {
        std::string png;
        int32_t x, y, w;
    };
    std::string dataPng(const std::string& name) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        const std::string png = player.work / (file + ".png");
        if (!std::filesystem::exists(png)) e2e::zarToPng(corePath(name + ".zar"), png);
        return png;
    }
    Dialog dialog(const std::string& name, int32_t x, int32_t y) {
        return {dataPng("gui/back/" + name), x, y, e2e::zarSize(corePath("gui/back/" + name + ".zar")).width};
    }
    // Its frame's top rows show (the display rounds the colours a little).
    bool shows(const std::string& shot, const Dialog& d) {
        constexpr int32_t rows = 12;
        const int64_t off = player.differing(shot, d.png, d.x, d.y, d.w, rows, 8.0, 0, 0);
        return off >= 0 && off < d.w * rows / 20;
    }
    // The text box of a mission's prompts (and the keys' help): centred and
    // raised by 65, its Done at (220, 430) on it.
    Dialog textBox() {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/tutor.zar"));
        return dialog("tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
    }
    Point textBoxDone() {
        const Dialog d = textBox();
        const e2e::PictureSize small = faceSize("small");
        return {d.x + 220 + small.width / 2, d.y + 430 + small.height / 2};
    }
    // Waits for the dialog, presses at (x, y), waits for it to go (pressed
    // again while it stays: a press while the game builds it can be lost).
    std::string closeDialog(e2e::Step& s, const Dialog& d, Point at, const std::string& name) {
        std::string shot;
        if (!s.until([&] {
                shot = player.picture(name);
                return !shot.empty() && shows(shot, d);
            }))
            return "expected the " + name + " at (" + std::to_string(d.x) + "," + std::to_string(d.y) + "); " + s.why();
        auto pressed = std::chrono::steady_clock::now();
        player.click(at.x, at.y);
        if (!s.until([&] {
                player.moveTo(rest.x, rest.y);
                shot = player.picture(name + "_closing");
                if (shot.empty()) return false;
                if (!shows(shot, d)) return true;
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                    pressed = std::chrono::steady_clock::now();
                    player.click(at.x, at.y);
                }
                return false;
            }))
            return "expected the " + name + " to close; " + s.why();
        return "";
    }
    // A prompt the mission showed (entering the cache says so) is read and
    // closed, as a player would before the next order.
    std::string closePrompts(e2e::Step& s) {
        const std::string shot = player.picture("prompt_check");
        if (shot.empty() || !shows(shot, textBox())) return "";
        ++promptsClosed_;
        return closeDialog(s, textBox(), textBoxDone(), "prompt");
    }

    // Pictures of the map view: a dialog over it changes many of its
    // pixels; walking members change a few thousand.
    int64_t mapChanged(const std::string& a, const std::string& b) {
        return player.differing(a, b, 0, 0, 800, barTop, e2e::sameFuzzPercent);
    }
    static constexpr int64_t dialogPixels = 40000;
    // Waits until the picture differs from `before` by more (opened) or
    // less (closed) than a dialog's pixels.
    bool awaitMap(e2e::Step& s, const std::string& before, bool opened, const std::string& name, int64_t* measured) {
        return s.until([&] {
            player.moveTo(rest.x, rest.y);
            const std::string shot = player.picture(name);
            // A prompt the mission showed meanwhile (a member walked into
            // the cache) is read and closed first.
            if (!opened && !shot.empty() && shows(shot, textBox())) {
                ++promptsClosed_;
                player.click(textBoxDone().x, textBoxDone().y);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return false;
            }
            *measured = shot.empty() ? -1 : mapChanged(before, shot);
            return *measured >= 0 && (opened ? *measured > dialogPixels : *measured < dialogPixels / 2);
        });
    }
    // A dialog opened by a key and closed by another: it covers the map,
    // then goes.
    // A picture of the map before a dialog opens over it, with no prompt of
    // the mission's over it: one that came up since the step began (a
    // member's walk into the cache ended) is read and closed first, as the
    // picture is what the dialog's closing must bring back.
    std::string mapBefore(e2e::Step& s, const std::string& name, std::string* before) {
        for (;;) {
            player.moveTo(rest.x, rest.y);
            *before = player.picture(name);
            if (before->empty() || !shows(*before, textBox())) return "";
            ++promptsClosed_;
            if (std::string e = closeDialog(s, textBox(), textBoxDone(), "prompt"); !e.empty()) return e;
        }
    }

    std::string keyDialog(e2e::Step& s, const std::string& name, const std::string& open, const std::string& close) {
        std::string before;
        if (std::string e = mapBefore(s, name + "_before", &before); !e.empty()) return e;
        player.key(open);
        int64_t changed = -1;
        if (!awaitMap(s, before, true, name, &changed))
            return "expected " + name + " over the map after " + open + "; " + std::to_string(changed) +
                   " pixels changed; " + s.why();
        player.key(close);
        if (!awaitMap(s, before, false, name + "_closed", &changed))
            return "expected " + name + " to close after " + close + "; " + std::to_string(changed) +
                   " pixels still differ; " + s.why();
        return "";
    }

    // ---- members and orders

    Point memberButton(int32_t k) const { return {236 + 81 * k + 40, barTop + 15}; }

    struct Member {
        uint32_t handle = 0;
        int32_t place = spawnPlace;
        std::optional<Vec3> walkingTo;  // its last walk's point, until checked
        int64_t orderedTick = 0;  // the game time played when it was ordered
        size_t orderedLine = 0;   // the trace's line count when its walk's record ran
        float distance = 0;
        Vec3 from, to;  // where it stood at its last order, and where it goes
        // The game time played by which its walk has had its time (a unit in
        // 0.7 s, with 2 s to spare), in ticks of 0.07 s: game time rather
        // than the wall clock's, which a loaded machine's game falls behind.
        int64_t dueTick() const { return orderedTick + int64_t((2000 + 700 * distance) / 70); }
    };
    // Whether a click at p would land on a member's body (up to 118 pixels
    // above its feet), where it stands or on its way: such a click selects
    // that member (or keeps member k, standing, selected) instead of
    // ordering k.
    bool onAMember(const View& view, Point p) const {
        for (int32_t j = 0; j < members; ++j) {
            const Member& o = squad_[size_t(j)];
            if (o.handle == 0) continue;
            // Anywhere on its way while its walk is not seen ended.
            const bool walking = o.walkingTo.has_value();
            for (int32_t step = 0; step <= (walking ? 8 : 0); ++step) {
                const float f = walking ? float(step) / 8.0f : 1.0f;
                const Point foot = view.point(o.from + (o.to - o.from) * f);
                if (p.x >= foot.x - 24 && p.x <= foot.x + 24 && p.y >= foot.y - 118 && p.y <= foot.y + 14) return true;
            }
        }
        return false;
    }
    std::array<Member, members> squad_;
    std::array<Member, members> saved_;
    // The chest stays open after its loot window closes, and a save keeps
    // that: the next use of an open chest closes it.
    bool chestOpen_ = false, chestOpenAtSave_ = false;
    size_t traceMark_ = 0;
    int32_t orders_ = 0, walksChecked_ = 0, walksShort_ = 0, walksSuperseded_ = 0, walksDeferred_ = 0, promptsClosed_ = 0, loads_ = 0, saves_ = 0;
    std::map<std::string, int32_t> dialogsOpened_;

    // Selects member k alone by its button, stops it (Backspace: the Stop
    // record gives its handle and place), then centres the view on it by
    // a second press of its button. The place in *at.
    std::string selectAndCentre(e2e::Step& s, int32_t k, Vec3* at) {
        Member& m = squad_[size_t(k)];
        // Its last walk has had its time (a unit in 0.7 s, with time to spare).
        if (m.walkingTo && !s.until([&] { return ticksPlayed() >= m.dueTick(); }))
            return "expected the game to play on while member " + std::to_string(k + 1) + " walks; " + s.why();
        const Point button = memberButton(k);
        player.click(button.x, button.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const size_t mark = traceLines().size();
        player.moveTo(rest.x, rest.y);
        player.key("BackSpace");
        ++orders_;
        Ran stop;
        const std::string stopped = awaitRun(
            s, mark, [&](const Ran& r) { return r.type == CommandRecord::Stop && r.character; }, &stop,
            "member " + std::to_string(k + 1) + "'s Stop (Backspace)");
        if (!stopped.empty()) return stopped;
        // One member selected: no second Stop in the batch.
        for (size_t i = traceMark_; i < traceLines().size(); ++i)
            if (const auto r = parseRan(traceLines()[i]); r && r->type == CommandRecord::Stop && r->frame == stop.frame)
                return "expected member " + std::to_string(k + 1) + " alone selected; a second Stop ran";
        if (m.handle != 0 && m.handle != stop.actor)
            return "expected member " + std::to_string(k + 1) + "'s button to select the member it did before";
        m.handle = stop.actor;
        if (m.walkingTo) {
            // At its walk's end; or, its way blocked by another member (a
            // walk that cannot get round stops short by design), on its way
            // towards it: a walk that never started is an order lost.
            const float left = groundDistance(stop.at, *m.walkingTo);
            const float gone = m.distance - left;
            // A walk of its own that ran after this one (a click meant for a
            // text box's Done that went after the box had closed, on the map
            // under it) took its place: it is no walk of the soak's to check.
            bool superseded = false;
            {
                const std::vector<std::string> lines = traceLines();
                for (size_t i = m.orderedLine + 1; i < lines.size() && !superseded; ++i)
                    if (const auto r = parseRan(lines[i]); r && r->actor == m.handle && r->type == CommandRecord::Move)
                        superseded = true;
            }
            if (superseded) {
                ++walksSuperseded_;
            } else if (left > 1.0f && gone < 0.25f) {
                // What the trace shows since its walk ran: its records, and
                // any game started meanwhile (a load).
                const std::string who =
                    " " + std::to_string(m.handle >> 16) + ":" + std::to_string(m.handle & 0xFFFF) + " ";
                std::string since;
                const std::vector<std::string> lines = traceLines();
                for (size_t i = std::min(m.orderedLine, lines.size()); i < lines.size(); ++i)
                    if (lines[i] == "game" || lines[i].find(who) != std::string::npos) since += "\n  " + lines[i];
                return "expected member " + std::to_string(k + 1) + " to walk towards " + describe(*m.walkingTo) +
                       " from " + describe(m.from) + " (a walk of " + std::to_string(m.distance) +
                       " units); it stands at " + describe(stop.at) + "; the trace since its walk ran:" + since;
            } else {
                ++(left > 1.0f ? walksShort_ : walksChecked_);
            }
            m.walkingTo.reset();
        }
        m.from = m.to = stop.at;
        m.distance = 0;
        *at = stop.at;
        player.click(button.x, button.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        player.moveTo(rest.x, rest.y);
        return "";
    }

    // A click on the map at the point for member k: the Move (or, on an
    // entity, the Use) record must run for it.
    std::string orderAt(e2e::Step& s, int32_t k, Point p, uint16_t type, const Vec3& expected, float tolerance,
                        const std::string& what, Ran* ran) {
        // The map acts on a click with what it picked under the pointer in
        // its last frame: the pointer rests there a moment first.
        player.moveTo(p.x, p.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string shot = player.picture("order_at_" + std::to_string(p.x) + "_" + std::to_string(p.y));
        // A prompt the mission showed since the step began (a member's walk
        // into the cache ended meanwhile) would take the click.
        if (!shot.empty() && shows(shot, textBox())) {
            ++promptsClosed_;
            if (std::string e = closeDialog(s, textBox(), textBoxDone(), "prompt"); !e.empty()) return e;
            player.moveTo(p.x, p.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const size_t mark = traceLines().size();
        player.window->run(xdo::Window::click(1));
        ++orders_;
        player.moveTo(rest.x, rest.y);
        const uint32_t handle = squad_[size_t(k)].handle;
        const std::string done = awaitRun(
            s, mark, [&](const Ran& r) { return r.actor == handle && r.type != CommandRecord::Stop; }, ran,
            "member " + std::to_string(k + 1) + "'s order (" + what + ")");
        if (!done.empty()) return done;
        if (ran->type != type)
            return "expected a record of type " + std::to_string(type) + " for " + what + "; type " +
                   std::to_string(ran->type) + " ran";
        if (type == CommandRecord::Move && groundDistance(ran->point, expected) > tolerance)
            return "expected the walk's point near " + describe(expected) + " for " + what + "; " +
                   describe(ran->point);
        // Taken: queued, or (its delay short) already started on its path.
        if (ran->orders < 1 && !(type == CommandRecord::Move && ran->path))
            return "expected the order in member " + std::to_string(k + 1) + "'s queue after it ran; " +
                   std::to_string(ran->orders) + " orders wait and it follows " + (ran->path ? "a" : "no") + " path";
        return "";
    }

    // One walk: a member, a neighbouring place of its own, a click there.
    std::string walk(e2e::Step& s, std::mt19937& random) {
        // A member whose last walk has had its time (a walking one would be
        // stopped by its selection): selected and stopped, its walk's end
        // is checked and its place known.
        std::vector<int32_t> ready;
        const int64_t played = ticksPlayed();
        for (int32_t i = 0; i < members; ++i)
            if (squad_[size_t(i)].handle != 0 && played >= squad_[size_t(i)].dueTick()) ready.push_back(i);
        if (ready.empty()) {
            ++walksDeferred_;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return "";
        }
        const int32_t k = ready[random() % ready.size()];
        Member& m = squad_[size_t(k)];
        Vec3 at;
        if (std::string failed = selectAndCentre(s, k, &at); !failed.empty()) return failed;
        const View view(at);
        // A place next to its own (two times in three the one nearer the
        // cache first), or its own spot, whose click lands on no member's
        // body and whose way no other member blocks: a walk that meets
        // another member stops short by design.
        std::vector<int32_t> next = neighbours(m.place);
        std::shuffle(next.begin(), next.end(), random);
        if (random() % 3 != 0) std::sort(next.begin(), next.end(), std::greater<int32_t>());
        next.push_back(m.place);
        int32_t goal = -1;
        for (int32_t to : next) {
            const Point p = view.point(spot(to, k));
            if (view.clear(p) && !onAMember(view, p) && wayClear(k, at, spot(to, k))) {
                goal = to;
                break;
            }
        }
        if (goal < 0) {
            ++walksDeferred_;
            return "";
        }
        const Vec3 target = spot(goal, k);
        const Point p = view.point(target);
        Ran ran;
        const std::string ordered = orderAt(s, k, p, CommandRecord::Move, target, 0.75f,
                                            std::string("a walk to ") + places[goal].name, &ran);
        if (!ordered.empty()) return ordered;
        m.place = goal;
        m.walkingTo = m.to = ran.point;
        m.from = at;
        m.distance = groundDistance(at, ran.point);
        m.orderedTick = ticksPlayed();
        m.orderedLine = traceMark_ == 0 ? 0 : traceMark_ - 1;
        return "";
    }

    // Whether the straight way from a to b keeps clear of every other
    // member (where it stands, or anywhere on its walk) by a body's width.
    bool wayClear(int32_t k, const Vec3& a, const Vec3& b) const {
        const auto distanceToWay = [&](const Vec3& q) {
            const float dx = b.x - a.x, dz = b.z - a.z, length2 = dx * dx + dz * dz;
            const float t = length2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.z - a.z) * dz) / length2, 0.0f, 1.0f) : 0;
            return std::hypot(a.x + t * dx - q.x, a.z + t * dz - q.z);
        };
        for (int32_t j = 0; j < members; ++j) {
            const Member& o = squad_[size_t(j)];
            if (j == k || o.handle == 0) continue;
            // Anywhere on its way while its walk is not seen ended.
            const bool walking = o.walkingTo.has_value();
            for (int32_t step = 0; step <= (walking ? 8 : 0); ++step) {
                const float f = walking ? float(step) / 8.0f : 1.0f;
                if (distanceToWay(o.from + (o.to - o.from) * f) < 1.4f) return false;
            }
        }
        return true;
    }

    int32_t insideCount() const {
        return int32_t(std::count_if(squad_.begin(), squad_.end(), [](const Member& m) { return m.place == insidePlace; }));
    }

    // A member inside the cache building clicks its chest: the Use record
    // runs, the member walks there and the chest's loot window opens beside
    // the inventory; Escape closes both but leaves the chest open, so the
    // next time a first click closes it.
    std::string openChest(e2e::Step& s) {
        // A member inside whose walk has ended, with no other member between
        // it and the chest (who would stop its approach short, and the
        // chest would not open) nor over the chest's picture.
        const Vec3 chestAt(chest.x, 0.25f, chest.z);
        const auto chestPoint = [&](const View& view) {
            Point p = view.point(chestAt);
            p.y -= 8;  // the chest's body stands above its foot point
            return p;
        };
        int32_t k = -1;
        const int64_t played = ticksPlayed();
        for (int32_t i = 0; i < members && k < 0; ++i) {
            const Member& m = squad_[size_t(i)];
            if (m.place != insidePlace || played < m.dueTick()) continue;
            const View view(m.to);
            if (!onAMember(view, chestPoint(view)) && wayClear(i, m.to, chestAt)) k = i;
        }
        if (k < 0) return "";
        Vec3 at;
        if (std::string failed = selectAndCentre(s, k, &at); !failed.empty()) return failed;
        const View view(at);
        const Point p = chestPoint(view);
        if (onAMember(view, p) || !wayClear(k, at, chestAt)) return "";
        std::string before;
        if (std::string e = mapBefore(s, "chest_before", &before); !e.empty()) return e;
        Ran ran;
        int64_t changed = -1;
        if (chestOpen_) {
            // Left open by the last loot (Escape closes the window, not the
            // chest): this use closes it and shows no loot window.
            const std::string closing = orderAt(s, k, p, CommandRecord::Use, {}, 0, "a click on the open chest", &ran);
            if (!closing.empty()) return closing;
            chestOpen_ = false;
            // Its walk there (a unit in 0.7 s) and the closing, with time to
            // spare: a use while it still closes would do nothing.
            const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(3) +
                                  std::chrono::milliseconds(int64_t(groundDistance(at, chestAt) * 1000.0f));
            s.until([&] {
                player.moveTo(rest.x, rest.y);
                const std::string shot = player.picture("chest_closing");
                changed = shot.empty() ? -1 : mapChanged(before, shot);
                return changed > dialogPixels || std::chrono::steady_clock::now() > closedBy;
            });
            if (changed > dialogPixels)
                return "expected the open chest to close on its member's use; " + std::to_string(changed) +
                       " pixels changed, as by a dialog";
        }
        const std::string ordered = orderAt(s, k, p, CommandRecord::Use, {}, 0, "a click on the chest", &ran);
        if (!ordered.empty()) return ordered;
        const auto usedAt = std::chrono::steady_clock::now();
        if (!s.until([&] {
                player.moveTo(rest.x, rest.y);
                const std::string shot = player.picture("loot");
                changed = shot.empty() ? -1 : mapChanged(before, shot);
                return changed > dialogPixels ||
                       std::chrono::steady_clock::now() - usedAt > std::chrono::seconds(30);
            }) ||
            changed <= dialogPixels) {
            // Where the member got to: its place on the trace by a Stop.
            const size_t mark = traceLines().size();
            player.key("BackSpace");
            Ran stop;
            const std::string where =
                awaitRun(s, mark, [&](const Ran& r) { return r.type == CommandRecord::Stop && r.character; }, &stop,
                         "the Stop after the chest");
            return "expected the chest's loot window within 30 s of the Use record run (" + std::to_string(ran.orders) +
                   " orders queued) from " + describe(at) + "; " + std::to_string(changed) +
                   " pixels changed; then the member stood at " + (where.empty() ? describe(stop.at) : where);
        }
        ++dialogsOpened_["loot window"];
        chestOpen_ = true;
        player.key("Escape");
        if (!awaitMap(s, before, false, "loot_closed", &changed))
            return "expected the loot window to close after Escape; " + s.why();
        // It stands by the chest now: the next walk starts there, checked
        // by its place, not by a walk's end.
        squad_[size_t(k)].walkingTo.reset();
        return "";
    }

    // The in-game menu: its picture centred over the map, its big buttons
    // in a column 50 apart from 80 on it.
    struct Menu {
        Dialog d;
        int32_t buttonX, firstButtonY;
    };
    Menu menu() {
        const e2e::PictureSize pic = e2e::zarSize(corePath("gui/back/menu.zar"));
        const e2e::PictureSize big = faceSize("big");
        const int32_t x = (800 - pic.width) / 2, y = (barTop - pic.height) / 2;
        return {dialog("menu", x, y), x + pic.width / 2, y + 80 + big.height / 2};
    }
    std::string awaitShown(e2e::Step& s, const Dialog& d, bool shown, const std::string& name) {
        if (!s.until([&] {
                const std::string shot = player.picture(name);
                return !shot.empty() && shows(shot, d) == shown;
            }))
            return "expected the " + name + (shown ? " to show" : " to go") + "; " + s.why();
        return "";
    }

    // The dialogs of play in turn, one a cycle.
    std::string dialogTurn(e2e::Step& s, int32_t turn) {
        switch (turn % 9) {
            case 0: ++dialogsOpened_["inventory"]; return keyDialog(s, "inventory", "i", "i");
            case 1: ++dialogsOpened_["character screen"]; return keyDialog(s, "character screen", "c", "Escape");
            case 2: ++dialogsOpened_["skills"]; return keyDialog(s, "skills", "s", "s");
            case 3: ++dialogsOpened_["wrist computer"]; return keyDialog(s, "wrist computer", "p", "p");
            case 4: {
                ++dialogsOpened_["keys help"];
                player.key("F1");
                return closeDialog(s, textBox(), textBoxDone(), "keys_help");
            }
            case 5: {
                // Tab held: the game bar's minimap gives way to the text
                // log; released, the minimap is back.
                ++dialogsOpened_["text log"];
                const Region bar{0, barTop, 800, 600 - barTop};
                const std::string before = player.picture("bar_before");
                player.window->run(xdo::Window::keyDown("Tab"));
                int64_t changed = -1;
                const bool shown = waitChange(player, s, before, bar, 500, "text_log", &changed);
                player.window->run(xdo::Window::keyUp("Tab"));
                if (!shown)
                    return "expected the text log on the game bar while Tab is held; " + std::to_string(changed) +
                           " pixels changed; " + s.why();
                return "";
            }
            case 6: {
                ++dialogsOpened_["in-game menu"];
                player.key("Escape");
                if (std::string e = awaitShown(s, menu().d, true, "game_menu"); !e.empty()) return e;
                player.key("Escape");
                return awaitShown(s, menu().d, false, "game_menu_closed");
            }
            case 7: {
                ++dialogsOpened_["options"];
                const Menu m = menu();
                std::string before;
                if (std::string e = mapBefore(s, "options_before", &before); !e.empty()) return e;
                player.key("Escape");
                if (std::string e = awaitShown(s, m.d, true, "game_menu"); !e.empty()) return e;
                player.click(m.buttonX, m.firstButtonY + 50 * 3);
                int64_t changed = -1;
                if (!awaitMap(s, before, true, "options", &changed))
                    return "expected the options window; " + std::to_string(changed) + " pixels; " + s.why();
                // Its Done at (290, 545), back to the menu; Escape to play.
                const e2e::PictureSize big = faceSize("big");
                player.click(290 + big.width / 2, 545 + big.height / 2);
                if (std::string e = awaitShown(s, m.d, true, "game_menu_again"); !e.empty()) return e;
                player.key("Escape");
                return awaitShown(s, m.d, false, "game_menu_closed");
            }
            default: {
                // The view scrolled by a cursor key held, then by the
                // pointer at the window's edge.
                static const char* keys[] = {"Left", "Right", "Up", "Down"};
                const char* key = keys[(turn / 9) % 4];
                player.window->run(xdo::Window::keyDown(key));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                player.window->run(xdo::Window::keyUp(key));
                const Point edges[] = {{0, 200}, {799, 200}, {400, 0}};
                const Point edge = edges[(turn / 9) % 3];
                player.moveTo(edge.x, edge.y);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                player.moveTo(rest.x, rest.y);
                ++dialogsOpened_["scrolls"];
                return "";
            }
        }
    }

    // F6: the quick save's file written anew; the squad's places kept with it.
    std::string quickSave(e2e::Step& s) {
        const std::string save = player.user / "user/save/quick_save.sav";
        std::error_code ec;
        const auto before = std::filesystem::exists(save) ? std::filesystem::last_write_time(save, ec)
                                                          : std::filesystem::file_time_type{};
        auto pressed = std::chrono::steady_clock::now();
        player.key("F6");
        if (!s.until([&] {
                if (std::filesystem::exists(save) && std::filesystem::last_write_time(save, ec) != before) return true;
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                    pressed = std::chrono::steady_clock::now();
                    player.key("F6");
                }
                return false;
            }))
            return "expected " + save + " written; " + s.why();
        // The save's wait screen goes before the next key is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        saved_ = squad_;
        for (Member& m : saved_) m.walkingTo.reset();
        chestOpenAtSave_ = chestOpen_;
        ++saves_;
        return "";
    }
    // F7: the saved game loads (a new game on the trace), its squad where
    // the save left it.
    std::string quickLoad(e2e::Step& s) {
        const std::vector<std::string> linesBefore = traceLines();
        const size_t games = size_t(std::count(linesBefore.begin(), linesBefore.end(), "game"));
        const size_t loadsBefore = e2e::lines(player.output()).size();
        auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        if (!s.until([&] {
                // A press in the lockout after a save is not taken.
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5)) {
                    pressed = std::chrono::steady_clock::now();
                    player.key("F7");
                }
                const std::vector<std::string> out = e2e::lines(player.output());
                for (size_t i = loadsBefore; i < out.size(); ++i)
                    if (out[i].find("Loading Done...") != std::string::npos) return true;
                return false;
            }))
            return "expected the quick save loaded (\"Loading Done...\"); " + s.why();
        const std::vector<std::string> lines = traceLines();
        if (size_t(std::count(lines.begin(), lines.end(), "game")) != games + 1)
            return "expected the load to start one new game on the trace";
        // The loaded game's first frames run before the next order.
        const unsigned frame = lastFrame();
        if (!s.until([&] { return lastFrame() != frame; })) return "expected the loaded game to run; " + s.why();
        squad_ = saved_;
        chestOpen_ = chestOpenAtSave_;
        traceMark_ = lines.size();
        ++loads_;
        return "";
    }
};

// The title's first demo mission, the squad screen's six, played by clicks
// and keys for the soak's minutes of game time.
TEST_F(ProgramSoak, OrdersAreCarriedOutThroughSavesLoadsScrollsAndEveryDialog) {
    const char* minutesText = std::getenv("ZEM_PROGRAM_SOAK_MINUTES");
    const double minutes = minutesText ? std::atof(minutesText) : 1.0;
    const char* seedText = std::getenv("ZEM_PROGRAM_SOAK_SEED");
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 116u;
    ASSERT_GT(minutes, 0.0) << "ZEM_PROGRAM_SOAK_MINUTES must be a positive number";
    std::mt19937 random(seed);
    std::printf("[ soak     ] %.2f minutes of game time, seed %u\n", minutes, seed);

    // The route's walks each fit a view centred on either end, and stay
    // clear of the scrolling edges: else its clicks would miss.
    for (auto [a, b] : walks)
        for (int32_t k = 0; k < members; ++k)
            for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                const View view(spot(from, k));
                ASSERT_TRUE(view.clear(view.point(spot(to, k))))
                    << "member " << k + 1 << ": " << places[to].name << " out of the view from " << places[from].name;
            }

    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {"--checksum-log", "frames.txt", "--command-log", "orders.txt"}) || !skipIntro(player))
        return;
    if (!step("player: the title's first demo mission loads", 40, [&](e2e::Step& s) -> std::string {
            pressTitleButton(player, 1);
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected \"Loading Done...\" in the output; " + s.why();
            return "";
        }))
        return;
    if (!step("player: Start Mission on the wrist computer, Done on the briefing", 30, [&](e2e::Step& s) -> std::string {
            const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
            const Dialog wrist = dialog("vizpad", (800 - pad.width) / 2, (barTop - pad.height) / 2);
            if (std::string e = closeDialog(s, wrist, {wrist.x + 500, wrist.y + 425}, "wrist_computer"); !e.empty())
                return e;
            return closeDialog(s, textBox(), textBoxDone(), "briefing");
        }))
        return;

    // Each member selected and stopped: where the squad stands.
    if (!step("player: each member is selected by its button and stopped by Backspace", 30,
              [&](e2e::Step& s) -> std::string {
                  for (int32_t k = 0; k < members; ++k) {
                      Vec3 at;
                      if (std::string e = selectAndCentre(s, k, &at); !e.empty()) return e;
                  }
                  return "";
              }))
        return;

    const int64_t ticksWanted = int64_t(minutes * 60.0 / 0.07);
    const auto began = std::chrono::steady_clock::now();
    int32_t cycle = 0, dialogTurns = 0;
    bool savedOnce = false;
    // A walk is checked when its member is chosen again: a short run on a
    // loaded machine plays few cycles, so it goes on until one has been.
    while (ticksPlayed() < ticksWanted || (walksChecked_ == 0 && cycle < 40)) {
        ++cycle;
        const std::string name = "cycle " + std::to_string(cycle) + ": ";
        // Each cycle: a walk, then a turn of dialogs and scrolls; now and
        // then a chest's loot, a quick save or a quick load.
        if (!step(name + "a member walks to a neighbouring place", 30, [&](e2e::Step& s) -> std::string {
                if (std::string e = closePrompts(s); !e.empty()) return e;
                return walk(s, random);
            }))
            return;
        const uint32_t roll = random() % 10;
        std::string extraName = "a dialog or a scroll";
        std::function<std::string(e2e::Step&)> extra = [&](e2e::Step& s) { return dialogTurn(s, dialogTurns++); };
        // A save and a load in every run, however short; more at random.
        if (roll == 0 || cycle == 3) {
            extraName = "F6 quick-saves";
            extra = [&](e2e::Step& s) {
                savedOnce = true;
                return quickSave(s);
            };
        } else if ((roll == 1 || cycle == 6) && savedOnce) {
            extraName = "F7 quick-loads";
            extra = [&](e2e::Step& s) { return quickLoad(s); };
        } else if (roll <= 4 && insideCount() > 0) {
            extraName = "a member inside the cache opens its chest";
            extra = [&](e2e::Step& s) { return openChest(s); };
        }
        if (!step(name + extraName, 40, [&](e2e::Step& s) -> std::string {
                if (std::string e = closePrompts(s); !e.empty()) return e;
                return extra(s);
            }))
            return;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("[ soak     ] %lld ticks (%.1f min of game time) in %.0f s: %d cycles, %d orders checked, %d walks "
                "ended where ordered, %d short of it (blocked), %d followed by a stray click's walk, %d deferred (the way blocked or the squad walking), "
                "%d saves, %d loads, %d prompts closed\n",
                static_cast<long long>(ticksPlayed()), double(ticksPlayed()) * 0.07 / 60.0, wall, cycle, orders_,
                walksChecked_, walksShort_, walksSuperseded_, walksDeferred_, saves_, loads_, promptsClosed_);
    for (const auto& [what, count] : dialogsOpened_) std::printf("[ soak     ]   %s: %d\n", what.c_str(), count);
    std::fflush(stdout);
    EXPECT_GT(walksChecked_, 0) << "no walk was checked at its end";
}

}  // namespace program_soak

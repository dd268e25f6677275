// The game bar on a 1024 x 768 screen in memory: six squad members, one
// selected with a loaded rifle in hand, the minimap hidden behind the text
// log. A steady frame (the bar's tick with its children and the redraw of
// what changed, nothing having changed), a frame in which one member's hit
// points change (its health line and tooltip rebuilt and redrawn) and the
// bar's whole rectangle redrawn, each beside one copy of the screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "bench/squad_screen.h"
#include "model/text/language.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wsquad_member.h"
#include "model/world/world.h"
#include "morvane/file/string_file.h"

namespace bench_game_bar {

// Builds the game bar over a World with a small squad and times its frames against a copy of the
// screen. The constructor makes the members and the rifle first, then the window tree that shows
// them, and runs a few frames so that first draws are not timed. The benchmarks share this one
// scene, so barMemberHurt puts back the hit points it changes. The ratios printed at the end take
// memcpyScreen as their unit.
struct BarScene : bench::SquadScreen {
    std::vector<Actor*> squad;
    WGameBar* bar = nullptr;
    int32_t hurt = 0;

    BarScene()
        : SquadScreen({"gui/back/game_bar_long", "gui/btn/gbar_std_", "gui/btn/stand_", "gui/btn/crouch_",
                       "gui/btn/prone_", "gui/btn/sentry", "gui/btn/map_", "gui/btn/text_", "gui/misc/ap_dot_",
                       "gui/btn/squad_", "gui/btn/lhand_", "gui/btn/rhand_"}) {
        // The maxima go into the base values before recombine() is called. Hit points start at the
        // maximum of 40, the value barMemberHurt returns to.
        for (int32_t i = 0; i < 6; ++i) {
            Actor* a = Actor::create();
            a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxHitPoints] = 40;
            a->attributes.recombine();
            a->status_.hitPoints = 40;
            a->status_.actionPoints = 8.0f;
            a->playerIndex = 1;
            a->displayName = String("Member ") + std::to_string(i + 1).c_str();
            a->position = Vec3(10.0f + 3.0f * float(i), 1.0f, 10.0f);
            world.players[1].members.push_back(a->selfHandle);
            squad.push_back(a);
        }
        squad[0]->selected = 1;
        Weapon* rifle = Weapon::create();
        rifle->displayName = "Rifle";
        rifle->calibreName = "9mm";
        squad[0]->equipped[Actor::Hand1] = rifle->selfHandle;
        root = new WGameMain(screen.manager, &client);
        bar = root->gameBar();
        bar->toggleMapText();
        for (int i = 0; i < 3; ++i) frame();
    }
    // The tick comes before the refresh, so that what it finds changed is drawn in the same frame.
    void frame() {
        bar->tickTree();
        screen.manager->refresh();
    }
};

// Built on the first call, which each benchmark makes ahead of its timed work.
BarScene& scene() {
    static BarScene s;
    return s;
}

void barSteadyFrame(benchmark::State& state) {
    BarScene& s = scene();
    for (auto _ : state) s.frame();
}

// Steps of 7 modulo 40 give a different value in each pass and visit all 40 before repeating: hurt
// goes 0, 7, 14 and so on to 35, then 2. Adding 1 keeps hit points between 1 and 40, so the member
// never drops to zero. The frame after the loop draws the restored value outside the timing.
void barMemberHurt(benchmark::State& state) {
    BarScene& s = scene();
    Actor* a = s.squad[3];
    for (auto _ : state) {
        s.hurt = (s.hurt + 7) % 40;
        a->status_.hitPoints = 1 + s.hurt;
        s.frame();
    }
    a->status_.hitPoints = 40;
    s.frame();
}

// No tick runs here, so the time is that of drawing alone.
void barFullRedraw(benchmark::State& state) {
    BarScene& s = scene();
    for (auto _ : state) {
        s.bar->invalidate();
        s.screen.manager->refresh();
    }
}

void memcpyScreen(benchmark::State& state) { bench::copyScreen(state, scene().screen.image); }

}  // namespace bench_game_bar

ZEM_BENCH_PROGRAM(game_bar)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"memcpyScreen", memcpyScreen},
                                                {"barSteadyFrame", barSteadyFrame},
                                                {"barMemberHurt", barMemberHurt},
                                                {"barFullRedraw", barFullRedraw}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // Medians are in seconds: 0.0005 prints as 500.0 us. Members without a result print
        // nothing.
        for (const char* name : {"memcpyScreen", "barSteadyFrame", "barMemberHurt", "barFullRedraw"})
            if (const auto t = bench::median(times, name)) std::printf("%s: %.1f us a frame\n", name, *t * 1e6);
        if (const auto r = bench::ratio(times, "barSteadyFrame", "memcpyScreen"))
            std::printf("steady frame / screen copy: %.3fx (goal: under 0.1x)\n", *r);
        if (const auto r = bench::ratio(times, "barMemberHurt", "memcpyScreen"))
            std::printf("hurt frame / screen copy: %.3fx (goal: at most 1x)\n", *r);
        if (const auto r = bench::ratio(times, "barFullRedraw", "memcpyScreen"))
            std::printf("full bar redraw / screen copy: %.3fx (goal: at most 2x)\n", *r);
    });
}

// What the turn-based roads read of a game in turns: the game bar's
// action-point bar and the End panel in the picture, and the order trace's
// place and turn lines.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_kit.h"

namespace turns_e2e {

// The game bar's action-point bar of the selected member (green segments
// while it has points), and the End panel's "Turn" in the corner above the
// bar, "All" beside it.
inline const e2e::Region apBar{366, 504, 116, 14};
constexpr Point endTurn{745, 453};
constexpr Point allButton{endTurn.x + 36, endTurn.y};
inline const e2e::Region endPanel{720, 426, 74, 38};

// Green in the action-point bar: a member of the seat's squad has the turn
// (in turns the selection follows the turn).
inline bool squadsTurn(e2e::Seat& seat, const std::string& shot) {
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
// The End panel in the corner above the bar: its blue-grey face, shown only
// while the World is in turns (the map's tiles there are green or brown).
inline bool endPanelShows(e2e::Seat& seat, const std::string& shot) {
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

// The trace's place lines: "place FRAME INDEX:STAMP PLAYER X,Y,Z hp HP ...",
// every ten ticks one for each actor, the squad's in the order of its
// keypad keys.
struct PlaceLine {
    unsigned frame = 0;
    std::string id;  // "index:stamp"
    int owner = 0;
    float x = 0, z = 0;
    int hp = 0;
};
inline std::vector<PlaceLine> placeLines(e2e::Seat& player) {
    std::vector<PlaceLine> out;
    for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
        unsigned f = 0, index = 0, stamp = 0;
        int who = 0, hp = 0;
        float px = 0, py = 0, pz = 0;
        if (std::sscanf(line.c_str(), "place %u %u:%u %d %f,%f,%f hp %d", &f, &index, &stamp, &who, &px, &py, &pz,
                        &hp) == 8)
            out.push_back({f, std::to_string(index) + ":" + std::to_string(stamp), who, px, pz, hp});
    }
    return out;
}

// An actor of the trace's last whole record of place lines, with its handle.
struct Fighter {
    std::string id;
    int owner = 0, number = 0;  // number: its keypad key for the squad
    float x = 0, z = 0;
    int hp = 0;
};
inline std::vector<Fighter> fighters(e2e::Seat& player, unsigned* frame = nullptr) {
    std::vector<Fighter> whole, current;
    unsigned last = ~0u, wholeFrame = 0;
    int squad = 0;
    for (const PlaceLine& l : placeLines(player)) {
        if (l.frame != last) {
            if (last != ~0u) whole = std::move(current), wholeFrame = last;
            current.clear();
            last = l.frame;
            squad = 0;
        }
        current.push_back({l.id, l.owner, l.owner == 1 ? ++squad : 0, l.x, l.z, l.hp});
    }
    if (frame) *frame = wholeFrame;
    return whole;
}

// The trace's turn lines: "turn F A" and "realtime F", in order.
struct TurnLine {
    unsigned frame;
    std::string who;  // empty: real time
};
inline std::vector<TurnLine> turnLines(e2e::Seat& player) {
    std::vector<TurnLine> out;
    for (const std::string& line : e2e::lines(player.user.read("orders.txt"))) {
        unsigned f = 0;
        char who[32] = "";
        if (std::sscanf(line.c_str(), "turn %u %31s", &f, who) == 2) out.push_back({f, who});
        else if (std::sscanf(line.c_str(), "realtime %u", &f) == 1) out.push_back({f, ""});
    }
    return out;
}

}  // namespace turns_e2e

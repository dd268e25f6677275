#pragma once
// Doubles of the screens the Client runs, built into the game start's tests
// in place of the front end's: the lobby (WGameSetup) launches for the host
// as its Start does and closes with 4 on the final player list; the squad
// screen (WSquadSetup) sends the ready message once and closes with 4 on
// the start; the multiplayer screen (WMultiSetup) hosts on the in-process
// network alone when its Host action runs, and is otherwise left open. Each
// counts its constructions; the lobby runs the test's hook when it opens.
#include <functional>

#include "model/net/client.h"

class WMultiSetup;

namespace screen_doubles {

struct Counts {
    int32_t lobbies = 0;
    int32_t squadScreens = 0;
    int32_t multiScreens = 0;
};
inline Counts& counts() {
    static Counts c;
    return c;
}
// Run by the lobby double when it opens (the Client and its World exist).
inline std::function<void(Client&)>& onLobby() {
    static std::function<void(Client&)> hook;
    return hook;
}
// The multiplayer screen while it is open, else null.
inline WMultiSetup*& multiScreen() {
    static WMultiSetup* screen = nullptr;
    return screen;
}
inline void reset() {
    counts() = Counts();
    onLobby() = nullptr;
    multiScreen() = nullptr;
}

}  // namespace screen_doubles
